#!/usr/bin/env bash
# Times tablecat against the DOS export programs on a large table, their
# runs alternating so that the machine's load falls on all of them alike:
# -f csv and -f dos against basetext on a .DBF (and against paratext on a
# keyed and an unkeyed .DB), eight tables with -j 8 against one, and
# the survey of the text of a table that names no code page against
# naming it with -e, and -f parquet against -f csv (time, size, memory,
# time a record on a table four times as large).
#   bash bench/tablecat.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"
"$BUILD/bench/mkbigdbf" BIG.DBF "$RECORDS"
echo "$(stat -c %s BIG.DBF) bytes, $RECORDS records"
TC=$BUILD/tablecat/tablecat
for i in 1 2 3 4 5 6 7 8; do ln -s BIG.DBF "T$i.DBF"; done
cat BIG.DBF >/dev/null

alternate "basetext=$BUILD/basetext/basetext BIG" \
  "tablecat-csv=$TC -q -o big.csv BIG.DBF" \
  "tablecat-dos=$TC -q -f dos -o big.dos BIG.DBF" \
  "tablecat-j8=$TC -q -j 8 -d out T1.DBF T2.DBF T3.DBF T4.DBF T5.DBF T6.DBF T7.DBF T8.DBF"
cmp big.dos BIG.TXT && echo "tablecat -f dos wrote what basetext wrote"
ratio tablecat-csv basetext
ratio tablecat-dos basetext
ratio tablecat-j8 tablecat-csv

# A table that names no code page has its text surveyed once a value to
# decode holds a byte above 0x7F: the default against -e, on the ASCII
# table (no survey), on one whose first NAME is UTF-8 (the survey reads
# the whole table) and on one whose first NAME is cp437 (it stops there).
head_len=$(od -An -tu2 -j8 -N2 BIG.DBF | tr -d ' ')
cp BIG.DBF UTF.DBF
cp BIG.DBF OEM.DBF
printf '\303\251' | dd of=UTF.DBF bs=1 seek=$((head_len + 9)) conv=notrunc status=none
printf '\202' | dd of=OEM.DBF bs=1 seek=$((head_len + 9)) conv=notrunc status=none
# The worst case: every record's NAME starts with UTF-8, so the survey
# reads the whole table a second time.
python3 -c '
import struct, sys
d = bytearray(open("BIG.DBF", "rb").read())
n, head, length = struct.unpack_from("<IHH", d, 4)
for r in range(n):
    at = head + r * length + 9
    d[at:at + 2] = b"\xc3\xa9"
open("ALLUTF.DBF", "wb").write(d)'
cat UTF.DBF OEM.DBF ALLUTF.DBF >/dev/null
alternate "survey-ascii=$TC -q -o s.csv BIG.DBF" "declared-ascii=$TC -q -e cp437 -o s.csv BIG.DBF" \
  "survey-utf8=$TC -q -o s.csv UTF.DBF" "declared-utf8=$TC -q -e utf-8 -o s.csv UTF.DBF" \
  "survey-cp437=$TC -q -o s.csv OEM.DBF" "declared-cp437=$TC -q -e cp437 -o s.csv OEM.DBF" \
  "survey-allutf8=$TC -q -o s.csv ALLUTF.DBF" "declared-allutf8=$TC -q -e utf-8 -o s.csv ALLUTF.DBF"
ratio survey-ascii declared-ascii
ratio survey-utf8 declared-utf8
ratio survey-cp437 declared-cp437
ratio survey-allutf8 declared-allutf8

# An unkeyed and a keyed .DB table of the same records.
"$BUILD/bench/mkbench" db BIGDB.DB "$RECORDS" >/dev/null
"$BUILD/bench/mkbench" px BIGPX.DB "$RECORDS" >/dev/null
for t in BIGDB BIGPX; do
  cat $t.* >/dev/null
  alternate "paratext-$t=$BUILD/paratext/paratext $t" \
    "tablecat-$t-csv=$TC -q -o $t.csv $t.DB" \
    "tablecat-$t-dos=$TC -q -f dos -o $t.dos $t.DB"
  cmp $t.dos $t.TXT && echo "tablecat -f dos wrote what paratext wrote"
  ratio tablecat-$t-csv paratext-$t
  ratio tablecat-$t-dos paratext-$t
done

# Parquet against csv on the same tables, alternating: time, the file's
# size, peak memory; then on a table four times as large, for the time a
# record takes as tables grow (the memory held is one row group's).
for t in BIG.DBF BIGDB.DB; do
  alternate "csv-$t=$TC -q -o p.csv $t" "parquet-$t=$TC -q -f parquet -o p.parquet $t"
  ratio parquet-$t csv-$t
  echo "parquet-$t size / csv size: $(awk -v a="$(stat -c %s p.parquet)" -v b="$(stat -c %s p.csv)" 'BEGIN {printf "%.2f", a / b}') ($(stat -c %s p.parquet) / $(stat -c %s p.csv) bytes)"
done
"$BUILD/bench/mkbigdbf" BIG4.DBF "$((RECORDS * 4))" >/dev/null
cat BIG4.DBF >/dev/null
alternate "parquet-1x=$TC -q -f parquet -o p.parquet BIG.DBF" "parquet-4x=$TC -q -f parquet -o p4.parquet BIG4.DBF"
echo "parquet time a record, 4x table / 1x table: $(awk -v a="$(cut -d' ' -f1 parquet-4x.times | median)" -v b="$(cut -d' ' -f1 parquet-1x.times | median)" 'BEGIN {printf "%.2f", a / b / 4}')"
