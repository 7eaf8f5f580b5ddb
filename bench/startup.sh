#!/usr/bin/env bash
# Start-up benchmark: process start to first frame of the login screen and of "/" with a stored
# login, against a minimal Qt Widgets window, medians of N runs (default 10), under Xvfb when there
# is no display. Two configurations, one after the other:
#  1. no session bus: the settings key comes from the key file (as on a headless machine);
#  2. a private D-Bus session with a throwaway unlocked keyring: the key comes from the Secret
#     Service, as on a Linux desktop.
# Builds an optimised tree in build-bench/ (TOVALIN_BENCH_BUILD_DIR to change it).
#
#   bench/startup.sh [--runs N] [--trace] [--variant NAME=VALUE]
# --trace: the median time of each start-up step; --variant: also the login screen started with
# NAME=VALUE in its environment (see bench/startup_bench.cpp).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVALIN_BENCH_BUILD_DIR:-$ROOT/build-bench}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALIN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build "$BUILD" --target tovalin_startup_bench || exit 1

run=("$BUILD/bench/tovalin_startup_bench" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi

status=0
echo "== no session bus"
env -u DBUS_SESSION_BUS_ADDRESS "${run[@]}" || status=$?
echo
echo "== private session bus with a keyring"
TOVALIN_BENCH_PRIVATE_SESSION=1 sh "$ROOT/tests/support/with_keyring.sh" "${run[@]}" || status=$?
exit "$status"
