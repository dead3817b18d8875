#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them side by side for a
# bounded time: the JSON text reader on record files, and whole service replies through the
# readers the commands use. Usage: scripts/fuzz.sh [seconds] (default 60; each target runs
# that long, at the same time). Exits non-zero when a fuzzer finds a crash; the crashing input
# is left in the build folder, named after its target.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
targets=(record_text_fuzz service_reply_fuzz)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLAUNCHER_BUILD_FUZZ=ON -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_GTK=OFF \
  -DLAUNCHER_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# run <target> <seed corpus> <max input length>
run() {
  local corpus="$build/corpus/$1"
  mkdir -p "$corpus"
  # -close_fd_mask=2: the code under test logs to standard error; the fuzzer keeps its own.
  "$build/fuzz/$1" -max_total_time="$seconds" -max_len="$3" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/$1-" "$corpus" "$2" \
    > "$build/$1.log" 2>&1
}
run record_text_fuzz "$here/fuzz/corpus/records" 8192 &
records=$!
run service_reply_fuzz "$here/fuzz/corpus/replies" 65536 &
replies=$!
status=0
wait "$records" || status=1
wait "$replies" || status=1
for target in "${targets[@]}"; do
  echo "== $target"
  if [ "$status" -ne 0 ]; then tail -n 40 "$build/$target.log"; else grep -E "^(Done|stat::)" "$build/$target.log" || tail -n 3 "$build/$target.log"; fi
done
exit "$status"
