#!/usr/bin/env bash
# Installs the Debian 12 packages the build and tests need (only those missing), then configures
# and builds into ./build. Sourced by run.sh and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TOVALIN_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n
    qcoro-qt6-dev nlohmann-json3-dev libarchive-dev qtkeychain-qt6-dev libsodium-dev
    libcpp-httplib-dev libxkbcommon-dev
    xvfb xauth fonts-noto-cjk fonts-material-design-icons-iconfont
    gnome-keyring dbus dbus-x11 libsecret-1-0 libsecret-1-dev
    g++-mingw-w64 desktop-file-utils
)

source "$ROOT/scripts/install_packages.sh"
install_packages "${PACKAGES[@]}"

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${TOVALIN_BUILD_TYPE:-}" \
    -DTOVALIN_WERROR="${TOVALIN_WERROR:-ON}" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
