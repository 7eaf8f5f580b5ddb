#!/usr/bin/env bash
# Home screen benchmark (bench/home_bench.cpp): the whole program against the demo service (its
# own process). 1,000 games: CPU and memory of an idle minute beside a minimal Qt window's;
# 10,000 games: frames of a scroll from top to bottom beside a plain list's, memory before and
# after; filter changes to the repainted grid; paints per clock tick; with the criteria dialog of
# 100 moves (two icons each) open, what a clock tick repaints. Runs under Xvfb when there is no
# display (QT_QPA_PLATFORM=offscreen works too). Takes about three minutes.
# Builds an optimised tree in build-bench/ (TOVALIN_BENCH_BUILD_DIR to change it).
#
#   bench/home.sh [--idle-seconds N] [--pause-ms N] [--rounds N] [--size WxH]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVALIN_BENCH_BUILD_DIR:-$ROOT/build-bench}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALIN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target tovalin_home_bench

run=("$BUILD/bench/tovalin_home_bench" "$@")
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
exec "${run[@]}"
