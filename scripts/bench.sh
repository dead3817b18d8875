#!/usr/bin/env bash
# Builds and runs the sync engine's benchmark; prints its two figures as ratios against
# `find` and `sha256sum` measured in the same run. Extra arguments go to the program
# (--files N, --hash-mib M, --rounds R, --dir FOLDER).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target sync_bench -j "$(nproc)"
exec "$build/bench/sync_bench" "$@"
