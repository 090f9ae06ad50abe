# Shared by scripts/measure-startup.sh and benchmarks/idle-cost.sh (sourced,
# not run): a private X server with a tray host, and Chronvale's home made
# ready so that a start shows the tray icon alone.
#
# The sourcing script sets exe (the program), work (a temporary folder it
# removes) and display (":N"), and keeps a pids array; tray_cleanup ends
# those processes in reverse order.

tray_cleanup() {
  # The program first, then the tray, then the X server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; sleep 0.2; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

tray_need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
  done
}

# Xvfb, then the given window manager command (if any), then trayer; sets
# DISPLAY, CHRONVALE_HOME, CHRONVALE_EVENT_LOG and panel (the tray's window).
tray_desktop_start() {
  export DISPLAY=$display
  export CHRONVALE_HOME=$work/home
  export CHRONVALE_EVENT_LOG=$work/events.log
  unset QT_QPA_PLATFORM

  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
  for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
  if [ $# -gt 0 ]; then "$@" >/dev/null 2>&1 & pids+=($!); fi
  trayer --edge top --align right --widthtype pixel --width 160 --height 28 --SetDockType true >/dev/null 2>&1 & pids+=($!)
  panel=""
  for _ in $(seq 100); do
    panel=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}')
    [ -n "$panel" ] && break; sleep 0.05
  done
  [ -n "$panel" ] || { echo "$(basename "$0"): trayer did not start"; exit 1; }
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
docked() { xwininfo -id "$panel" -tree 2>/dev/null | grep -q '("chronvale" "Chronvale")'; }
wait_undocked() { for _ in $(seq 200); do docked || return 0; sleep 0.02; done; }
# Figures of the tray alone are only worth something if the calendar really stays shut.
calendar_open() { xwininfo -root -tree | grep -q '"Events Calendar"'; }

# A first start makes the store; then "Open Calendar" is set to No, so no
# window opens at start-up and what follows is the tray alone.
tray_prepare_home() {
  "$exe" & local p=$!
  for _ in $(seq 200); do grep -q "^$p .* ready$" "$CHRONVALE_EVENT_LOG" 2>/dev/null && break; sleep 0.05; done
  kill -TERM "$p"; wait "$p" || true
  wait_undocked
  # Key paths are stored without their leading "\" (as the program writes them).
  sqlite3 "$CHRONVALE_HOME/settings.db" <<'SQL'
INSERT OR IGNORE INTO keys(fold, parent, name) VALUES
  ('software', '', 'Software'),
  ('software\keldmark', 'software', 'Keldmark'),
  ('software\keldmark\chronvale', 'software\keldmark', 'Chronvale'),
  ('software\keldmark\chronvale\preferences', 'software\keldmark\chronvale', 'Preferences');
INSERT INTO vals(key, fold, name, text)
  VALUES ('software\keldmark\chronvale\preferences', 'open calendar', 'Open Calendar', 'No')
  ON CONFLICT(key, fold) DO UPDATE SET text = excluded.text;
SQL
}

# Starts the program and waits for its icon in the tray; sets tray_pid and
# tray_ms (milliseconds from the start to the icon docked).
tray_start_timed() {
  local t0 t1
  t0=$(now_ms)
  "$exe" & tray_pid=$!
  until docked; do sleep 0.005; done
  t1=$(now_ms)
  tray_ms=$((t1 - t0))
}
