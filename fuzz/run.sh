#!/bin/sh
# Builds the fuzz targets of fuzz/targets.txt with clang (AddressSanitizer, UBSan, libFuzzer), runs each
# for a while on a copy of its seed corpus, and ends with one line per target: executions, edges covered
# (libFuzzer's cov), features (ft) and the size of the corpus it grew.
# Usage: fuzz/run.sh [seconds per target, default 60; 0 builds them only] [build directory, default build-fuzz]
# KOB_WERROR=ON fails the build on any compiler warning.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$here/build-fuzz}
mkdir -p "$build"
build=$(cd "$build" && pwd)
targets=$(grep '^[a-z]' "$here/fuzz/targets.txt" | cut -d' ' -f1)
# Debug keeps the assertions; -O1 makes many more runs a second than -O0.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOB_FUZZ=ON -DKOB_TESTS=OFF \
      -DKOB_WERROR="${KOB_WERROR:-OFF}" >/dev/null
# The targets, and the pictures the desktop-file target's windows draw.
cmake --build "$build" -j"${JOBS:-8}" --target pictures $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)
[ "$seconds" = 0 ] && exit 0
summary=""
for target in $targets; do
  seeds="$here/$(grep "^$target " "$here/fuzz/targets.txt" | cut -d' ' -f2)"
  corpus="$build/corpus-$target"
  mkdir -p "$corpus" "$build/crashes-$target"
  cp -n "$seeds/"* "$corpus/" 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s"
  log="$build/fuzz-$target.log"
  status=0
  (cd "$build" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$build/crashes-$target/" "$corpus") >"$log" 2>&1 || status=$?
  tail -n 3 "$log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  last=$(grep -E '#[0-9]+.*cov: ' "$log" | tail -n 1)
  cov=$(echo "$last" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
  files=$(ls "$corpus" | wc -l)
  line=$(printf '%-10s %10s executions  cov %6s  ft %6s  corpus %5s' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$files")
  [ "$status" = 0 ] || line="$line  FAILED (status $status, see $log and $build/crashes-$target/)"
  summary="$summary$line
"
done
echo "== summary (${seconds}s each)"
printf '%s' "$summary"
case $summary in *FAILED*) exit 1 ;; esac
