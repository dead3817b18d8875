#!/usr/bin/env bash
# Builds the launcher and the benchmark programs, then measures the programs a player runs
# against their anchors (see README, "Benchmarks"). Extra arguments go to bench/run_bench.py
# (--runs N, --only unchanged,cold,hash,launch,window, --work FOLDER).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target launcher launcher-driver hash_bench bare_window -j "$(nproc)" >/dev/null
exec python3 "$here/bench/run_bench.py" --build "$build" "$@"
