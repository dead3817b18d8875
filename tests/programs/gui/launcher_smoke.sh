#!/usr/bin/env bash
# Starts the launcher program itself inside the private display, waits until its window
# shows the front end, saves a screenshot and checks that it is still running.
#   launcher_smoke.sh <launcher> <screenshot.png>
set -euo pipefail
launcher=$1
shot=$2
mkdir -p "$(dirname "$shot")"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
XDG_DATA_HOME="$home" "$launcher" >"$home/out.log" 2>&1 &
pid=$!
shown=0
for _ in $(seq 1 60); do
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || break
  import -window root "$shot" 2>/dev/null || continue
  # The page is drawn once the screen is no longer plain black.
  if [ "$(convert "$shot" -format '%[fx:maxima.r+maxima.g+maxima.b>0.5]' info:)" = 1 ]; then
    sleep 1  # let the page finish its first paint
    import -window root "$shot"
    shown=1
    break
  fi
done
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the launcher ended early:"; cat "$home/out.log"; exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
if [ "$shown" != 1 ]; then
  echo "the window never showed the front end"; cat "$home/out.log"; exit 1
fi
echo "screenshot saved to $shot"
