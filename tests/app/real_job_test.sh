#!/usr/bin/env bash
# Drives the real program in a real X window as a person would: pastes the backup folder,
# keeps the package the list preselects, types the output folder and the password, presses
# the start button, and compares the output tree with what the set must give.
# Usage: real_job_test.sh <program> <make_sample_set>
set -euo pipefail
program=$1
make_sample_set=$2
source "$(dirname "$0")/x_session.sh"

"$make_sample_set" "$work"
start_x
start_program "$program"
window=$(find_window)
xdotool windowfocus --sync "$window"
sleep 0.3

# The backup folder's edit has the focus at start; the tab order is: backup folder, its
# "...", output folder, its "...", start, package list, password, log.
# The backup folder is pasted in one piece: typed, each partial path would be checked.
printf '%s' "$work/set" | xclip -selection clipboard 2>/dev/null
xdotool key --clearmodifiers ctrl+v
xdotool key Tab Tab
xdotool type --delay 20 "$work/out"
xdotool key Tab Tab Tab Tab
xdotool type --delay 20 'backup password'
xdotool key shift+Tab shift+Tab space

for _ in $(seq 300); do
  diff -r "$work/expected" "$work/out" >/dev/null 2>&1 && break
  kill -0 "$app_pid" 2>/dev/null || { echo "program ended early"; cat "$work/program.log"; exit 1; }
  sleep 0.1
done
diff -r "$work/expected" "$work/out" || { echo "the output tree differs"; exit 1; }

sleep 0.5  # the final log line
[[ -n "${REAL_JOB_SCREENSHOT:-}" ]] && import -window "$window" "$REAL_JOB_SCREENSHOT"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then echo "Escape did not end the program"; exit 1; fi
app_pid=
echo "the output tree matches"
