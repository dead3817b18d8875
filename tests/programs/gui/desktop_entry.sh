#!/usr/bin/env bash
# Installs the build into a temporary prefix, starts the installed launcher in the private
# display, and checks that a desktop can match its window to the installed entry: the
# entry is named after the window's class, names it again as StartupWMClass, starts the
# installed program, and names an icon installed in every size.
#   desktop_entry.sh <build dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
home=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$prefix" "$home"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
shopt -s nullglob
entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} = 1 ] || fail "expected one desktop entry, found: ${entries[*]}"
entry=${entries[0]}
id=$(basename "$entry" .desktop)
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value StartupWMClass)" = "$id" ] || fail "StartupWMClass is '$(value StartupWMClass)', not $id"
[ "$(value Icon)" = "$id" ] || fail "Icon is '$(value Icon)', not $id"
program=$prefix/bin/$(value Exec | cut -d' ' -f1)
[ -x "$program" ] || fail "Exec names $program, which is not installed"
for size in 32 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${size}x${size}" ] ||
    fail "no ${size}x${size} PNG icon at $icon"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi

XDG_DATA_HOME="$home" "$program" >"$home/out.log" 2>&1 &
pid=$!
title=$(value Name)
class=
for _ in $(seq 1 60); do
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { cat "$home/out.log"; fail "the installed launcher ended early"; }
  window=$(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$title\".*/\1/p" | head -n 1)
  [ -n "$window" ] || continue
  class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
  [ -n "$class" ] && break
done
[ "$class" = "\"$id\", \"$id\"" ] || fail "the window \"$title\" has the class [$class], not $id"
echo "the window's class and the desktop entry are both $id"
