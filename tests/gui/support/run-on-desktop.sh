#!/usr/bin/env bash
# Runs a widget test program on a desktop of its own: a private X server
# (Xvfb) with a window manager (openbox), on the xcb platform, so that the
# test sees what a user's desktop does with the program's windows (map
# states, minimizing, restoring). Ends with 77, which ctest counts as
# skipped, only where that desktop cannot be had: scripts/install-deps.sh
# installs both.
#   run-on-desktop.sh PROGRAM [ARGUMENTS...]
set -u
for tool in Xvfb openbox xwininfo xprop; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
server=
manager=
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2> /dev/null
  [ -n "$server" ] && kill "$server" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "skipped: Xvfb did not start"; cat "$work/xvfb.log"
  exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"

# The window manager is up once it has claimed the screen.
HOME="$work" openbox --sm-disable > "$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; then
  echo "openbox did not start"; cat "$work/openbox.log"
  exit 1
fi

QT_QPA_PLATFORM=xcb "$@"
