#!/usr/bin/env bash
# Installs the Debian 12 packages the build and tests need (only those missing), then configures
# and builds into ./build, and the fuzzers (tests/fuzz, built by clang) into ./build-fuzz, whose
# fuzz tests the tests of ./build run. Sourced by run.sh (which needs no fuzzers:
# TOVALIN_FUZZERS=0 leaves them out) and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TOVALIN_BUILD_DIR:-$ROOT/build}"
FUZZ_BUILD_DIR="${TOVALIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n
    qcoro-qt6-dev nlohmann-json3-dev libarchive-dev qtkeychain-qt6-dev libsodium-dev
    libcpp-httplib-dev libxkbcommon-dev
    xvfb xauth fonts-noto-cjk fonts-material-design-icons-iconfont
    gnome-keyring dbus dbus-x11 libsecret-1-0 libsecret-1-dev
    g++-mingw-w64 desktop-file-utils
    # The proxy and shared-cache test runs a real caching proxy (openssl writes its password
    # file).
    squid openssl
    # The fuzzers: clang, libFuzzer and the sanitizers' run-time libraries, and the symbolizer
    # that names the lines of a crash.
    clang libclang-rt-14-dev llvm-14
)

source "$ROOT/scripts/install_packages.sh"
install_packages "${PACKAGES[@]}"

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${TOVALIN_BUILD_TYPE:-}" \
    -DTOVALIN_WERROR="${TOVALIN_WERROR:-ON}" -DTOVALIN_FUZZERS_DIR="$FUZZ_BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

# The fuzzers' own tree: clang, libFuzzer, the address and undefined-behaviour sanitizers.
if [ "${TOVALIN_FUZZERS:-1}" != 0 ]; then
    cmake -S "$ROOT" -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOVALIN_FUZZ=ON \
        -DTOVALIN_WERROR="${TOVALIN_WERROR:-ON}" >/dev/null
    cmake --build "$FUZZ_BUILD_DIR" --target tovalin_fuzzers --parallel "$(nproc)"
fi
