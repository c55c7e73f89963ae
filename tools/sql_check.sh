#!/usr/bin/env bash
# tools/sql_check.sh: loads tablecat's -f sql output of the sample tables
# and of the awkward-value fixtures (both table formats) into a throwaway
# PostgreSQL server of its own and into SQLite with the sqlite3 shell,
# reads every value back and compares it, and each column's type, with
# what tablecat's jsonl output and --schema say; the same for what
# tablecat --sqlite stored of them. Installs postgresql and sqlite3 when
# missing. The server lives under the build folder, listens on its own
# Unix socket only, and is stopped whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
command -v sqlite3 >/dev/null 2>&1 || install_debs sqlite3
source tools/pgserver.sh
BUILD=${BUILD:-$ROOT/build}
TABLECAT=$BUILD/tablecat/tablecat
WORK=$BUILD/sql-check
rm -rf "$WORK"
mkdir -p "$WORK/tables"
"$BUILD/tools/mksamples" "$WORK/tables" >/dev/null
"$BUILD/tools/sqlfixtures" "$WORK/tables"
pg_start "$WORK/pg"

# tablecat's own load: every table into one database, in one run.
"$TABLECAT" -q --sqlite "$WORK/loaded.sqlite" "$WORK"/tables/*.DB "$WORK"/tables/*.DBF

for t in "$WORK"/tables/*.DB "$WORK"/tables/*.DBF; do
  name=$(basename "${t%.*}")
  "$TABLECAT" -q -f jsonl "$t" >"$WORK/$name.jsonl"
  "$TABLECAT" -q --schema "$t" >"$WORK/$name.schema"
  "$TABLECAT" -q -f sql "$t" >"$WORK/$name.pg.sql"
  "$TABLECAT" -q -f sql --dialect sqlite "$t" >"$WORK/$name.lite.sql"
  "${PSQL[@]}" -f "$WORK/$name.pg.sql"
  "${PSQL[@]}" -At -c "SELECT row_to_json(t) FROM \"$name\" t" >"$WORK/$name.pg.rows"
  "${PSQL[@]}" -At -F '|' -c "SELECT column_name, data_type FROM information_schema.columns
    WHERE table_name = '$name' ORDER BY ordinal_position" >"$WORK/$name.pg.types"
  rm -f "$WORK/$name.sqlite"
  sqlite3 -bail "$WORK/$name.sqlite" <"$WORK/$name.lite.sql"
  python3 tools/sql_compare.py "$WORK/$name"
done
# A table without fields: PostgreSQL holds its rows; SQLite has no such
# table, which tablecat says rather than write statements that fail.
none=$WORK/tables/fieldless/NOFIELDS.DBF
"$TABLECAT" -q -f sql "$none" >"$WORK/NOFIELDS.pg.sql"
"${PSQL[@]}" -f "$WORK/NOFIELDS.pg.sql"
rows=$("${PSQL[@]}" -At -c 'SELECT count(*) FROM "NOFIELDS"')
[ "$rows" = 2 ] || { echo "NOFIELDS: 2 rows written, $rows read back from PostgreSQL" >&2; exit 1; }
for args in "-f sql --dialect sqlite" "--sqlite $WORK/loaded.sqlite"; do
  if "$TABLECAT" -q $args "$none" >/dev/null 2>"$WORK/NOFIELDS.err" ||
    ! grep -q "cannot be stored in SQLite" "$WORK/NOFIELDS.err"; then
    echo "NOFIELDS: tablecat $args did not refuse a table without fields" >&2
    exit 1
  fi
done

echo "sql check: every table loaded into PostgreSQL and SQLite, and by tablecat --sqlite, and read back as written"
