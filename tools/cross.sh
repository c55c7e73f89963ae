#!/usr/bin/env bash
# Cross-builds the whole tree for another processor and runs every test
# under qemu-user:  tools/cross.sh ARCH   (ARCH: arm64, or s390x, which is
# big-endian). Installs Debian's cross compiler, the target's C++ run-time
# and qemu-user when missing, unpacks the target's C library (for iconv's
# code-page modules) and the target's SQLite, zstd and snappy development
# packages (their headers and static libraries, for tablecat) into the
# build folder's sysroot, never installing any (libxlsxwriter ships no
# static library, so these trees are built without -f xlsx, whose tests
# then skip), builds GoogleTest for the target from
# Debian's source tree, builds the project statically linked in
# build-cross-ARCH/, runs ctest there (every program a test starts goes
# through the emulator too), checks the console sessions of the README and
# the pages with the target's programs, and compares the demo's tables,
# exports, SQLite database, Parquet files and console output byte for byte
# with those of this host's build in build/ (built when missing). libpq is
# left out (TABLECAT_POSTGRES=OFF): its static archive needs the target's
# OpenSSL, Kerberos and LDAP archives too, and --postgres there says it is
# not built in.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

arch=${1:-}
case "$arch" in
  arm64) triple=aarch64-linux-gnu; qemu=qemu-aarch64; processor=aarch64 ;;
  s390x) triple=s390x-linux-gnu; qemu=qemu-s390x; processor=s390x ;;
  *) echo "usage: tools/cross.sh arm64|s390x" >&2; exit 2 ;;
esac

missing=()
# The compiler and the target's C++ and C libraries, static ones included.
command -v "$triple-g++" >/dev/null 2>&1 || missing+=("g++-$triple" "libstdc++-12-dev-$arch-cross")
command -v "$qemu" >/dev/null 2>&1 || missing+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ ${#missing[@]} -eq 0 ] || install_debs "${missing[@]}"

out="$ROOT/build-cross-$arch"
qemu=$(command -v "$qemu")

sysroot="$out/sysroot"
# unpack_target_deb PACKAGE: the target's Debian package PACKAGE fetched
# and unpacked into the sysroot, never installed.
unpack_target_deb() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
    "${sudo[@]}" apt-get update -qq
  fi
  mkdir -p "$out/debs"
  (cd "$out/debs" && rm -f "$1"_*.deb && apt-get download -qq "$1:$arch" 2>/dev/null)
  dpkg-deb -x "$out/debs/$1"_*.deb "$sysroot"
}
# The target's C library as the emulator's root: a static program's iconv
# still loads its code-page modules (gconv) at run time from the target's
# library folder, which no cross package ships; Debian's libc6 of the
# target does.
[ -d "$sysroot/usr/lib/$triple/gconv" ] || unpack_target_deb libc6
# The target's SQLite for tablecat, linked statically like the rest: its
# development package alone holds the header and the archive. What that
# package depends on a static link does without (the shared library) or
# the cross packages already give (the C library's development files).
sqlite_lib="$sysroot/usr/lib/$triple/libsqlite3.a"
[ -f "$sqlite_lib" ] || unpack_target_deb libsqlite3-dev
# The compressors of tablecat's Parquet pages, the same way.
zstd_lib="$sysroot/usr/lib/$triple/libzstd.a"
[ -f "$zstd_lib" ] || unpack_target_deb libzstd-dev
snappy_lib="$sysroot/usr/lib/$triple/libsnappy.a"
[ -f "$snappy_lib" ] || unpack_target_deb libsnappy-dev
export QEMU_LD_PREFIX=$sysroot
# Linked statically: the emulator then has no dynamic loader to run before
# each program, which halves the start of the thousands of short program
# runs that the damage tests make.
cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor"
  -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++"
  -DCMAKE_EXE_LINKER_FLAGS=-static)

# GoogleTest for the target, installed into the build folder.
gtest="$out/gtest"
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  gen=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  cmake -S /usr/src/googletest -B "$out/gtest-build" "${gen[@]}" "${cross[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$out/gtest-build" -j "$(nproc)" >/dev/null
  cmake --install "$out/gtest-build" >/dev/null
fi

# The damage tests' bounded runner built for this host: the programs it
# bounds still run under the emulator, the runner itself need not.
mkdir -p "$out"
g++ -O2 -Wall -Wextra -Werror -o "$out/runbounded" "$ROOT/tests/support/bounded/runbounded.cpp"

build_tree "$out/tree" "${cross[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR="$qemu" \
  -DGTest_DIR="$gtest/lib/cmake/GTest" -DBUILD_TESTING=ON -DWARNINGS_AS_ERRORS=ON \
  -DRUNBOUNDED_PROGRAM="$out/runbounded" \
  -DSQLite3_INCLUDE_DIR="$sysroot/usr/include" -DSQLite3_LIBRARY="$sqlite_lib" -DTABLECAT_POSTGRES=OFF \
  -DTABLECAT_XLSX=OFF \
  -DZSTD_INCLUDE_DIR="$sysroot/usr/include" -DZSTD_LIBRARY="$zstd_lib" \
  -DSNAPPY_INCLUDE_DIR="$sysroot/usr/include" -DSNAPPY_LIBRARY="$snappy_lib"
ctest --test-dir "$out/tree" -j "$(nproc)" --output-on-failure
python3 "$ROOT/tools/check_examples.py" "$out/tree"

# demo DIR BUILD [EMULATOR...]: the sample tables written by BUILD's writer
# and exported by its programs, loaded by its tablecat into a SQLite
# database, and with the awkward-value fixtures written as Parquet files
# under each compression, with everything they print, into DIR.
demo() {
  local dir=$1 build=$2
  shift 2
  local emulator=("$@") status
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && "${emulator[@]}" "$build/tools/mksamples" .) >"$dir/mksamples.console"
  for run in "basetext CUSTOMER" "paratext ACCOUNTS" "paratext ORDERS"; do
    set -- $run
    status=0
    (cd "$dir" && "${emulator[@]}" "$build/$1/$1" "$2" -S) >>"$dir/console" 2>&1 || status=$?
    echo "exit $status" >>"$dir/console"
  done
  # The database file too: SQLite's pages are the same bytes whatever the
  # processor's byte order.
  status=0
  (cd "$dir" && "${emulator[@]}" "$build/tablecat/tablecat" --sqlite SAMPLES.sqlite \
    ACCOUNTS.DB ORDERS.DB CUSTOMER.DBF) >>"$dir/console" 2>&1 || status=$?
  echo "exit $status" >>"$dir/console"
  # Parquet: every integer little-endian and every page compressed alike,
  # whatever the processor.
  mkdir -p "$dir/fixtures"
  (cd "$dir" && "${emulator[@]}" "$build/tools/sqlfixtures" fixtures)
  for c in zstd none snappy; do
    status=0
    console=$dir/console
    [ "$c" = snappy ] && console=$dir/snappy.console
    (cd "$dir" && "${emulator[@]}" "$build/tablecat/tablecat" -j 1 -f parquet --compression "$c" --exact-decimals \
      -d "parquet-$c" ACCOUNTS.DB ORDERS.DB CUSTOMER.DBF fixtures/*.DB fixtures/*.DBF fixtures/versions/*.DBF) \
      >>"$console" 2>&1 || status=$?
    echo "exit $status" >>"$console"
  done
}
build_tree "$ROOT/build" >/dev/null
demo "$out/demo-host" "$ROOT/build"
demo "$out/demo-$arch" "$out/tree" "$qemu"
# snappy's bytes are its library's, which differ between processors: a
# target's snappy files must hold what the host's zstd files hold, as
# DuckDB reads them, or tablecat must have refused to write them (the
# snappy 1.1.9 of s390x writes pages that only it reads back as they
# were, which tablecat finds by reading each page back by the format's
# rules). They are left out of the byte comparison; everything of ours,
# zstd's and the plain pages is compared byte for byte.
check=$ROOT/build/parquet-check
if [ ! -d "$check/node_modules/@duckdb/node-api" ]; then
  mkdir -p "$check"
  cp "$ROOT/tools/parquet_check/package.json" "$ROOT/tools/parquet_check/package-lock.json" "$check/"
  (cd "$check" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
cp "$ROOT/tools/parquet_check/same.mjs" "$check/"
pairs=()
for f in "$out/demo-$arch"/parquet-snappy/*.parquet; do
  [ -e "$f" ] && pairs+=("$f" "$out/demo-host/parquet-zstd/$(basename "$f")")
done
[ ${#pairs[@]} -eq 0 ] || (cd "$check" && node same.mjs "${pairs[@]}")
refused=$(grep -c "the snappy library of this build writes pages that other readers read wrongly" \
  "$out/demo-$arch/snappy.console" || true)
echo "$arch: $((${#pairs[@]} / 2)) snappy files read as the host's, $refused refused for the target's snappy"
rm -rf "$out/demo-host/parquet-snappy" "$out/demo-$arch/parquet-snappy" "$out"/demo-*/snappy.console
# The tables, the exports and every line the programs print, byte for byte.
diff -r "$out/demo-host" "$out/demo-$arch"
echo "$arch: the demo's tables, exports, SQLite database, Parquet files and console output are byte-identical to this host's ($(ls "$out/demo-$arch" | wc -l) files)"
