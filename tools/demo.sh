#!/usr/bin/env bash
# Builds everything, writes the sample tables into build/demo and exports
# them there with the two DOS export programs and with tablecat; prints
# each run and the output files (the dBase one whole).
source "$(dirname "$0")/setup.sh"
build_tree "$ROOT/build" >/dev/null
DEMO="$ROOT/build/demo"
rm -rf "$DEMO" && mkdir -p "$DEMO"
"$ROOT/build/tools/mksamples" "$DEMO" >/dev/null
cd "$DEMO"
echo "\$ basetext CUSTOMER -S"
"$ROOT/build/basetext/basetext" CUSTOMER -S
echo "$DEMO/CUSTOMER.TXT, whole (each line ends in CR LF):"
cat CUSTOMER.TXT
echo
echo "\$ paratext ACCOUNTS -S"
"$ROOT/build/paratext/paratext" ACCOUNTS -S
echo "first lines of $DEMO/ACCOUNTS.TXT (each line ends in CR LF):"
head -n 14 ACCOUNTS.TXT
echo
echo "\$ paratext ORDERS -S"
"$ROOT/build/paratext/paratext" ORDERS -S
echo "first lines of $DEMO/ORDERS.TXT:"
head -n 7 ORDERS.TXT
echo
echo "\$ tablecat -d csv CUSTOMER.DBF ACCOUNTS.DB ORDERS.DB"
"$ROOT/build/tablecat/tablecat" -d csv CUSTOMER.DBF ACCOUNTS.DB ORDERS.DB
echo "first lines of $DEMO/csv/ORDERS.csv:"
head -n 4 csv/ORDERS.csv
