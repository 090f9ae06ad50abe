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
. "$(dirname "$0")/tray-desktop.sh"
trap tray_cleanup EXIT

tray_need Xvfb trayer xwininfo sqlite3
tray_desktop_start
tray_prepare_home

echo "Start to tray icon docked (warm, $runs runs):"
for i in $(seq "$runs"); do
  tray_start_timed
  p=$tray_pid
  echo "  run $i: $tray_ms ms"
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
