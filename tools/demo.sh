#!/usr/bin/env bash
# Builds everything, writes the sample tables and exports them.
source "$(dirname "$0")/setup.sh"
build_tree "$ROOT/build" >/dev/null
DEMO="$ROOT/build/demo"
rm -rf "$DEMO" && mkdir -p "$DEMO"
"$ROOT/build/tools/mksamples" "$DEMO" >/dev/null
cd "$DEMO"
echo "\$ basetext CUSTOMER -S"
"$ROOT/build/basetext/basetext" CUSTOMER -S
echo
echo "first lines of $DEMO/CUSTOMER.TXT:"
head -n 5 CUSTOMER.TXT
echo
echo "\$ paratext ACCOUNTS -S"
"$ROOT/build/paratext/paratext" ACCOUNTS -S
echo "first lines of $DEMO/ACCOUNTS.TXT (each line ends in CR LF):"
head -n 14 ACCOUNTS.TXT | tr -d '\r'
echo
echo "\$ paratext ORDERS -S"
"$ROOT/build/paratext/paratext" ORDERS -S
echo "first lines of $DEMO/ORDERS.TXT:"
head -n 7 ORDERS.TXT | tr -d '\r'
