#!/usr/bin/env bash
# Calendar sync speed beside vdirsyncer, against the same Radicale calendar.
# Starts its own Radicale on 127.0.0.1 (temporary storage, a plain htpasswd
# user), fills one calendar with SYNC_EVENTS events (10000) written straight
# into Radicale's storage folder, reads them once through the server so its
# item cache is warm for everyone, then times SYNC_RUNS times (5) each:
#   a) chronvale --sync, first round into an empty store,
#   b) chronvale --sync with nothing changed,
#   c) vdirsyncer sync, first sync into an empty filesystem storage
#      (vdirsyncer discover runs before it and is timed on its own),
#   d) vdirsyncer sync with nothing changed,
# the runs of the two programs taking turns so that a busy machine slows both
# alike. The password is kept by a gnome-keyring on a private session bus.
# Prints mean, standard deviation, minimum and maximum in ms, and the load.
# Needs Radicale, vdirsyncer, dbus-daemon, gnome-keyring-daemon and curl.
# With 10000 events it takes about 20 minutes, most of it vdirsyncer's.
# Usage: benchmarks/sync-vs-vdirsyncer.sh [build-folder]   (default: build)
set -euo pipefail

build=${1:-build}
exe=$(realpath "$build/src/chronvale")
events=${SYNC_EVENTS:-10000}
runs=${SYNC_RUNS:-5}
py=/usr/bin/python3 # the distribution's, with Radicale and vdirsyncer
vdirsyncer=/usr/bin/vdirsyncer
user=bench
password=bench-password
work=$(mktemp -d)
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do while kill -0 "$p" 2>/dev/null; do sleep 0.05; done; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "sync-vs-vdirsyncer: $*" >&2; exit 1; }
for tool in "$py" "$vdirsyncer" dbus-daemon dbus-send gnome-keyring-daemon curl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x "$exe" ] || fail "no program at $exe; build it first"
# A copy: a build that links the program again meanwhile changes no run.
cp "$exe" "$work/chronvale" && exe=$work/chronvale
"$py" -c 'import radicale' 2>/dev/null || fail "Radicale is missing (scripts/install-deps.sh installs it)"

now_ns() { date +%s%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# --- Radicale -----------------------------------------------------------
port=$("$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '%s:%s\n' "$user" "$password" >"$work/users"
cat >"$work/radicale.conf" <<EOF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $work/users
htpasswd_encryption = plain
delay = 0
[rights]
type = owner_only
[storage]
filesystem_folder = $work/collections
[web]
type = none
[logging]
level = warning
EOF
"$py" -m radicale --config "$work/radicale.conf" >"$work/radicale.log" 2>&1 &
pids+=($!)
base="http://127.0.0.1:$port"
dav() { curl -s -o /dev/null -w '%{http_code}' -u "$user:$password" "$@"; }
for _ in $(seq 200); do
  [ "$(dav -X OPTIONS "$base/")" = 200 ] && break
  kill -0 "${pids[0]}" 2>/dev/null || fail "Radicale stopped: $(cat "$work/radicale.log")"
  sleep 0.1
done
calendar="$base/$user/bench/"
status=$(dav -X MKCALENDAR -H 'Content-Type: application/xml' "$calendar" --data-binary \
  '<?xml version="1.0"?><C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop>
   <D:displayname>Bench</D:displayname><C:supported-calendar-component-set><C:comp name="VEVENT"/>
   </C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>')
[ "$status" = 201 ] || fail "MKCALENDAR answered $status"

# Four events a day from 2024-01-01, each a plain single event with a place
# and an alarm, as another client would write them.
"$py" - "$work/collections/collection-root/$user/bench" "$events" <<'EOF'
import datetime, os, sys
folder, count = sys.argv[1], int(sys.argv[2])
times = [(9, 0), (11, 30), (14, 0), (16, 45)]
start = datetime.date(2024, 1, 1)
for i in range(count):
    day = start + datetime.timedelta(days=i // len(times))
    h, m = times[i % len(times)]
    at = datetime.datetime(day.year, day.month, day.day, h, m)
    uid = "bench-%05d@example.org" % i
    lines = [
        "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Bench filler//EN",
        "BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20240101T000000Z",
        "DTSTART:" + at.strftime("%Y%m%dT%H%M%S"),
        "DTEND:" + (at + datetime.timedelta(hours=1)).strftime("%Y%m%dT%H%M%S"),
        "SUMMARY:Meeting %d about item %d" % (i, i * 7 % 1000),
        "LOCATION:Room %d" % (i % 40),
        "DESCRIPTION:Notes for meeting %d\\, kept short." % i,
        "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Reminder", "TRIGGER:-P1D", "END:VALARM",
        "END:VEVENT", "END:VCALENDAR", ""]
    with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
        f.write("\r\n".join(lines))
EOF
# Radicale parses each object once and keeps it in its cache (minutes for
# 10000): done here, so that neither program pays for it.
warm_start=$(now_ns)
dav -X REPORT -H 'Depth: 0' -H 'Content-Type: application/xml' "$calendar" --data-binary \
  '<?xml version="1.0"?><D:sync-collection xmlns:D="DAV:"><D:sync-token/><D:sync-level>1</D:sync-level>
   <D:prop><D:getetag/></D:prop></D:sync-collection>' >/dev/null
echo "Radicale on port $port, $events events written and read once ($(( ($(now_ns) - warm_start) / 1000000 )) ms)"

# --- private session bus and keyring --------------------------------------
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
pids+=("$(cat "$work/bus.pid")")
bus=$(head -n1 "$work/bus.address")
for sub in home data config cache runtime; do mkdir -p -m 700 "$work/keyring/$sub"; done
printf 'bench-keyring' | env -u DISPLAY -u WAYLAND_DISPLAY -u GNOME_KEYRING_CONTROL -u SSH_AUTH_SOCK \
  HOME="$work/keyring/home" XDG_DATA_HOME="$work/keyring/data" XDG_CONFIG_HOME="$work/keyring/config" \
  XDG_CACHE_HOME="$work/keyring/cache" XDG_RUNTIME_DIR="$work/keyring/runtime" DBUS_SESSION_BUS_ADDRESS="$bus" \
  gnome-keyring-daemon --foreground --components=secrets --unlock >"$work/keyring.log" 2>&1 &
pids+=($!)
secrets() { dbus-send --bus="$bus" --reply-timeout=5000 --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "$@"; }
for try in $(seq 200); do
  dbus-send --bus="$bus" --reply-timeout=2000 --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  [ "$try" = 200 ] && fail "gnome-keyring-daemon did not come onto the bus: $(cat "$work/keyring.log")"
  sleep 0.05
done
if secrets org.freedesktop.Secret.Service.ReadAlias string:default | grep -q 'object path "/"$'; then
  secrets org.freedesktop.Secret.Service.SetAlias string:default \
    objpath:/org/freedesktop/secrets/collection/login >/dev/null
fi

# The program finds the keyring on this bus, and no desktop's wallet.
export DBUS_SESSION_BUS_ADDRESS=$bus QT_QPA_PLATFORM=offscreen
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# --- Chronvale: one account in a home copied for every first round --------
template=$work/chronvale-template
printf '%s\n' "$password" | CHRONVALE_HOME=$template "$exe" --add-account "$base/" --user "$user" \
  --calendar Bench >"$work/add.log" 2>&1 || fail "chronvale --add-account failed: $(cat "$work/add.log")"
home=$work/chronvale-home
chronvale_sync() {
  CHRONVALE_HOME=$home "$exe" --sync >"$work/chronvale.log" 2>&1 || fail "chronvale --sync failed: $(cat "$work/chronvale.log")"
}

# --- vdirsyncer: a caldav storage paired with a filesystem storage -------
export VDIRSYNCER_CONFIG=$work/vdirsyncer.conf
cat >"$VDIRSYNCER_CONFIG" <<EOF
[general]
status_path = "$work/vdirsyncer-status/"

[pair bench]
a = "bench_local"
b = "bench_remote"
collections = null

[storage bench_local]
type = "filesystem"
path = "$work/vdirsyncer-local/"
fileext = ".ics"

[storage bench_remote]
type = "caldav"
url = "$calendar"
username = "$user"
password = "$password"
EOF
vdirsyncer_run() {
  "$vdirsyncer" "$@" >"$work/vdirsyncer.log" 2>&1 || fail "vdirsyncer $* failed: $(cat "$work/vdirsyncer.log")"
}

# --- the runs ------------------------------------------------------------
declare -A times=()
record() { times[$1]+="$2 "; }
timed() { # name command...
  local start end
  start=$(now_ns)
  "${@:2}"
  end=$(now_ns)
  record "$1" "$(( (end - start) / 1000 ))" # microseconds
  printf '  %-20s %8d ms\n' "$1" "$(( (end - start) / 1000000 ))"
}

load_before=$(load)
for run in $(seq "$runs"); do
  echo "first syncs, run $run of $runs:"
  rm -rf "$home" && cp -a "$template" "$home"
  timed chronvale_first chronvale_sync
  grep -q "Received $events new" "$work/chronvale.log" || fail "chronvale's first round: $(cat "$work/chronvale.log")"

  rm -rf "$work/vdirsyncer-status" "$work/vdirsyncer-local" && mkdir -p "$work/vdirsyncer-local"
  timed vdirsyncer_discover vdirsyncer_run discover bench
  timed vdirsyncer_first vdirsyncer_run sync bench
  got=$(find "$work/vdirsyncer-local" -name '*.ics' | wc -l)
  [ "$got" = "$events" ] || fail "vdirsyncer's first sync left $got objects, not $events"
done
for run in $(seq "$runs"); do
  echo "nothing changed, run $run of $runs:"
  timed chronvale_same chronvale_sync
  grep -q "Nothing to sync" "$work/chronvale.log" || fail "chronvale's round with nothing changed: $(cat "$work/chronvale.log")"
  timed vdirsyncer_same vdirsyncer_run sync bench
done
load_after=$(load)

echo
echo "$events events, $runs runs each; $(nproc) CPUs, load average $load_before before, $load_after after"
printf '%-44s %10s %10s %10s %10s\n' "ms" mean stddev min max
row() { # label name
  # shellcheck disable=SC2086
  printf '%s\n' ${times[$2]} | awk -v label="$1" '
    { v = $1 / 1000; s += v; ss += v * v; if (NR == 1 || v < lo) lo = v; if (NR == 1 || v > hi) hi = v }
    END { m = s / NR; sd = NR > 1 ? sqrt((ss - NR * m * m) / (NR - 1)) : 0; if (sd != sd) sd = 0
          printf "%-44s %10.0f %10.0f %10.0f %10.0f\n", label, m, sd, lo, hi }'
}
row "a) chronvale --sync, first round" chronvale_first
row "b) chronvale --sync, nothing changed" chronvale_same
row "c) vdirsyncer sync, first sync" vdirsyncer_first
row "   vdirsyncer discover (before each c)" vdirsyncer_discover
row "d) vdirsyncer sync, nothing changed" vdirsyncer_same
