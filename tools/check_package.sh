#!/usr/bin/env bash
# Unpacks the package that tools/package.sh built into a scratch directory
# and checks it as a user meets it: it holds the programs and their pages
# and nothing else, names its run-time dependencies (SQLite's, libpq's and
# libxlsxwriter's among them), paratext and basetext need no shared
# library but the C and C++ ones and tablecat no others but SQLite's,
# libpq's and libxlsxwriter's, and each program run from it prints,
# answers and writes exactly what the build tree's does on the sample
# tables, a SQLite database that tablecat loads and a workbook included. Installs the
# sqlite3 shell when missing.
source "$(dirname "$0")/setup.sh"
need_package_tools
command -v sqlite3 >/dev/null 2>&1 || install_debs sqlite3
BUILD=$ROOT/build
debs=("$BUILD"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "expected one package in $BUILD/package" >&2
  exit 1
fi
DEB=${debs[0]}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
dpkg -x "$DEB" "$WORK/root"

programs=(paratext basetext tablecat)

expected=$(for p in "${programs[@]}"; do echo "usr/bin/$p"; echo "usr/share/man/man1/$p.1"; done | sort)
found=$(cd "$WORK/root" && find . -type f | sed 's|^\./||' | sort)
if [ "$found" != "$expected" ]; then
  printf 'package holds:\n%s\nexpected:\n%s\n' "$found" "$expected" >&2
  exit 1
fi
depends=$(dpkg-deb -f "$DEB" Depends)
for d in libc6 libsqlite3-0 libpq5 libxlsxwriter4 libzstd1 libsnappy1v5; do
  if ! grep -Eq "(^|, )$d( |,|\$)" <<<"$depends"; then
    echo "package does not depend on $d: Depends: $depends" >&2
    exit 1
  fi
done

# The shared libraries each program asks the loader for: the C and C++
# run-time libraries and the loader itself, and SQLite, libpq,
# libxlsxwriter, zstd and snappy (its Parquet pages) for tablecat alone.
runtime='^(libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux[-a-z0-9_.]*\.so\.[0-9]+)$'
for p in "${programs[@]}"; do
  needed=$(readelf -d "$WORK/root/usr/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  allowed=$runtime
  [ "$p" = tablecat ] && allowed="$runtime|^libsqlite3\.so\.0\$|^libpq\.so\.5\$|^libxlsxwriter\.so\.4\$|^libzstd\.so\.1\$|^libsnappy\.so\.1\$"
  others=$(grep -Ev "$allowed" <<<"$needed" || true)
  if ! grep -qx 'libc\.so\.6' <<<"$needed" || [ -n "$others" ]; then
    printf '%s from the package needs:\n%s\n' "$p" "$needed" >&2
    exit 1
  fi
  if [ "$p" = tablecat ]; then
    for lib in 'libsqlite3\.so\.0' 'libpq\.so\.5' 'libxlsxwriter\.so\.4' 'libzstd\.so\.1' 'libsnappy\.so\.1'; do
      if ! grep -qx "$lib" <<<"$needed"; then
        printf 'tablecat from the package does not need %s:\n%s\n' "${lib//\\/}" "$needed" >&2
        exit 1
      fi
    done
  fi
done

# run SIDE PROGRAM BINARY ARGS...: one run in SIDE's sample folder, under
# the program's plain name so that the usage line is the same on both sides.
run() {
  local side=$1 prog=$2 bin=$3
  shift 3
  local status=0
  (cd "$WORK/$side" && exec -a "$prog" "$bin" "$@") >>"$WORK/$side.console" || status=$?
  echo "[$prog $* -> $status]" >>"$WORK/$side.console"
}

for side in tree pkg; do
  mkdir -p "$WORK/$side"
  "$BUILD/tools/mksamples" "$WORK/$side" >/dev/null
  for p in "${programs[@]}"; do
    bin="$BUILD/$p/$p"
    [ "$side" = pkg ] && bin="$WORK/root/usr/bin/$p"
    run "$side" "$p" "$bin"
    run "$side" "$p" "$bin" MISSING
    case $p in
      basetext) run "$side" "$p" "$bin" CUSTOMER -S ;;
      paratext) for t in ACCOUNTS ORDERS; do run "$side" "$p" "$bin" "$t" -S; done ;;
      tablecat)
        run "$side" "$p" "$bin" CUSTOMER.DBF
        run "$side" "$p" "$bin" -f jsonl -d OUT CUSTOMER.DBF
        run "$side" "$p" "$bin" -f dos -o CUSTOMER.DOS CUSTOMER.DBF
        run "$side" "$p" "$bin" -f xlsx -o CUSTOMER.xlsx CUSTOMER.DBF
        run "$side" "$p" "$bin" -q --sqlite SAMPLES.sqlite ACCOUNTS.DB ORDERS.DB CUSTOMER.DBF
        (cd "$WORK/$side" && sqlite3 -bail SAMPLES.sqlite .dump) >>"$WORK/$side.console"
        ;;
    esac
  done
done
# A workbook carries the time it was made: its sheet is what is compared.
for side in tree pkg; do
  python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))' \
    "$WORK/$side/CUSTOMER.xlsx" >"$WORK/$side/CUSTOMER.xlsx.sheet"
  rm "$WORK/$side/CUSTOMER.xlsx"
done
cmp "$WORK/tree.console" "$WORK/pkg.console"
diff -r "$WORK/tree" "$WORK/pkg"
# The runs must have exported something: the sample tables' output files.
for p in "${programs[@]}"; do
  case $p in
    basetext) outputs=(CUSTOMER.TXT) ;;
    paratext) outputs=(ACCOUNTS.TXT ORDERS.TXT) ;;
    tablecat) outputs=(OUT/CUSTOMER.jsonl CUSTOMER.DOS CUSTOMER.xlsx.sheet SAMPLES.sqlite) ;;
  esac
  for o in "${outputs[@]}"; do
    if [ ! -s "$WORK/pkg/$o" ]; then
      echo "$p from the package wrote no $o" >&2
      exit 1
    fi
  done
done
echo "package $(basename "$DEB"): ${programs[*]} run from it as from the build tree"
