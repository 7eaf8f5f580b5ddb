#!/usr/bin/env bash
# Catalogue state benchmark (bench/catalogue_bench.cpp): the derived views, a filter change and a
# clock tick's publication over 10,000 games with 5,000 installed. Builds an optimised tree in
# build-bench/ (TOVALIN_BENCH_BUILD_DIR to change it).
#
#   bench/catalogue.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVALIN_BENCH_BUILD_DIR:-$ROOT/build-bench}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVALIN_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target tovalin_catalogue_bench
exec "$BUILD/bench/tovalin_catalogue_bench" "$@"
