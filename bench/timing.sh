# Sourced by the bench/*.sh scripts, after `set -euo pipefail`: their
# arguments [BUILD_DIR] [RECORDS] [RUNS] as BUILD, RECORDS and RUNS, a
# scratch folder entered and removed at exit, `measure`, `alternate` and
# `ratio`.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The build folder may be given relative to where the script is started.
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
RECORDS=${2:-1000000}
RUNS=${3:-7}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {  # label command...: prints the median elapsed seconds and peak KB
  local label=$1
  shift
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f "%e %M" -o t.out "$@" >/dev/null
    cat t.out
  done >"$label.times"
  printf '%-9s median %ss  peak %s KB\n' "$label" "$(cut -d' ' -f1 "$label.times" | median)" \
    "$(cut -d' ' -f2 "$label.times" | median)"
}

# before_run LABEL: called, untimed, before each run that `alternate`
# times; a script that needs a fresh start for every run (an empty
# database, say) redefines it.
before_run() { :; }

# alternate LABEL=COMMAND...: RUNS rounds, each running every command once,
# so that the machine's load falls on all of them alike; prints each
# one's median elapsed seconds and peak KB (of the largest process the
# command started).
alternate() {
  local pairs=("$@")
  for _ in $(seq "$RUNS"); do
    for p in "${pairs[@]}"; do
      before_run "${p%%=*}"
      /usr/bin/time -f "%e %M" -o t.out sh -c "${p#*=}" >/dev/null
      cat t.out >>"${p%%=*}.times"
    done
  done
  for p in "${pairs[@]}"; do
    local label=${p%%=*}
    printf '%-20s median %ss  peak %s KB\n' "$label" "$(cut -d' ' -f1 "$label.times" | median)" \
      "$(cut -d' ' -f2 "$label.times" | median)"
  done
}
# ratio LABEL1 LABEL2: the ratio of their median times.
ratio() { echo "$1 / $2: $(awk -v a="$(cut -d' ' -f1 "$1.times" | median)" -v b="$(cut -d' ' -f1 "$2.times" | median)" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"; }
