# Sourced, after `set -euo pipefail`, by the scripts that load tablecat's
# output into PostgreSQL (tools/sql_check.sh, bench/sql.sh): a throwaway
# server of their own.
#   pg_start DIR   installs postgresql and its client when missing, makes a
#                  new cluster in DIR/data, starts it listening on a Unix
#                  socket in DIR/sock only (no TCP port to collide with a
#                  colleague's), and sets PSQL to a psql command line that
#                  reaches it; the server is stopped when the script exits,
#                  whatever happens, before any exit trap set earlier runs.
#   pg_stop        stops it now.
# The cluster runs with fsync off: it is thrown away, and what is loaded
# into it is checked or timed, never kept.

pg_start() {
  PG_DIR=$1
  local missing=()
  ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || missing+=(postgresql)
  command -v psql >/dev/null 2>&1 || missing+=(postgresql-client)
  [ ${#missing[@]} -eq 0 ] || install_debs "${missing[@]}"
  PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  rm -rf "$PG_DIR"
  mkdir -p "$PG_DIR/data" "$PG_DIR/sock"
  # initdb refuses root: the server runs as a user of its own then, who
  # must reach its folders through every folder above them.
  PG_RUN=()
  if [ "$(id -u)" -eq 0 ]; then
    id tablecat_pg >/dev/null 2>&1 || useradd --system --no-create-home tablecat_pg
    chown -R tablecat_pg "$PG_DIR"
    local up=$PG_DIR
    while up=$(dirname "$up") && [ "$up" != / ]; do
      chmod o+x "$up"
    done
    PG_RUN=(runuser -u tablecat_pg --)
  fi
  # The stop goes first, then whatever the script already had at exit
  # (its scratch folder's removal, say).
  local earlier
  earlier=$(trap -p EXIT)
  eval "set -- $earlier"
  trap "pg_stop; ${3:-}" EXIT
  "${PG_RUN[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres -E UTF8 --locale=C.UTF-8 -A trust >/dev/null
  "${PG_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/log" -w \
    -o "-c listen_addresses='' -k $PG_DIR/sock -c fsync=off" start >/dev/null
  PSQL=(psql -h "$PG_DIR/sock" -U postgres -d postgres -X -q -v ON_ERROR_STOP=1)
}

pg_stop() {
  [ -n "${PG_DIR:-}" ] || return 0
  "${PG_RUN[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  PG_DIR=
}
