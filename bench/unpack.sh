#!/usr/bin/env bash
# Unpacking benchmark (bench/unpack_bench.cpp): PackageUnpacker against bsdtar on a ~1 GB ZIP of
# about 2,000 files, interleaved rounds (default 5), medians, throughput ratio and the event
# loop's worst lateness. Needs about 3 GB free in the work folder (TMPDIR by default) and bsdtar:
#   sudo apt-get install --no-install-recommends libarchive-tools
# Builds an optimised tree in build-bench/ (TOVALIN_BENCH_BUILD_DIR to change it).
#
#   bench/unpack.sh [--rounds N] [--folder DIR] [--archive FILE]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVALIN_BENCH_BUILD_DIR:-$ROOT/build-bench}"

if ! command -v bsdtar >/dev/null; then
    echo "bsdtar is missing: sudo apt-get install --no-install-recommends libarchive-tools" >&2
    exit 2
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALIN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target tovalin_unpack_bench
exec "$BUILD/bench/tovalin_unpack_bench" "$@"
