# Sourced by bench/paratext.sh and bench/basetext.sh, after `set -euo
# pipefail`: their arguments [BUILD_DIR] [RECORDS] [RUNS] as BUILD, RECORDS
# and RUNS, a scratch folder entered and removed at exit, and `measure`.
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
