#!/bin/sh
# Builds the fuzz targets with clang (AddressSanitizer, UBSan, libFuzzer) and runs each for a while.
# Usage: fuzz/run.sh [seconds per target, default 60] [build directory, default build-fuzz]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$here/build-fuzz}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKOB_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_kobdat fuzz_kobcfg
for target in kobdat kobcfg; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus" "$build/crashes-$target"
  cp -n "$here/tests/core/corpus/$target/"* "$corpus/" 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -artifact_prefix="$build/crashes-$target/" "$corpus"
done
