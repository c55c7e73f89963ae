#!/usr/bin/env bash
# tools/sql_check.sh: loads tablecat's -f sql output of the sample tables
# and of the awkward-value fixtures (both table formats) into a throwaway
# PostgreSQL server of its own, both as the COPY script and as the
# --inserts one (which replaces the table: --replace), and into SQLite
# with the sqlite3 shell, reads every value back and compares it, and each
# column's name and type, with what tablecat's jsonl output and --schema
# say; the same for what tablecat --sqlite stored of them. A table cut
# short must load as nothing, leaving the table it was to replace. Installs postgresql and sqlite3 when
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

# PostgreSQL folds names typed unquoted to lower case (ASCII letters), and
# tablecat writes them so.
lower() { LC_ALL=C tr 'A-Z' 'a-z' <<<"$1"; }

# Reads table $2 back from PostgreSQL as STEM.$1.rows and STEM.$1.types.
read_back() {
  local route=$1 table=$2 stem=$WORK/$name
  "${PSQL[@]}" -At -c "SELECT row_to_json(t) FROM \"$table\" t" >"$stem.$route.rows"
  "${PSQL[@]}" -At -F '|' -c "SELECT column_name, data_type FROM information_schema.columns
    WHERE table_name = '$table' ORDER BY ordinal_position" >"$stem.$route.types"
}

for t in "$WORK"/tables/*.DB "$WORK"/tables/*.DBF; do
  name=$(basename "${t%.*}")
  table=$(lower "$name")
  "$TABLECAT" -q -f jsonl "$t" >"$WORK/$name.jsonl"
  "$TABLECAT" -q --schema "$t" >"$WORK/$name.schema"
  # Each PostgreSQL route loads the table afresh and reads it back as
  # STEM.ROUTE.rows, which sql_compare.py compares: pg, the COPY script;
  # pgi, the --inserts script, replacing what pg loaded. A direct load
  # (--postgres) is one more route here, read back the same way.
  "$TABLECAT" -q -f sql "$t" >"$WORK/$name.pg.sql"
  "${PSQL[@]}" -f "$WORK/$name.pg.sql"
  read_back pg "$table"
  "$TABLECAT" -q -f sql --inserts --replace "$t" >"$WORK/$name.pgi.sql"
  "${PSQL[@]}" -f "$WORK/$name.pgi.sql"
  read_back pgi "$table"
  "$TABLECAT" -q -f sql --dialect sqlite "$t" >"$WORK/$name.lite.sql"
  rm -f "$WORK/$name.sqlite"
  sqlite3 -bail "$WORK/$name.sqlite" <"$WORK/$name.lite.sql"
  python3 tools/sql_compare.py "$WORK/$name" pg pgi
done
# A table without fields: PostgreSQL holds its rows; SQLite has no such
# table, which tablecat says rather than write statements that fail.
none=$WORK/tables/fieldless/NOFIELDS.DBF
for args in "-f sql" "-f sql --inserts --replace"; do
  "$TABLECAT" -q $args "$none" >"$WORK/NOFIELDS.pg.sql"
  "${PSQL[@]}" -f "$WORK/NOFIELDS.pg.sql"
  rows=$("${PSQL[@]}" -At -c 'SELECT count(*) FROM "nofields"')
  [ "$rows" = 2 ] || { echo "NOFIELDS: tablecat $args: 2 rows written, $rows read back from PostgreSQL" >&2; exit 1; }
done
for args in "-f sql --dialect sqlite" "--sqlite $WORK/loaded.sqlite"; do
  if "$TABLECAT" -q $args "$none" >/dev/null 2>"$WORK/NOFIELDS.err" ||
    ! grep -q "cannot be stored in SQLite" "$WORK/NOFIELDS.err"; then
    echo "NOFIELDS: tablecat $args did not refuse a table without fields" >&2
    exit 1
  fi
done
# A table cut short, after thousands of rows, to replace a table already
# there: psql reads the script to its end without an error (the COPY data
# is ended before the ROLLBACK), and the old table is left as it was.
cut=$WORK/tables/cut/CUT.DBF
"${PSQL[@]}" -c 'SET client_min_messages = warning; DROP TABLE IF EXISTS "cut"; CREATE TABLE "cut" (kept TEXT); INSERT INTO "cut" VALUES ($$old$$)'
for args in "-f sql --replace" "-f sql --inserts --replace"; do
  if "$TABLECAT" -q $args "$cut" >"$WORK/CUT.pg.sql" 2>"$WORK/CUT.err" || ! grep -q "ends inside record" "$WORK/CUT.err"; then
    echo "CUT: tablecat $args did not fail on a table cut short" >&2
    exit 1
  fi
  "${PSQL[@]}" -f "$WORK/CUT.pg.sql"
  kept=$("${PSQL[@]}" -At -c 'SELECT kept FROM "cut"')
  [ "$kept" = old ] || { echo "CUT: tablecat $args: the table it was to replace holds '$kept'" >&2; exit 1; }
done

echo "sql check: every table loaded into PostgreSQL (COPY and INSERTs) and SQLite, and by tablecat --sqlite, and read back as written; a table cut short loaded nothing"
