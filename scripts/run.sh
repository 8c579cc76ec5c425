#!/usr/bin/env bash
# Installs what is missing, builds Kelbase and starts it (arguments go to the program).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELBASE_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DKELBASE_TESTS=OFF -DKELBASE_BENCH=OFF -DKELBASE_FUZZ=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting Kelbase in a virtual X server (xvfb-run)" >&2
  exec xvfb-run -a "$build/bin/Kelbase" "$@"
fi
exec "$build/bin/Kelbase" "$@"
