# Sourced by the tests that drive the real program in a real X window (Xvfb).
# Provides: $work (a scratch folder), start_x, start_program <program>, find_window.
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_x() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

start_program() {
  "$1" >"$work/program.log" 2>&1 &
  app_pid=$!
}

# Prints the id of the dialog's window once it shows.
find_window() {
  local window=
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name 'Marlune' 2>/dev/null | head -n1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "program ended early" >&2; cat "$work/program.log" >&2; return 1; }
    sleep 0.1
  done
  [[ -n "$window" ]] || { echo "no window appeared" >&2; cat "$work/program.log" >&2; return 1; }
  echo "$window"
}
