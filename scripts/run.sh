#!/usr/bin/env bash
# Installs the build dependencies, builds the launcher, the headless driver and the demo
# service, and starts the launcher. When no service endpoint is configured (no endpoint
# variable, and no env file that the launcher would read names one), the launcher runs
# against the demo service on 127.0.0.1, which stops again when the launcher exits.
#
#   scripts/run.sh [--real] [-j N] [launcher arguments...]
#     --real   use the built-in endpoints (the community's own services) instead
#     -j N     build jobs (default: JOBS, else the number of processors)
#   BUILD_DIR  build folder (default: build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
real=0
jobs=${JOBS:-$(nproc)}
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --real) real=1 ;;
    -j) jobs=$2; shift ;;
    -j[0-9]*) jobs=${1#-j} ;;
    *) args+=("$1") ;;
  esac
  shift
done

bash "$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target launcher launcher-driver demo-service
launcher=$build/src/programs/launcher
demo=$build/demo/demo-service
# The demo service writes its env file beside the launcher and marks it.
demo_env=$(dirname "$launcher")/.env
marker='# Written by the Plovark demo service'

# True when a variable or an env file the launcher reads at start names a service endpoint.
endpoint_configured() {
  local names name pattern root dir i
  names=$("$demo" --endpoint-variables)
  for name in $names; do
    [ -n "$(printf '%s' "${!name-}" | tr -d '[:space:]')" ] && return 0
  done
  pattern="^[[:space:]]*(export[[:space:]]+)?($(echo $names | tr ' ' '|'))[[:space:]]*=[[:space:]]*[^[:space:]#]"
  local roots=("$PWD" "$(dirname "$launcher")")
  [ -n "${PLOVARK_CONFIG_DIR-}" ] && roots+=("$PLOVARK_CONFIG_DIR")
  for root in "${roots[@]}"; do
    dir=$root
    for i in 1 2 3 4 5; do
      if [ -f "$dir/.env" ] && ! head -n 1 "$dir/.env" | grep -q "^$marker" &&
        grep -Eq "$pattern" "$dir/.env"; then
        return 0
      fi
      [ "$dir" = / ] && break
      dir=$(dirname "$dir")
    done
  done
  return 1
}

# The process id of a running demo service whose env file lies beside the launcher.
running_demo() {
  local pid
  head -n 1 "$demo_env" 2>/dev/null | grep -q "^$marker" || return 1
  pid=$(head -n 1 "$demo_env" | sed -n 's/.*(pid \([0-9]*\)).*/\1/p')
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

if [ "$real" = 1 ] || endpoint_configured; then
  if head -n 1 "$demo_env" 2>/dev/null | grep -q "^$marker"; then
    if pid=$(running_demo); then
      echo "A demo service (pid $pid) points the launcher at itself; stop it first." >&2
      exit 1
    fi
    rm -f "$demo_env"  # left by a demo service that is gone
  fi
  exec "$launcher" "${args[@]}"
fi

info=$(mktemp -u "${TMPDIR:-/tmp}/plovark-demo.XXXXXX")
# The service prints one line: its address and the accounts to sign in with.
"$demo" --info-file "$info" &
demo_pid=$!
trap 'kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  [ -f "$info" ] && break
  kill -0 "$demo_pid" 2>/dev/null || { echo "The demo service did not start." >&2; exit 1; }
  sleep 0.1
done
[ -f "$info" ] || { echo "The demo service did not start within 30 s." >&2; exit 1; }
"$launcher" "${args[@]}"
