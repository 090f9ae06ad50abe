#!/usr/bin/env bash
# What the tray-only instance costs while it sits idle. Starts the built
# program under its own Xvfb, openbox and trayer with a fresh CHRONVALE_HOME
# (a first start makes the store, then "Open Calendar" is set to No so the
# tray icon is all that shows), times the start to the icon docked, waits
# IDLE_WAIT seconds (20) and prints:
#   - Rss and Pss (and their parts) from /proc/PID/smaps_rollup,
#   - whether Qt Multimedia, Qt PrintSupport and libical are mapped (/proc/PID/maps),
#     and the Rss and Pss of their mappings and of the program's own file (/proc/PID/smaps),
#   - every Qt library mapped and the largest mappings, for context.
# Needs Xvfb, openbox, trayer, xwininfo (x11-utils) and sqlite3.
# Usage: benchmarks/idle-cost.sh [build-folder]   (default: build)
set -euo pipefail

build=${1:-build}
exe=$(realpath "$build/src/chronvale")
display=":${IDLE_DISPLAY:-78}"
wait_s=${IDLE_WAIT:-20}
work=$(mktemp -d)
pids=()
# Qt warns on every start without it.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/run}
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
. "$(dirname "$0")/../scripts/tray-desktop.sh"
trap tray_cleanup EXIT

tray_need Xvfb openbox trayer xwininfo sqlite3
tray_desktop_start openbox --sm-disable
tray_prepare_home

tray_start_timed
p=$tray_pid
pids+=("$p")
echo "Start to tray icon docked (warm): $tray_ms ms"

sleep "$wait_s"
if calendar_open; then echo "idle-cost: the Events Calendar opened; the figures would not be the tray's alone"; exit 1; fi
kill -0 "$p" 2>/dev/null || { echo "idle-cost: the program ended while idle"; exit 1; }

echo "Memory after $wait_s s idle, tray icon only (/proc/$p/smaps_rollup):"
awk '/^(Rss|Pss|Pss_Anon|Pss_File|Pss_Shmem|Shared_Clean|Private_Clean|Private_Dirty|Anonymous|Swap):/ {printf "  %-14s %8d kB\n", $1, $2}' "/proc/$p/smaps_rollup"

libs=$(awk '$6 ~ /\// {print $6}' "/proc/$p/maps" | sort -u)
echo "Libraries mapped:"
for want in "Qt Multimedia:libQt6Multimedia" "Qt PrintSupport:libQt6PrintSupport" "libical:libical"; do
  name=${want%%:*}; pattern=${want#*:}
  found=$(grep -E "/$pattern[^/]*\.so" <<<"$libs" | xargs -r -n1 basename | paste -sd' ' -)
  printf "  %-16s %s\n" "$name" "${found:-not mapped}"
done
echo "  Qt libraries:    $(grep -E '/libQt6[^/]*\.so' <<<"$libs" | xargs -r -n1 basename | sed 's/\.so.*//' | sort -u | paste -sd' ' -)"
echo "  Qt plugins:      $(grep -c '/plugins/' <<<"$libs" || true)"
echo "  Shared objects:  $(grep -c '\.so' <<<"$libs" || true)"
echo "Rss / Pss by file:"
awk -v exe="$exe" '
  /^[0-9a-f]+-[0-9a-f]+ / { file = $6; next }
  /^Rss:/ { rss[file] += $2 } /^Pss:/ { pss[file] += $2 }
  END {
    n = split("libQt6Multimedia libQt6PrintSupport libical", want, " ")
    for (f in rss) {
      label = ""
      if (f == exe) label = "chronvale"
      for (i = 1; i <= n; i++) if (f ~ ("/" want[i] "[^/]*[.]so")) label = want[i]
      if (label != "") { r[label] += rss[f]; q[label] += pss[f] }
    }
    split("chronvale libQt6Multimedia libQt6PrintSupport libical", order, " ")
    for (i = 1; i <= 4; i++) printf "  %-24s %6d kB / %6d kB\n", order[i], r[order[i]], q[order[i]]
    for (f in rss) printf "%d %d %s\n", rss[f], pss[f], f > "/dev/stderr"
  }' "/proc/$p/smaps" 2> "$work/byfile"
echo "Largest mappings by Rss:"
sort -rn "$work/byfile" | head -8 | awk '{n = $3; sub(".*/", "", n); if (n == "") n = "[anonymous]"; printf "  %-24s %6d kB / %6d kB\n", n, $1, $2}'
