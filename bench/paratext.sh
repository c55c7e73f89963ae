#!/usr/bin/env bash
# Times paratext against `cat` on a large table, warm cache, several runs.
#   bash bench/paratext.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"
"$BUILD/bench/mkbigdb" BIG.DB "$RECORDS"
cat BIG.DB >/dev/null
echo "$(stat -c %s BIG.DB) bytes, $RECORDS records"
measure cat sh -c 'cat BIG.DB > copy'
measure paratext "$BUILD/paratext/paratext" BIG
echo "BIG.TXT: $(stat -c %s BIG.TXT) bytes, $(wc -l < BIG.TXT) lines"
