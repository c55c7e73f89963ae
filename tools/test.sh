#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to cmake.
source "$(dirname "$0")/setup.sh"
build_tree "$ROOT/build" -DBUILD_TESTING=ON "$@"
ctest --test-dir "$ROOT/build" -j "$(nproc)" --output-on-failure
