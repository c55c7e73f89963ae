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
missing=()
command -v sqlite3 >/dev/null 2>&1 || missing+=(sqlite3)
ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || missing+=(postgresql)
command -v psql >/dev/null 2>&1 || missing+=(postgresql-client)
[ ${#missing[@]} -eq 0 ] || install_debs "${missing[@]}"
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
BUILD=${BUILD:-$ROOT/build}
TABLECAT=$BUILD/tablecat/tablecat
WORK=$BUILD/sql-check
rm -rf "$WORK"
mkdir -p "$WORK/tables" "$WORK/pg" "$WORK/sock"
"$BUILD/tools/mksamples" "$WORK/tables" >/dev/null
"$BUILD/tools/sqlfixtures" "$WORK/tables"

# initdb refuses root: the server runs as a user of its own then.
run=()
if [ "$(id -u)" -eq 0 ]; then
  id tablecat_pg >/dev/null 2>&1 || useradd --system --no-create-home tablecat_pg
  chown -R tablecat_pg "$WORK/pg" "$WORK/sock"
  chmod 755 "$WORK" "$BUILD"
  run=(runuser -u tablecat_pg --)
fi
stop() { "${run[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg/data" -m immediate stop >/dev/null 2>&1 || true; }
trap stop EXIT
"${run[@]}" "$PGBIN/initdb" -D "$WORK/pg/data" -U postgres -E UTF8 --locale=C.UTF-8 -A trust >/dev/null
"${run[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg/data" -l "$WORK/pg/log" -w \
  -o "-c listen_addresses='' -k $WORK/sock -c fsync=off" start >/dev/null
psql_=(psql -h "$WORK/sock" -U postgres -d postgres -X -q -v ON_ERROR_STOP=1)

# tablecat's own load: every table into one database, in one run.
"$TABLECAT" -q --sqlite "$WORK/loaded.sqlite" "$WORK"/tables/*.DB "$WORK"/tables/*.DBF

for t in "$WORK"/tables/*.DB "$WORK"/tables/*.DBF; do
  name=$(basename "${t%.*}")
  "$TABLECAT" -q -f jsonl "$t" >"$WORK/$name.jsonl"
  "$TABLECAT" -q --schema "$t" >"$WORK/$name.schema"
  "$TABLECAT" -q -f sql "$t" >"$WORK/$name.pg.sql"
  "$TABLECAT" -q -f sql --dialect sqlite "$t" >"$WORK/$name.lite.sql"
  "${psql_[@]}" -f "$WORK/$name.pg.sql"
  "${psql_[@]}" -At -c "SELECT row_to_json(t) FROM \"$name\" t" >"$WORK/$name.pg.rows"
  "${psql_[@]}" -At -F '|' -c "SELECT column_name, data_type FROM information_schema.columns
    WHERE table_name = '$name' ORDER BY ordinal_position" >"$WORK/$name.pg.types"
  rm -f "$WORK/$name.sqlite"
  sqlite3 -bail "$WORK/$name.sqlite" <"$WORK/$name.lite.sql"
  python3 tools/sql_compare.py "$WORK/$name"
done
# A table without fields: PostgreSQL holds its rows; SQLite has no such
# table, which tablecat says rather than write statements that fail.
none=$WORK/tables/fieldless/NOFIELDS.DBF
"$TABLECAT" -q -f sql "$none" >"$WORK/NOFIELDS.pg.sql"
"${psql_[@]}" -f "$WORK/NOFIELDS.pg.sql"
rows=$("${psql_[@]}" -At -c 'SELECT count(*) FROM "NOFIELDS"')
[ "$rows" = 2 ] || { echo "NOFIELDS: 2 rows written, $rows read back from PostgreSQL" >&2; exit 1; }
for args in "-f sql --dialect sqlite" "--sqlite $WORK/loaded.sqlite"; do
  if "$TABLECAT" -q $args "$none" >/dev/null 2>"$WORK/NOFIELDS.err" ||
    ! grep -q "cannot be stored in SQLite" "$WORK/NOFIELDS.err"; then
    echo "NOFIELDS: tablecat $args did not refuse a table without fields" >&2
    exit 1
  fi
done

echo "sql check: every table loaded into PostgreSQL and SQLite, and by tablecat --sqlite, and read back as written"
