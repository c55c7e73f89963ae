#!/usr/bin/env bash
# Builds everything, writes the sample table into build/demo and exports it
# there; prints the run and the whole output file.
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
