#!/usr/bin/env bash
# Builds the Windows program (scripts/windows/setup.sh) and runs its tests under Wine on an X
# server of their own: the tests of the program, the tests against the Linux demo service, the
# MSI and the smoke run of the installed program. Arguments go to CTest (e.g. -R msi). Needs the
# Linux build (./test.sh or ./scripts/setup.sh) first.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
if [ ! -x "$ROOT/build/out/tovalin_devserver" ]; then
    echo "The Linux build (build/out/tovalin_devserver) is needed first: ./scripts/setup.sh" >&2
    exit 1
fi
source "$ROOT/scripts/windows/setup.sh"
# Wine programs share one server per prefix: the tests take turns.
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --test-dir "$WINDOWS_BUILD_DIR" --output-on-failure "$@"
