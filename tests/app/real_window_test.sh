#!/usr/bin/env bash
# Starts the program in a real X window (Xvfb) and checks that its dialog appears with its
# title and icon, and that a screenshot of it is not blank.
# Usage: real_window_test.sh <program>
set -euo pipefail
program=$1
source "$(dirname "$0")/x_session.sh"
start_x
start_program "$program"

title='Marlune备份文件解压工具 v1.3 - Tolvane软件 https://tolvane.example.org'
window=$(find_window)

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
