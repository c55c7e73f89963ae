#!/usr/bin/env bash
# tools/sql_check.sh: loads tablecat's -f sql output of the sample tables
# and of the awkward-value fixtures (both table formats) into a throwaway
# PostgreSQL server of its own, both as the COPY script and as the
# --inserts one (which replaces the table: --replace), and into SQLite
# with the sqlite3 shell, reads every value back and compares it, and each
# column's name and type, with what tablecat's jsonl output and --schema
# say; the same for what tablecat --postgres and --sqlite stored of them.
# A table cut short must load as nothing, leaving the table it was to
# replace; and what --postgres refuses, keeps and rolls back. Installs postgresql and sqlite3 when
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
# And into PostgreSQL, a database of its own, four tables at a time over
# connections of their own.
SOCK=$WORK/pg/sock
"${PSQL[@]}" -c "CREATE DATABASE direct"
DIRECT="host=$SOCK user=postgres dbname=direct"
DPSQL=(psql "$DIRECT" -X -q -v ON_ERROR_STOP=1)
"$TABLECAT" -q -j 4 --postgres "$DIRECT" "$WORK"/tables/*.DB "$WORK"/tables/*.DBF

# PostgreSQL folds names typed unquoted to lower case (ASCII letters), and
# tablecat writes them so.
lower() { LC_ALL=C tr 'A-Z' 'a-z' <<<"$1"; }

# Reads table $2 back from PostgreSQL (the database of psql words $3...,
# else the server's own) as STEM.$1.rows and STEM.$1.types.
read_back() {
  local route=$1 table=$2 stem=$WORK/$name
  shift 2
  local psql=("${@:-${PSQL[@]}}")
  "${psql[@]}" -At -c "SELECT row_to_json(t) FROM \"$table\" t" >"$stem.$route.rows"
  "${psql[@]}" -At -F '|' -c "SELECT column_name, data_type FROM information_schema.columns
    WHERE table_name = '$table' ORDER BY ordinal_position" >"$stem.$route.types"
}

for t in "$WORK"/tables/*.DB "$WORK"/tables/*.DBF; do
  name=$(basename "${t%.*}")
  table=$(lower "$name")
  "$TABLECAT" -q -f jsonl "$t" >"$WORK/$name.jsonl"
  "$TABLECAT" -q --schema "$t" >"$WORK/$name.schema"
  # Each PostgreSQL route loads the table afresh and reads it back as
  # STEM.ROUTE.rows, which sql_compare.py compares: pg, the COPY script;
  # pgi, the --inserts script, replacing what pg loaded; direct,
  # tablecat's own load above.
  "$TABLECAT" -q -f sql "$t" >"$WORK/$name.pg.sql"
  "${PSQL[@]}" -f "$WORK/$name.pg.sql"
  read_back pg "$table"
  "$TABLECAT" -q -f sql --inserts --replace "$t" >"$WORK/$name.pgi.sql"
  "${PSQL[@]}" -f "$WORK/$name.pgi.sql"
  read_back pgi "$table"
  read_back direct "$table" "${DPSQL[@]}"
  "$TABLECAT" -q -f sql --dialect sqlite "$t" >"$WORK/$name.lite.sql"
  rm -f "$WORK/$name.sqlite"
  sqlite3 -bail "$WORK/$name.sqlite" <"$WORK/$name.lite.sql"
  python3 tools/sql_compare.py "$WORK/$name" pg pgi direct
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
"$TABLECAT" -q --postgres "$DIRECT" "$none"
rows=$("${DPSQL[@]}" -At -c 'SELECT count(*) FROM nofields')
[ "$rows" = 2 ] || { echo "NOFIELDS: 2 rows loaded by --postgres, $rows read back" >&2; exit 1; }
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

# --postgres beyond the values: what a run must refuse, keep and undo.
T=$WORK/tables
# expect STATUS PATTERN ARGS...: tablecat ARGS ends with STATUS, and its
# standard error matches PATTERN (grep -E; an empty one: says nothing)
# and holds no password.
expect() {
  local want=$1 pattern=$2 status=0 said=yes
  shift 2
  "$TABLECAT" -q "$@" >/dev/null 2>"$WORK/expect.err" || status=$?
  if [ -z "$pattern" ]; then [ ! -s "$WORK/expect.err" ] || said=no
  else grep -Eq -- "$pattern" "$WORK/expect.err" || said=no
  fi
  if [ "$status" != "$want" ] || [ $said = no ] || grep -q Sekrit "$WORK/expect.err"; then
    echo "--postgres: status $status where $want was meant, and standard error was to say ${pattern:+/$pattern/ and }no password${pattern:- (nothing at all)}:" >&2
    cat "$WORK/expect.err" >&2
    exit 1
  fi
}
# tables DB: the tables of database DB, by name, on one line.
tables() { psql "host=$SOCK user=postgres dbname=$1" -X -At -c "SELECT string_agg(tablename, ' ' ORDER BY tablename)
  FROM pg_tables WHERE schemaname = 'public'"; }
count() { "${DPSQL[@]}" -At -c "SELECT count(*) FROM $1"; }

# A table already there is kept as it is, row added by hand and all,
# unless --replace, which loads it anew.
"${DPSQL[@]}" -c 'INSERT INTO customer DEFAULT VALUES'
kept=$(count customer)
expect 1 'CUSTOMER.DBF: the database direct on .* already has a table "customer" \(--replace' --postgres "$DIRECT" "$T/CUSTOMER.DBF"
[ "$(count customer)" = "$kept" ] || { echo "--postgres changed a table already there" >&2; exit 1; }
expect 0 '' --replace --postgres "$DIRECT" "$T/CUSTOMER.DBF"
[ "$(count customer)" = $((kept - 1)) ] || { echo "--postgres --replace did not load the table anew" >&2; exit 1; }

# --keep-case: the stored names, a table of its own beside the lower-case
# one, since PostgreSQL tells quoted names apart exactly.
expect 0 '' --keep-case --postgres "$DIRECT" "$T/CUSTOMER.DBF"
columns=$("${DPSQL[@]}" -At -c "SELECT string_agg(column_name, ' ' ORDER BY ordinal_position)
  FROM information_schema.columns WHERE table_name = 'CUSTOMER'")
[ "$columns" = "CUSTNO NAME CITY BALANCE SINCE ACTIVE" ] && [ "$(count '"CUSTOMER"')" = 4 ] ||
  { echo "--postgres --keep-case: the table \"CUSTOMER\" has the columns '$columns'" >&2; exit 1; }

# A table cut short, past the first pieces of its rows sent, leaves
# nothing, not even the drop of the table it was to replace; the tables
# beside it in the run load.
"${PSQL[@]}" -c "CREATE DATABASE cut"
CUTDB="host=$SOCK user=postgres dbname=cut"
psql "$CUTDB" -X -q -c 'CREATE TABLE cut (kept TEXT); INSERT INTO cut VALUES ($$old$$)'
"$BUILD/bench/mkbigdbf" "$WORK/BIG.DBF" 20000
head -c 1500000 "$WORK/BIG.DBF" >"$WORK/CUT.DBF"
expect 1 'CUT.DBF: the file ends inside record' -j 3 --replace --postgres "$CUTDB" \
  "$WORK/CUT.DBF" "$T/ORDERS.DB" "$T/CUSTOMER.DBF"
[ "$(tables cut)" = "customer cut orders" ] || { echo "--postgres: a table cut short left: $(tables cut)" >&2; exit 1; }
kept=$(psql "$CUTDB" -X -At -c 'SELECT kept FROM cut')
[ "$kept" = old ] || { echo "--postgres: a table cut short replaced the table there: '$kept'" >&2; exit 1; }

# Tables load side by side: while another session holds the table that
# the first load is to replace, the second loads all the same.
"${PSQL[@]}" -c "CREATE DATABASE side"
SIDE="host=$SOCK user=postgres dbname=side"
psql "$SIDE" -X -q -c 'CREATE TABLE customer (x INTEGER)'
psql "$SIDE" -X -q -c 'BEGIN; LOCK TABLE customer; SELECT pg_sleep(6); COMMIT' >/dev/null &
locker=$!
sleep 1
"$TABLECAT" -q -j 2 --replace --postgres "$SIDE" "$T/CUSTOMER.DBF" "$T/ORDERS.DB" 2>"$WORK/side.err" &
loader=$!
# Looked for while the lock is held, that is while its session runs.
side=
while kill -0 $locker 2>/dev/null; do
  side=$(tables side)
  [ "$side" = "customer orders" ] && break
  sleep 0.1
done
wait $locker
wait $loader || { echo "--postgres -j 2: a load failed once the lock was gone" >&2; exit 1; }
[ "$side" = "customer orders" ] || { echo "--postgres -j 2: ORDERS waited for CUSTOMER's load" >&2; exit 1; }
# With -q, nothing to say: not even the server's notice that ORDERS was
# not there to replace.
[ ! -s "$WORK/side.err" ] || { echo "--postgres -q said:" >&2; cat "$WORK/side.err" >&2; exit 1; }
[ "$(psql "$SIDE" -X -At -c 'SELECT count(*) FROM customer')" = 4 ] ||
  { echo "--postgres -j 2: CUSTOMER was not loaded once the lock was gone" >&2; exit 1; }

# A warning of the server's is one of ours, one line naming the table;
# -q drops it.
"${PSQL[@]}" -c "CREATE DATABASE warned"
WARNED="host=$SOCK user=postgres dbname=warned"
psql "$WARNED" -X -q -c "CREATE FUNCTION warn() RETURNS event_trigger LANGUAGE plpgsql AS
  \$\$BEGIN RAISE WARNING 'made %', tg_tag; END\$\$" -c "CREATE EVENT TRIGGER warn ON ddl_command_end EXECUTE FUNCTION warn()"
"$TABLECAT" --postgres "$WARNED" "$T/CUSTOMER.DBF" 2>"$WORK/warned.err"
[ "$(cat "$WORK/warned.err")" = "tablecat: $T/CUSTOMER.DBF: WARNING: made CREATE TABLE" ] ||
  { echo "--postgres: the server's warning came out as:" >&2; cat "$WORK/warned.err" >&2; exit 1; }
expect 0 '' --replace --postgres "$WARNED" "$T/CUSTOMER.DBF"

# A LATIN1 database: our UTF-8 text is stored as the characters it
# holds, and a COPY refused (a character LATIN1 lacks) comes back in
# PostgreSQL's words, naming the table, which leaves nothing.
"${PSQL[@]}" -c "CREATE DATABASE latin ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'"
expect 1 'AWKWARD.DBF: the database latin on .* refused the rows of "awkward": ERROR: character with byte sequence .* has no equivalent in encoding "LATIN1"' \
  --postgres "host=$SOCK user=postgres dbname=latin" "$T/EXTREMES.DB" "$T/AWKWARD.DBF"
[ "$(tables latin)" = extremes ] || { echo "--postgres: a COPY refused left: $(tables latin)" >&2; exit 1; }
umlauts=$(PGCLIENTENCODING=UTF8 psql "host=$SOCK user=postgres dbname=latin" -X -At -c \
  "SELECT count(*) FROM extremes WHERE \"user\" = U&'\\00DC\\00E4\\00DF'")
[ "$umlauts" = 1 ] || { echo "--postgres: UTF-8 text not stored as its characters in a LATIN1 database" >&2; exit 1; }

# Connections that fail: a string libpq cannot read (a usage error), a
# database not there, a server not running; nothing is loaded.
expect 2 'not a connection string libpq reads' --postgres "host=$SOCK bogus=1" "$T/CUSTOMER.DBF"
expect 1 'CUSTOMER.DBF: cannot connect to the database nowhere on .*database "nowhere" does not exist' \
  --postgres "host=$SOCK user=postgres dbname=nowhere" "$T/CUSTOMER.DBF"
expect 1 'ORDERS.DB: cannot connect to the database direct on /nonexistent: .*No such file or directory' \
  --postgres "host=/nonexistent user=postgres dbname=direct" "$T/CUSTOMER.DBF" "$T/ORDERS.DB"

# A role that must give its password: asked for none, given a wrong one
# (in a URI, as a key), in a string libpq cannot read; never echoed.
"${PSQL[@]}" -c "CREATE ROLE locked LOGIN PASSWORD 'Right-Sekrit-1'" -c "CREATE DATABASE locked OWNER locked"
hba=$WORK/pg/data/pg_hba.conf
{ echo 'local all locked scram-sha-256'; cat "$hba"; } >"$WORK/hba" && cat "$WORK/hba" >"$hba"
"${PSQL[@]}" -c 'SELECT pg_reload_conf()' >/dev/null
expect 1 'CUSTOMER.DBF: cannot connect to the database locked on .*fe_sendauth: no password supplied' \
  --postgres "host=$SOCK user=locked dbname=locked" "$T/CUSTOMER.DBF"
expect 1 'password authentication failed for user "locked"' \
  --postgres "postgresql://locked:Wrong-Sekrit-2@/locked?host=$SOCK" "$T/CUSTOMER.DBF"
expect 1 'password authentication failed for user "locked"' \
  --postgres "host=$SOCK user=locked dbname=locked password='Wrong Sekrit-3'" "$T/CUSTOMER.DBF"
expect 2 'invalid percent-encoded token' --postgres "postgresql://locked:Bad%zzSekrit-4@/locked" "$T/CUSTOMER.DBF"
expect 2 'IPv6 host address' --postgres "postgresql://locked:Cut-Sekrit-5@[::1/locked" "$T/CUSTOMER.DBF"
[ -z "$(tables locked)" ] || { echo "--postgres loaded without the password: $(tables locked)" >&2; exit 1; }
expect 0 '' --postgres "postgresql://locked:Right-Sekrit-1@/locked?host=$SOCK" "$T/CUSTOMER.DBF"
[ "$(tables locked)" = customer ] || { echo "--postgres did not load with the password" >&2; exit 1; }

echo "sql check: every table loaded into PostgreSQL (COPY, INSERTs and --postgres) and SQLite, and by tablecat --sqlite, and read back as written; a table cut short loaded nothing; --postgres refused, kept and rolled back what it must"
