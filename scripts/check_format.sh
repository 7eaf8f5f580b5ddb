#!/usr/bin/env bash
# Fails when a C++ source of the tree differs from what clang-format (.clang-format at the root)
# makes of it. Installs Debian's clang-format when it is missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

if ! command -v clang-format >/dev/null 2>&1; then
    echo "Installing: clang-format"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang-format
fi

git ls-files -z '*.cpp' '*.h' '*.cpp.in' | xargs -0 clang-format --dry-run -Werror
echo "Formatting: clean"
