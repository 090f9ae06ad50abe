#!/usr/bin/env bash
# Measures Chronvale's start under a real X server with a system tray host:
#   - time from starting the program to its icon docked in the tray (warm start),
#   - time a second start takes to hand over to the running one and end,
#   - resident memory of the idle program with no window open,
#   - wake-ups of the idle program over 30 s (the scheduler ticks every 10 s).
# Needs Xvfb, trayer, xwininfo (x11-utils) and sqlite3.
# Usage: scripts/measure-startup.sh [build-folder]   (default: build)
set -euo pipefail

build=${1:-build}
exe=$(realpath "$build/src/chronvale")
display=":${MEASURE_DISPLAY:-77}"
runs=${MEASURE_RUNS:-5}
work=$(mktemp -d)
pids=()
cleanup() {
  # The program first, then the tray, then the X server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; sleep 0.2; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb trayer xwininfo sqlite3; do
  command -v "$tool" >/dev/null || { echo "measure-startup: $tool is missing (apt-get install xvfb trayer x11-utils sqlite3)"; exit 1; }
done

export DISPLAY=$display
export CHRONVALE_HOME=$work/home
export CHRONVALE_EVENT_LOG=$work/events.log
unset QT_QPA_PLATFORM

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
trayer --edge top --align right --widthtype pixel --width 160 --height 28 --SetDockType true >/dev/null 2>&1 & pids+=($!)
panel=""
for _ in $(seq 100); do
  panel=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}')
  [ -n "$panel" ] && break; sleep 0.05
done
[ -n "$panel" ] || { echo "measure-startup: trayer did not start"; exit 1; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
docked() { xwininfo -id "$panel" -tree 2>/dev/null | grep -q '("chronvale" "Chronvale")'; }
wait_undocked() { for _ in $(seq 200); do docked || return 0; sleep 0.02; done; }

# A first start makes the store; then no window opens at start-up, so the
# idle figures are those of the tray alone.
"$exe" & p=$!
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
# The figures are only worth something if the calendar really stays shut.
calendar_open() { xwininfo -root -tree | grep -q '"Events Calendar"'; }

echo "Start to tray icon docked (warm, $runs runs):"
for i in $(seq "$runs"); do
  t0=$(now_ms)
  "$exe" & p=$!
  until docked; do sleep 0.005; done
  t1=$(now_ms)
  echo "  run $i: $((t1 - t0)) ms"
  if [ "$i" -lt "$runs" ]; then kill -TERM "$p"; wait "$p" || true; wait_undocked; fi
done
pids+=("$p")

sleep 5
if calendar_open; then echo "measure-startup: the Events Calendar opened; the preference was not read"; exit 1; fi
rss=$(awk '/^VmRSS/ {print $2, $3}' "/proc/$p/status")
echo "Resident memory, idle, no window open: $rss"

# Per thread, so a short-lived worker thread cannot spoil the sum.
switches() {
  for s in /proc/"$p"/task/*/status; do
    awk -v t="$(basename "$(dirname "$s")")" '/^Name/ {n=$2} /^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {w=$2} END {print t, n, v+w}' "$s"
  done
}
switches > "$work/before"; sleep 30; switches > "$work/after"
echo "Wake-ups (context switches) per thread over 30 s idle; 3 scheduler ticks fall in it:"
join "$work/before" "$work/after" | awk '{printf "  %-16s %d\n", $2, $5 - $3; total += $5 - $3} END {printf "  %-16s %d\n", "total", total}'

# Last: the letter a second start hands over opens the calendar, which would
# spoil the idle figures above.
t0=$(now_ms)
"$exe"; code=$?
t1=$(now_ms)
echo "Second start handing over and ending: $((t1 - t0)) ms (exit code $code)"
