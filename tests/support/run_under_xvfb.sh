#!/usr/bin/env bash
# Runs a GUI test program inside a private X display; skips (status 77) without Xvfb.
# The web view's data and cache go to a temporary folder, not the user's own.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing: GUI test skipped (install the xvfb package to run it)"
  exit 77
fi
scratch=$(mktemp -d)
# The web view's helper processes may still be writing for a moment after the program ends.
cleanup() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$scratch" 2>/dev/null && return 0
    sleep 0.2
  done
  return 0
}
trap cleanup EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
# Software rendering without the compositing mode is enough for tests and uses less memory.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export NO_AT_BRIDGE=1
status=0
xvfb-run -a -s "-screen 0 1280x800x24" "$@" || status=$?
exit "$status"
