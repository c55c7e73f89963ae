#!/usr/bin/env bash
# Builds everything in build/ and the Debian package of the three programs
# and their manual pages into build/package/; prints the package's path.
# Extra arguments go to cmake.
source "$(dirname "$0")/setup.sh"
need_package_tools
build_tree "$ROOT/build" "$@" >/dev/null
rm -rf "$ROOT/build/package"
# cpack talks on both streams; its words are shown only when it fails.
if ! log=$(cd "$ROOT/build" && cpack -G DEB 2>&1); then
  echo "$log" >&2
  exit 1
fi
ls "$ROOT"/build/package/*.deb
