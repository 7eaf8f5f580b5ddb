#!/usr/bin/env bash
# The Windows cross build: installs the Debian 12 packages it needs (only those missing), unpacks
# the prebuilt SDK (Qt and the libraries, for x86_64-w64-mingw32) into a cache folder outside the
# checkout, configures build-windows with the `windows-mingw` preset and builds. Sourced by
# scripts/windows/test.sh; needs the Linux build (./scripts/setup.sh) for the demo service.
#
# The SDK archive is looked for in $TOVALIN_WINDOWS_SDK_SOURCE, then ../shared/windows-sdk beside
# the checkout. scripts/windows/build_sdk.sh makes it anew from Debian's sources (about an hour).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WINDOWS_BUILD_DIR="$ROOT/build-windows"

source "$ROOT/scripts/windows/sdk_source.sh"

PACKAGES=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools cmake ninja-build
    pkg-config qt6-base-dev-tools qt6-translations-l10n fonts-material-design-icons-iconfont
    wine wine64 msitools wixl xvfb xauth xdotool curl util-linux
)
source "$ROOT/scripts/install_packages.sh"
install_packages "${PACKAGES[@]}"

SDK_SOURCE="$(windows_sdk_source)" || {
    echo "The Windows SDK (tovalin-windows-sdk.tar.xz) was not found: set TOVALIN_WINDOWS_SDK_SOURCE" >&2
    return 1 2>/dev/null || exit 1
}
# One folder per archive: a new SDK never mixes with an old one.
sdk_id="$(sha256sum "$SDK_SOURCE/tovalin-windows-sdk.tar.xz" | cut -c1-16)"
export TOVALIN_WINDOWS_SDK="${XDG_CACHE_HOME:-$HOME/.cache}/tovalin/windows-sdk-$sdk_id"
# unpack.sh writes the folder's path into the SDK's text files, so it unpacks in place; the stamp
# tells a complete unpacking from one that was cut short.
if [ ! -f "$TOVALIN_WINDOWS_SDK/.unpacked" ]; then
    rm -rf "$TOVALIN_WINDOWS_SDK"
    "$SDK_SOURCE/unpack.sh" "$TOVALIN_WINDOWS_SDK" >/dev/null
    touch "$TOVALIN_WINDOWS_SDK/.unpacked"
fi

cd "$ROOT"
# The smoke run's screenshots are taken by the Linux build's tool.
cmake --build "$ROOT/build" --target tovalin_screenshot >/dev/null
cmake --preset windows-mingw -DTOVALIN_SERVICE_PROGRAM="$ROOT/build/out/tovalin_devserver" \
    -DTOVALIN_SCREENSHOT_TOOL="$ROOT/build/tools/screenshot/tovalin_screenshot" >/dev/null
cmake --build --preset windows-mingw --parallel "$(nproc)"
