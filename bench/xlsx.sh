#!/usr/bin/env bash
# Times tablecat -f xlsx against GDAL's ogr2ogr -f XLSX (Debian's
# gdal-bin, installed when missing) on the 1,000,000-record .DBF of
# bench/tablecat.sh, their runs alternating, and shows tablecat's peak
# memory flat over tables of a tenth, once and three times that size (the
# last over three sheets).
#   bash bench/xlsx.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"
source "$ROOT/tools/setup.sh"
command -v ogr2ogr >/dev/null 2>&1 || install_debs gdal-bin
TC=$BUILD/tablecat/tablecat
uptime

"$BUILD/bench/mkbigdbf" BIG.DBF "$RECORDS"
echo "$(stat -c %s BIG.DBF) bytes, $RECORDS records"
cat BIG.DBF >/dev/null
# ogr2ogr will not write over a workbook: each of its runs starts without one.
before_run() { rm -f ogr.xlsx; }
alternate "tablecat-xlsx=$TC -q -f xlsx -o tc.xlsx BIG.DBF" "ogr2ogr-xlsx=ogr2ogr -f XLSX ogr.xlsx BIG.DBF"
ratio tablecat-xlsx ogr2ogr-xlsx
echo "workbooks: tablecat $(stat -c %s tc.xlsx) bytes, ogr2ogr $(stat -c %s ogr.xlsx) bytes"

for n in $((RECORDS / 10)) $((RECORDS * 3)); do
  "$BUILD/bench/mkbigdbf" N$n.DBF "$n"
  measure "xlsx-$n" "$TC" -q -f xlsx -o n.xlsx N$n.DBF
  rm -f N$n.DBF n.xlsx
done
