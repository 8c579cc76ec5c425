#!/usr/bin/env bash
# Configures and builds one build tree: build.sh BUILD_DIR [cmake options...]
# KELBASE_TARGET, when set, builds only that target; KELBASE_JOBS caps parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "${KELBASE_JOBS:-$(nproc)}" ${KELBASE_TARGET:+--target "$KELBASE_TARGET"}
