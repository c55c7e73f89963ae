#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to cmake.
source "$(dirname "$0")/setup.sh"
# The sql tests load tablecat's scripts with the sqlite3 shell itself.
command -v sqlite3 >/dev/null 2>&1 || install_debs sqlite3
build_tree "$ROOT/build" -DBUILD_TESTING=ON "$@"
ctest --test-dir "$ROOT/build" -j "$(nproc)" --output-on-failure
