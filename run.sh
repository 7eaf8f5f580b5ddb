#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher (under xvfb-run when there is no
# display).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ROOT/scripts/setup.sh"
LAUNCHER="$BUILD_DIR/out/tovalin_base"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$LAUNCHER" "$@"
fi
exec "$LAUNCHER" "$@"
