#!/usr/bin/env bash
# Start-up benchmark: process start to first frame of the login screen and of "/" with a stored
# login, against a minimal Qt Widgets window, medians of N runs (default 10), under Xvfb when there
# is no display. The launcher reads its settings key from a credential store, as on a desktop: a
# private D-Bus session with a throwaway unlocked keyring. Builds an optimised tree in
# build-bench/ (TOVALIN_BENCH_BUILD_DIR to change it).
#
#   bench/startup.sh [--runs N]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVALIN_BENCH_BUILD_DIR:-$ROOT/build-bench}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALIN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target tovalin_startup_bench

run=("$BUILD/bench/tovalin_startup_bench" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
export TOVALIN_BENCH_PRIVATE_SESSION=1
exec sh "$ROOT/tests/support/with_keyring.sh" "${run[@]}"
