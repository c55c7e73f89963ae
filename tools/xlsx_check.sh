#!/usr/bin/env bash
# tools/xlsx_check.sh: tablecat's -f xlsx workbooks read back with
# openpyxl (Debian's python3-openpyxl, installed when missing), value by
# value against tablecat's jsonl and --schema of the same table: the
# sample tables, the awkward-value fixtures of both formats, every table
# the dBase-family tests write (every version byte), long texts, dates and
# times around 1 March 1900, a table of no records, a table named with
# characters a sheet name cannot hold, and a table of 1,100,000 records
# that goes on in a second sheet. Then the refusals: a table without
# fields, a terminal as the output, and a table that fails among others
# leaving no workbook and no scratch file.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null || install_debs python3-openpyxl
BUILD=${BUILD:-$ROOT/build}
TABLECAT=$BUILD/tablecat/tablecat
WORK=$BUILD/xlsx-check
rm -rf "$WORK"
mkdir -p "$WORK/tables" "$WORK/family" "$WORK/books" "$WORK/tmp"
export TMPDIR=$WORK/tmp
"$BUILD/tools/mksamples" "$WORK/tables" >/dev/null
"$BUILD/tools/sqlfixtures" "$WORK/tables"
"$BUILD/tools/xlsxfixtures" "$WORK/tables"
cp "$WORK/tables/CUSTOMER.DBF" "$WORK/tables/Sales [2023] Q1*Q2 north: all 'regions'.DBF"
TABLE_FIXTURE_COPIES=$WORK/family "$BUILD/tests/tablecat/tablecat_family_test" >/dev/null
"$BUILD/bench/mkbigdbf" "$WORK/tables/BIG.DBF" 1100000

compare() { /usr/bin/python3 tools/xlsx_compare.py "$TABLECAT" "$WORK/books" "$@"; }
compare "$WORK"/tables/*.DB "$WORK"/tables/*.DBF
mapfile -d '' family < <(find "$WORK/family" -type f -iname '*.dbf' -print0 | sort -z)
compare "${family[@]}" | awk '/not converted/ {f++} {n++} END {print n " tables of the dBase-family tests checked, " f " of them refused as by jsonl"}'

expect_refusal() {  # STATUS TEXT ARGS...: tablecat refuses with STATUS, saying TEXT
  local want=$1 text=$2 status=0
  shift 2
  "$TABLECAT" "$@" >"$WORK/refused.out" 2>"$WORK/refused.err" || status=$?
  if [ "$status" != "$want" ] || ! grep -qF -- "$text" "$WORK/refused.err"; then
    echo "xlsx check: tablecat $* gave status $status, not $want with \"$text\":" >&2
    cat "$WORK/refused.err" >&2
    exit 1
  fi
}
expect_refusal 1 "a table without fields cannot be stored in xlsx" \
  -f xlsx -o "$WORK/books/none.xlsx" "$WORK/tables/fieldless/NOFIELDS.DBF"
[ ! -e "$WORK/books/none.xlsx" ] || { echo "xlsx check: a table without fields left a workbook" >&2; exit 1; }
# Standard output a terminal: a pseudo-terminal of the check's own.
/usr/bin/python3 - "$TABLECAT" "$WORK/tables/CUSTOMER.DBF" <<'PY'
import os, subprocess, sys
leader, follower = os.openpty()
r = subprocess.run([sys.argv[1], "-f", "xlsx", sys.argv[2]], stdout=follower, stderr=subprocess.PIPE)
os.close(follower)
os.close(leader)
if r.returncode != 2 or b"-f xlsx does not write to a terminal" not in r.stderr:
    sys.exit(f"xlsx check: to a terminal, status {r.returncode}: {r.stderr!r}")
PY
# A table that ends inside its records among two that convert.
head -c 100000 "$WORK/tables/BIG.DBF" >"$WORK/tables/CUT.DBF"
mkdir -p "$WORK/several"
status=0
"$TABLECAT" -q -f xlsx -d "$WORK/several" "$WORK/tables/CUSTOMER.DBF" "$WORK/tables/CUT.DBF" \
  "$WORK/tables/ACCOUNTS.DB" 2>"$WORK/several.err" || status=$?
left=$(cd "$WORK/several" && ls -A | tr '\n' ' ')
if [ "$status" != 1 ] || [ "$left" != "ACCOUNTS.xlsx CUSTOMER.xlsx " ] ||
  ! grep -q "CUT.DBF: the file ends inside record" "$WORK/several.err"; then
  echo "xlsx check: a table failing among others: status $status, left: $left" >&2
  exit 1
fi
if [ -n "$(ls -A "$WORK/tmp")" ]; then
  echo "xlsx check: scratch files left behind: $(ls -A "$WORK/tmp")" >&2
  exit 1
fi
echo "xlsx check: every workbook read back with openpyxl as written"
