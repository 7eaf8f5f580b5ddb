#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SEEDS SECONDS ARTIFACTS [libFuzzer option]...
# Runs FUZZER for SECONDS over a copy of the seed corpus in SEEDS, so the corpus in the repository
# is never written to. Every seed is run first; an input that crashes the fuzzer, or trips a
# sanitizer, is kept in ARTIFACTS (named after the fuzzer) and fails the run. The fuzzer's
# temporary files go to a folder of the run, removed at its end.
set -euo pipefail
if [ $# -lt 4 ]; then
    echo "usage: $0 FUZZER SEEDS SECONDS ARTIFACTS [libFuzzer option]..." >&2
    exit 2
fi
fuzzer="$1" seeds="$2" seconds="$3" artifacts="$4"
shift 4
if [ ! -x "$fuzzer" ]; then
    echo "There is no fuzzer at $fuzzer: build the fuzzers' tree first (scripts/setup.sh)." >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tovalin-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/tmp" "$artifacts"
cp -R "$seeds/." "$work/corpus/"

symbolizer="$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)"
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export TMPDIR="$work/tmp"

status=0
"$fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$(basename "$fuzzer")-" "$@" "$work/corpus" || status=$?
if [ "$status" -ne 0 ]; then
    echo "The fuzzer failed ($status); the input that did it is in $artifacts." >&2
    echo "Replay it with: $fuzzer $artifacts/<file>" >&2
fi
exit "$status"
