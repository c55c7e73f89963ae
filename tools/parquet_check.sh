#!/usr/bin/env bash
# tools/parquet_check.sh: writes the sample tables, the awkward-value
# fixtures of both formats and the tables of each dBase version's own
# types, converts each with tablecat -f parquet under every compression
# (and with --exact-decimals), and reads every file back through DuckDB
# and hyparquet, comparing each value and column type with tablecat's
# jsonl and --schema. Then a table of several million records: its row
# groups split at 64 MiB, every row read back; a table with no records;
# the refusal of a table without fields; memory under 200 MB on that table
# and on one of 200 fields. The readers are test tools only,
# installed with npm (versions pinned in tools/parquet_check/) into the
# build folder; nothing of them ships.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
command -v npm >/dev/null 2>&1 || install_debs nodejs npm
BUILD=${BUILD:-$ROOT/build}
TABLECAT=$BUILD/tablecat/tablecat
WORK=$BUILD/parquet-check
rm -rf "$WORK/tables" "$WORK/out"
mkdir -p "$WORK/tables" "$WORK/out"
cp tools/parquet_check/package.json tools/parquet_check/package-lock.json tools/parquet_check/check.mjs "$WORK/"
(cd "$WORK" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
"$BUILD/tools/mksamples" "$WORK/tables" >/dev/null
"$BUILD/tools/sqlfixtures" "$WORK/tables"
# A table of no records, beside the others.
"$BUILD/bench/mkbigdbf" "$WORK/tables/EMPTY.DBF" 0 >/dev/null

names=()
for t in "$WORK"/tables/*.DB "$WORK"/tables/*.DBF "$WORK"/tables/versions/*.DBF; do
  name=$(basename "${t%.*}")
  names+=("$name")
  "$TABLECAT" -q -f jsonl "$t" >"$WORK/out/$name.jsonl"
  "$TABLECAT" -q --schema "$t" >"$WORK/out/$name.schema"
  for c in zstd snappy none; do
    "$TABLECAT" -q -f parquet --compression "$c" -o "$WORK/out/$name.$c.parquet" "$t"
  done
  "$TABLECAT" -q -f parquet --exact-decimals -o "$WORK/out/$name.exact.parquet" "$t"
done
(cd "$WORK" && node check.mjs "$WORK/out" "${names[@]}")

# A table without fields is refused and leaves no file.
none=$WORK/tables/fieldless/NOFIELDS.DBF
if "$TABLECAT" -q -f parquet -o "$WORK/out/NOFIELDS.parquet" "$none" 2>"$WORK/NOFIELDS.err" ||
  ! grep -q "a table without fields cannot be stored in Parquet" "$WORK/NOFIELDS.err" ||
  [ -e "$WORK/out/NOFIELDS.parquet" ]; then
  echo "NOFIELDS: tablecat -f parquet did not refuse a table without fields" >&2
  exit 1
fi

# peak_kb COMMAND...: the most memory COMMAND held, in KB.
peak_kb() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}
# A table of 200 fields of numbers that repeat (a dictionary each pays):
# memory stays under 200 MB however wide the table.
python3 - "$WORK/WIDE.DBF" <<'PY'
import random, struct, sys
random.seed(1)
fields, records, width = 200, 300000, 8
with open(sys.argv[1], "wb") as out:
    out.write(struct.pack("<BBBBIHH20x", 3, 124, 1, 1, records, 32 + 32 * fields + 1, 1 + width * fields))
    for i in range(fields):
        out.write(("F%d" % i).encode().ljust(11, b"\0") + b"N" + bytes(4) + bytes([width, 0]) + bytes(14))
    out.write(b"\r")
    values = [b"%8d" % v for v in range(60000)]
    for _ in range(records):
        out.write(b" " + b"".join(random.choice(values) for _ in range(fields)))
    out.write(b"\x1a")
PY
wide=$(peak_kb "$TABLECAT" -q -f parquet -o "$WORK/WIDE.parquet" "$WORK/WIDE.DBF")
echo "parquet check: a table of 200 fields held at most $wide KB"
[ "$wide" -lt 200000 ] || { echo "WIDE: $wide KB, over 200 MB" >&2; exit 1; }
rm -f "$WORK/WIDE.DBF" "$WORK/WIDE.parquet"

# Six million records: row groups of at most 64 MiB before
# compression, each full one near it, and every record there.
"$BUILD/bench/mkbigdbf" "$WORK/BIG.DBF" 6000000 >/dev/null
big=$(peak_kb "$TABLECAT" -q -f parquet -o "$WORK/BIG.parquet" "$WORK/BIG.DBF")
echo "parquet check: six million records held at most $big KB"
[ "$big" -lt 200000 ] || { echo "BIG: $big KB, over 200 MB" >&2; exit 1; }
# The records written: those not deleted, as csv counts them.
records=$(("$("$TABLECAT" -q -f csv --no-header "$WORK/BIG.DBF" | wc -l)"))
cat >"$WORK/big.mjs" <<'JS'
import { DuckDBInstance } from '@duckdb/node-api';
const [file, records] = process.argv.slice(2);
const duck = await (await DuckDBInstance.create(':memory:')).connect();
const groups = (await duck.runAndReadAll(`SELECT row_group_id, max(row_group_num_rows) AS rows,
  max(row_group_bytes) AS bytes FROM parquet_metadata('${file}') GROUP BY row_group_id ORDER BY row_group_id`)).getRowObjectsJson();
const [all] = (await duck.runAndReadAll(`SELECT count(*) AS n, count(DISTINCT ID) AS ids, sum(QTY) AS qty FROM '${file}'`)).getRowObjectsJson();
let faults = 0;
let rows = 0;
groups.forEach((g, i) => {
  rows += Number(g.rows);
  if (Number(g.bytes) > 64 * 1024 * 1024) { console.error(`row group ${i}: ${g.bytes} bytes`); faults++; }
  if (i + 1 < groups.length && Number(g.bytes) < 60 * 1024 * 1024) { console.error(`row group ${i} ends early: ${g.bytes} bytes`); faults++; }
});
if (groups.length < 2) { console.error(`${groups.length} row group for ${records} records`); faults++; }
if (rows !== Number(records) || Number(all.n) !== Number(records) || Number(all.ids) !== Number(records)) {
  console.error(`${records} records written, ${rows} in the row groups, ${all.n} read, ${all.ids} distinct ids`); faults++;
}
console.log(`parquet check: ${records} records in ${groups.length} row groups, the largest ${Math.max(...groups.map((g) => Number(g.bytes)))} bytes; ${faults} faults`);
process.exit(faults ? 1 : 0);
JS
(cd "$WORK" && node big.mjs "$WORK/BIG.parquet" "$records")
rm -f "$WORK/BIG.DBF" "$WORK/BIG.parquet"
echo "parquet check: every table read back through DuckDB and hyparquet as written"
