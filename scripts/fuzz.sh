#!/usr/bin/env bash
# Builds the libFuzzer target of the JSON text reader with clang in build-fuzz/ and runs it
# for a bounded time. Usage: scripts/fuzz.sh [seconds] (default 60). Exits non-zero when the
# fuzzer finds a crash; the crashing input is left in the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLAUNCHER_BUILD_FUZZ=ON -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_GTK=OFF \
  -DLAUNCHER_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target record_text_fuzz
corpus="$build/corpus/record_text"
mkdir -p "$corpus"
exec "$build/fuzz/record_text_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$build/" "$corpus" "$here/fuzz/corpus"
