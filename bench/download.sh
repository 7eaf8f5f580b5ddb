#!/usr/bin/env bash
# Package download benchmark (bench/download_bench.cpp): FileDownload against curl on a ~1 GB
# package of the demo service (run as its own process), interleaved rounds (default 5), median
# throughputs, their ratio, the peak memory growth of ours and the load average. Needs about
# 1 GB free in the work folder (TMPDIR by default) and curl:
#   sudo apt-get install --no-install-recommends curl
# Builds an optimised tree in build-bench/ (TOVALIN_BENCH_BUILD_DIR to change it).
#
#   bench/download.sh [--rounds N] [--size BYTES] [--folder DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVALIN_BENCH_BUILD_DIR:-$ROOT/build-bench}"

if ! command -v curl >/dev/null; then
    echo "curl is missing: sudo apt-get install --no-install-recommends curl" >&2
    exit 2
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALIN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target tovalin_download_bench
exec "$BUILD/bench/tovalin_download_bench" "$@"
