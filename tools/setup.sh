# Sourced by the demo, test and package scripts: installs the build tools
# when they are missing (Debian 12) and configures/builds a tree.
set -euo pipefail

# install_debs PACKAGE...: installs Debian packages, as root or through sudo.
install_debs() {
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing $*; run this script as root (or install sudo) to install them." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing $* ..."
  "${sudo[@]}" apt-get update -qq
  # sudo drops the caller's environment, so the front end goes through env.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

need_packages() {
  local missing=()
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v ninja >/dev/null 2>&1 || command -v make >/dev/null 2>&1 || missing+=(make)
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  # The SQLite library, for tablecat --sqlite alone.
  [ -f /usr/include/sqlite3.h ] || missing+=(libsqlite3-dev)
  # libpq, for tablecat --postgres alone.
  [ -f /usr/include/postgresql/libpq-fe.h ] || missing+=(libpq-dev)
  # libxlsxwriter, for tablecat -f xlsx alone.
  [ -f /usr/include/xlsxwriter.h ] || missing+=(libxlsxwriter-dev)
  # zlib, with which the xlsx tests open the workbooks they read.
  [ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
  # The compressors of tablecat's Parquet files, for tablecat alone.
  [ -f /usr/include/zstd.h ] || missing+=(libzstd-dev)
  [ -f /usr/include/snappy-c.h ] || missing+=(libsnappy-dev)
  [ ${#missing[@]} -eq 0 ] || install_debs "${missing[@]}"
}

# What checks the manual pages and builds the Debian package: groff, the
# dependency finder dpkg-shlibdeps, and file, which cpack asks which of the
# installed files are programs. dpkg-shlibdeps names tablecat's SQLite and
# libpq dependencies from what the installed libsqlite3-0 and libpq5 say
# of themselves (their shlibs and symbols files): a library of the same
# name from anywhere else leaves it without a package to name.
need_package_tools() {
  local missing=()
  command -v groff >/dev/null 2>&1 || missing+=(groff-base)
  command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
  command -v file >/dev/null 2>&1 || missing+=(file)
  local sqlite_status
  sqlite_status=$(dpkg-query -W -f='${db:Status-Status}' "libsqlite3-0:$(dpkg --print-architecture)" 2>/dev/null || true)
  [ "$sqlite_status" = installed ] || missing+=(libsqlite3-0)
  local pq_status
  pq_status=$(dpkg-query -W -f='${db:Status-Status}' "libpq5:$(dpkg --print-architecture)" 2>/dev/null || true)
  [ "$pq_status" = installed ] || missing+=(libpq5)
  # The same for libxlsxwriter's run-time library.
  local xlsx_status
  xlsx_status=$(dpkg-query -W -f='${db:Status-Status}' "libxlsxwriter4:$(dpkg --print-architecture)" 2>/dev/null || true)
  [ "$xlsx_status" = installed ] || missing+=(libxlsxwriter4)
  [ ${#missing[@]} -eq 0 ] || install_debs "${missing[@]}"
}

# build_tree DIR [cmake options...]
build_tree() {
  local dir=$1
  shift
  local gen=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  cmake -S "$ROOT" -B "$dir" "${gen[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
need_packages
