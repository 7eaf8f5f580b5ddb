#!/usr/bin/env bash
# Start-up benchmark: process start to first frame of the login screen and of "/" with a stored
# login, against a minimal Qt Widgets window, medians of N runs (default 10), under Xvfb when there
# is no display. Builds an optimised tree in build-bench/ (TOVALIN_BENCH_BUILD_DIR to change it).
#
#   bench/startup.sh [--runs N]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVALIN_BENCH_BUILD_DIR:-$ROOT/build-bench}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALIN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target tovalin_startup_bench

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD/bench/tovalin_startup_bench" "$@"
fi
exec "$BUILD/bench/tovalin_startup_bench" "$@"
