#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, writes their seeds with the
# fixture writers and runs every target at once for SECONDS (default 60),
# each on one core, its corpus kept in build-fuzz/corpus/<target>. Any
# finding (crash, leak, timeout, memory limit) fails the run; the input is
# left in build-fuzz/findings/. Installs clang when it is missing.
#   tools/fuzz.sh [SECONDS] [TARGET...]
source "$(dirname "$0")/setup.sh"

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_dbf fuzz_basetext fuzz_ndx fuzz_family fuzz_px_header fuzz_px_blocks fuzz_paratext fuzz_tablecat)

command -v clang++ >/dev/null 2>&1 || install_debs clang

out="$ROOT/build-fuzz"
CXX=clang++ build_tree "$out" -DCMAKE_CXX_COMPILER=clang++ -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
  -DSANITIZE=address,undefined
seeds="$out/seeds"
mkdir -p "$seeds"/{dbf,ndx,fam,tcm,pxh,pxb} "$out/findings"
"$out/fuzz/make_dbase_seeds" "$seeds/dbf" "$seeds/ndx" "$seeds/fam" "$seeds/tcm"
"$out/fuzz/make_px_seeds" "$seeds/pxh" "$seeds/pxb"

seed_dir() {
  case $1 in
    fuzz_dbf | fuzz_basetext | fuzz_tablecat) echo "$seeds/dbf" ;;
    fuzz_ndx) echo "$seeds/ndx" ;;
    fuzz_family) echo "$seeds/fam" ;;
    fuzz_px_blocks) echo "$seeds/pxb" ;;
    *) echo "$seeds/pxh" ;;
  esac
}

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  # Leaks are findings too; every input is bounded in time and memory.
  ASAN_OPTIONS=detect_leaks=1 "$out/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$out/findings/$t-" \
    "$out/corpus/$t" "$(seed_dir "$t")" $([ "$t" = fuzz_tablecat ] && echo "$seeds/pxb" "$seeds/tcm") >"$out/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "$t: $(grep -E '^stat::number_of_executed_units' "$out/$t.log" | awk '{print $2}') runs," \
      "$(grep -E '^#[0-9]+.*(DONE|cov:)' "$out/$t.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+')"
  else
    echo "$t: FINDING (see $out/$t.log)"
    tail -40 "$out/$t.log"
    failed=1
  fi
done
exit $failed
