#!/usr/bin/env bash
# Times tablecat's two ways into a database against each database's own
# bulk load of tablecat's csv output of the same table, runs alternating:
#   SQLite: tablecat --sqlite against the sqlite3 shell's .import --csv,
#           each run into a new database file;
#   PostgreSQL: psql -f of tablecat's -f sql output against \copy of its
#           csv into a table of the same CREATE TABLE, in one transaction
#           each, the table dropped (untimed) before every run, on a
#           throwaway server of the script's own.
# For the .DBF and the unkeyed .DB table that bench/tablecat.sh times.
#   bash bench/sql.sh [BUILD_DIR] [RECORDS] [RUNS]
# Peak memory is that of the client (tablecat, sqlite3 or psql); the
# server's is not counted.
set -euo pipefail
source "$(dirname "$0")/timing.sh"
source "$ROOT/tools/setup.sh"
command -v sqlite3 >/dev/null 2>&1 || install_debs sqlite3
source "$ROOT/tools/pgserver.sh"
TC=$BUILD/tablecat/tablecat
uptime

"$BUILD/bench/mkbigdbf" BIG.DBF "$RECORDS"
"$BUILD/bench/mkbench" db BIGDB.DB "$RECORDS" >/dev/null
pg_start "$WORK/pg"

# Every run starts from nothing: no database file, no table, and no
# checkpoint of the last run's writes left to land in this one.
# The databases of the last runs are kept, for their rows to be counted.
before_run() {
  case $1 in
    *-tablecat-sqlite) rm -f fresh.db fresh.db-journal ;;
    *-sqlite3-import) rm -f fresh2.db fresh2.db-journal ;;
    *) "${PSQL[@]}" -c "SET client_min_messages = warning" -c "DROP TABLE IF EXISTS \"$TABLE\"" -c CHECKPOINT ;;
  esac
}

for TABLE in BIG BIGDB; do
  file=$(ls $TABLE.D*)
  cat "$file" >/dev/null
  "$TC" -q -o $TABLE.csv "$file"
  "$TC" -q -f sql -o $TABLE.sql "$file"
  # The same load through COPY: the same statements around it, its rows
  # from the csv.
  {
    echo "BEGIN;"
    grep -m1 '^CREATE TABLE' $TABLE.sql
    echo "\\copy \"$TABLE\" FROM '$TABLE.csv' WITH (FORMAT csv, HEADER true)"
    echo "COMMIT;"
  } >$TABLE.copy.sql
  echo "$file: $(stat -c %s "$file") bytes, $RECORDS records; csv $(stat -c %s $TABLE.csv) bytes," \
    "sql $(stat -c %s $TABLE.sql) bytes"

  # A first, untimed load by psql -f, whose rows are counted below.
  before_run "$TABLE-psql-f"
  "${PSQL[@]}" -f $TABLE.sql
  pg_rows=$("${PSQL[@]}" -At -c "SELECT count(*) FROM \"$TABLE\"")

  alternate "$TABLE-tablecat-sqlite=$TC -q --sqlite fresh.db $file" \
    "$TABLE-sqlite3-import=sqlite3 fresh2.db \".import --csv $TABLE.csv $TABLE\"" \
    "$TABLE-psql-f=${PSQL[*]} -f $TABLE.sql" \
    "$TABLE-psql-copy=${PSQL[*]} -f $TABLE.copy.sql"
  # What the runs stored: every record, in each of the four.
  echo "rows stored: tablecat --sqlite $(sqlite3 fresh.db "SELECT count(*) FROM \"$TABLE\"")," \
    ".import $(sqlite3 fresh2.db "SELECT count(*) FROM \"$TABLE\"")," \
    "psql -f $pg_rows, COPY $("${PSQL[@]}" -At -c "SELECT count(*) FROM \"$TABLE\"")"
  ratio $TABLE-tablecat-sqlite $TABLE-sqlite3-import
  ratio $TABLE-psql-f $TABLE-psql-copy
done
uptime
