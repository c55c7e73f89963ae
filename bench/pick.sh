#!/usr/bin/env bash
# Times choosing what to convert: one field of a table against the whole
# table, the first ten records of a large table against the whole, and a
# tree of 10,000 small tables converted with -r on every core against one.
#   bash bench/pick.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"
TC=$BUILD/tablecat/tablecat
"$BUILD/bench/mkbigdbf" BIG.DBF "$RECORDS"
echo "$(stat -c %s BIG.DBF) bytes, $RECORDS records, 11 fields"
cat BIG.DBF >/dev/null

alternate "whole=$TC -q -o w.csv BIG.DBF" "one-field=$TC -q --fields CITY -o f.csv BIG.DBF" \
  "limit-10=$TC -q --limit 10 -o l.csv BIG.DBF"
ratio one-field whole
ratio limit-10 whole
[ "$(wc -l <l.csv)" = 11 ] && echo "--limit 10 wrote the header and 10 records"

# 100 folders of 100 tables of 100 records each.
"$BUILD/bench/mkbigdbf" SMALL.DBF 100
for d in $(seq 100); do
  mkdir -p "tree/d$d"
  for t in $(seq 100); do cp SMALL.DBF "tree/d$d/T$t.DBF"; done
done
echo "tree: $(find tree -name '*.DBF' | wc -l) tables, $(nproc) processors"
alternate "tree-j1=rm -rf out && $TC -q -j 1 -r -d out tree" "tree-every-core=rm -rf out && $TC -q -r -d out tree"
ratio tree-every-core tree-j1
[ "$(find out -name '*.csv' | wc -l)" = 10000 ] && echo "every table of the tree was converted"
