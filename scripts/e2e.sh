#!/usr/bin/env bash
# The whole road of a player against the demo service, through the headless driver:
# sign-in with a one-time code, news, servers, optional mods, the install of every server,
# the launch of each kind of version document on the downloaded Java runtime with the
# agent loaded, stop, an unchanged second install that downloads nothing, and the next
# release with its stale files removed (demo/e2e/road.py says more).
#
#   scripts/e2e.sh [-j N]     BUILD_DIR: build folder (default: build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=$2; shift ;;
    -j*) jobs=${1#-j} ;;
    *) echo "usage: scripts/e2e.sh [-j N]" >&2; exit 2 ;;
  esac
  shift
done

bash "$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target launcher-driver demo-service
# The road itself takes seconds; the bound is for a machine under heavy load.
timeout --kill-after=30 600 python3 "$here/demo/e2e/road.py" \
  --driver "$build/src/programs/launcher-driver" --demo "$build/demo/demo-service"
