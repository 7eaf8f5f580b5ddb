#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest (offscreen). The exit code
# is CTest's.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ROOT/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"
