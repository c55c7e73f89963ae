#!/usr/bin/env bash
# Times basetext against `cat` on a large table, warm cache, several runs.
#   bash bench/basetext.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"
"$BUILD/bench/mkbigdbf" BIG.DBF "$RECORDS"
cat BIG.DBF >/dev/null
echo "$(stat -c %s BIG.DBF) bytes, $RECORDS records"
measure cat sh -c 'cat BIG.DBF > copy'
measure basetext "$BUILD/basetext/basetext" BIG
