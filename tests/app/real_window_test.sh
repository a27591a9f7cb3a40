#!/usr/bin/env bash
# Starts the program in a real X window (Xvfb) and checks that its dialog appears with its
# title and icon, and that a screenshot of it is not blank.
# Usage: real_window_test.sh <program>
set -euo pipefail
program=$1
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

"$program" >"$work/program.log" 2>&1 &
app_pid=$!

title='Marlune备份文件解压工具 v1.3 - Tolvane软件 https://tolvane.example.org'
window=
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name 'Marlune' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "program ended early"; cat "$work/program.log"; exit 1; }
  sleep 0.1
done
[[ -n "$window" ]] || { echo "no window appeared"; cat "$work/program.log"; exit 1; }

name=$(xdotool getwindowname "$window")
[[ "$name" == "$title" ]] || { echo "title is '$name'"; exit 1; }
icon=$(xprop -id "$window" -len 8 _NET_WM_ICON | tr -d '\n\t')
grep -qE 'Icon \([0-9]+ x [0-9]+\)|= [0-9]+, [0-9]+' <<<"$icon" || { echo "no icon: $icon"; exit 1; }

sleep 0.5  # let it paint
import -window "$window" "$work/shot.png"
colours=$(identify -format '%k' "$work/shot.png")
size=$(identify -format '%wx%h' "$work/shot.png")
echo "window $window: $size, $colours colours"
((colours > 8)) || { echo "the screenshot is blank"; exit 1; }
