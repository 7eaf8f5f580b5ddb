# windows_sdk_source: prints the folder that holds the prebuilt Windows SDK archive
# (tovalin-windows-sdk.tar.xz and its unpack.sh), or fails when there is none. Looked for in
# $TOVALIN_WINDOWS_SDK_SOURCE, then ../shared/windows-sdk beside the checkout, then the shared
# folder of these machines. Sourced by .ci/run and scripts/windows/setup.sh.
windows_sdk_source() {
    local checkout candidate
    checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
    for candidate in "${TOVALIN_WINDOWS_SDK_SOURCE:-}" "$checkout/../shared/windows-sdk" \
        /work/shared/windows-sdk; do
        if [ -n "$candidate" ] && [ -f "$candidate/tovalin-windows-sdk.tar.xz" ]; then
            (cd "$candidate" && pwd)
            return 0
        fi
    done
    return 1
}
