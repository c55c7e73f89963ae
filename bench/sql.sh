#!/usr/bin/env bash
# Times tablecat's two ways into a database against each database's own
# bulk load of tablecat's csv output of the same table, runs alternating:
#   SQLite: tablecat --sqlite against the sqlite3 shell's .import --csv,
#           each run into a new database file;
#   PostgreSQL: tablecat --postgres, tablecat -f sql piped into psql,
#           and psql -f of its output written beforehand, against \copy of its csv into a
#           table of the same CREATE TABLE, and (the .DBF) against pgdbf
#           piped into psql; in one transaction each, the table dropped
#           (untimed) before every run, on a throwaway server of the
#           script's own.
# For the .DBF and the unkeyed .DB table that bench/tablecat.sh times.
#   bash bench/sql.sh [BUILD_DIR] [RECORDS] [RUNS]
# Peak memory is that of the client (tablecat, sqlite3 or psql); the
# server's is not counted.
set -euo pipefail
source "$(dirname "$0")/timing.sh"
source "$ROOT/tools/setup.sh"
command -v sqlite3 >/dev/null 2>&1 || install_debs sqlite3
command -v pgdbf >/dev/null 2>&1 || install_debs pgdbf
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
    *) "${PSQL[@]}" -c "SET client_min_messages = warning" -c "DROP TABLE IF EXISTS \"$NAME\"" -c CHECKPOINT ;;
  esac
}

# Loads into PostgreSQL: label=command, each storing table $NAME.
pg_loads() {
  echo "$TABLE-tablecat-postgres=$TC -q --postgres '$CONNINFO' $file"
  echo "$TABLE-tablecat-psql=$TC -q -f sql $file | ${PSQL[*]}"
  echo "$TABLE-psql-f=${PSQL[*]} -f $TABLE.sql"
  echo "$TABLE-psql-copy=${PSQL[*]} -f $TABLE.copy.sql"
  # pgdbf drops the table itself first, with a notice when it is missing.
  [ "$TABLE" = BIG ] && echo "$TABLE-pgdbf-psql=pgdbf $file | PGOPTIONS='-c client_min_messages=warning' ${PSQL[*]}"
  return 0
}

# tablecat --postgres reaches the server as psql does.
CONNINFO="host=$PG_DIR/sock user=postgres dbname=postgres"
for TABLE in BIG BIGDB; do
  file=$(ls $TABLE.D*)
  # PostgreSQL's name of the table: lower case, as tablecat and pgdbf write it.
  NAME=$(LC_ALL=C tr 'A-Z' 'a-z' <<<"$TABLE")
  cat "$file" >/dev/null
  "$TC" -q -o $TABLE.csv "$file"
  "$TC" -q -f sql -o $TABLE.sql "$file"
  # The same load through COPY: the same statements around it, its rows
  # from the csv.
  {
    echo "BEGIN;"
    grep -m1 '^CREATE TABLE' $TABLE.sql
    echo "\\copy \"$NAME\" FROM '$TABLE.csv' WITH (FORMAT csv, HEADER true)"
    echo "COMMIT;"
  } >$TABLE.copy.sql
  echo "$file: $(stat -c %s "$file") bytes, $RECORDS records; csv $(stat -c %s $TABLE.csv) bytes," \
    "sql $(stat -c %s $TABLE.sql) bytes"

  # A first, untimed load of each way into PostgreSQL, its rows counted.
  mapfile -t loads < <(pg_loads)
  for p in "${loads[@]}"; do
    before_run "${p%%=*}"
    sh -c "${p#*=}" >/dev/null
    echo "rows stored: ${p%%=*} $("${PSQL[@]}" -At -c "SELECT count(*) FROM \"$NAME\"")"
  done

  alternate "$TABLE-tablecat-sqlite=$TC -q --sqlite fresh.db $file" \
    "$TABLE-sqlite3-import=sqlite3 fresh2.db \".import --csv $TABLE.csv $TABLE\"" "${loads[@]}"
  # What the runs stored: every record.
  echo "rows stored: tablecat --sqlite $(sqlite3 fresh.db "SELECT count(*) FROM \"$TABLE\"")," \
    ".import $(sqlite3 fresh2.db "SELECT count(*) FROM \"$TABLE\"")"
  ratio $TABLE-tablecat-sqlite $TABLE-sqlite3-import
  ratio $TABLE-tablecat-postgres $TABLE-psql-copy
  ratio $TABLE-tablecat-psql $TABLE-psql-copy
  ratio $TABLE-psql-f $TABLE-psql-copy
  [ "$TABLE" = BIG ] && ratio $TABLE-tablecat-psql $TABLE-pgdbf-psql && ratio $TABLE-tablecat-postgres $TABLE-pgdbf-psql
done
uptime
