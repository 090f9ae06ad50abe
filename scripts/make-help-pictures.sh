#!/usr/bin/env bash
# Takes the help file's pictures of Chronvale's windows again, from the real
# windows drawn offscreen with a little example data, into data/help/pictures.
# Run it after changing a window. Usage: scripts/make-help-pictures.sh [build-folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target make-help-pictures
QT_QPA_PLATFORM=offscreen "$build/tests/help/make-help-pictures" "$root/data/help/pictures"
