#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo platform service and the launcher against it
# (under xvfb-run when there is no display), and stops the service when the launcher ends.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
# The launcher needs no fuzzers.
TOVALIN_FUZZERS="${TOVALIN_FUZZERS:-0}"
source "$ROOT/scripts/setup.sh"

OUT="$BUILD_DIR/out"
DEMO="$BUILD_DIR/demo"

# A copy of the installed layout whose .env points at the demo service. The module is linked, not
# copied; the host finds data/ beside its own (real) path, so the host itself is copied.
rm -rf "$DEMO"
mkdir -p "$DEMO/data"
# Logins given by the demo service stay valid across its restarts, so a restarted launcher resumes.
TOKENS="$BUILD_DIR/demo-tokens"
cp "$OUT/tovalin_base" "$DEMO/tovalin_base"
ln -s "$OUT/data/app.so" "$DEMO/data/app.so"
cp -r "$OUT/data/assets" "$DEMO/data/assets"

SERVER_LOG="$DEMO/devserver.log"
# shellcheck disable=SC2086 # TOVALIN_DEMO_ARGS holds scenario switches, e.g. "--maintenance"
"$OUT/tovalin_devserver" --port 0 --token-file "$TOKENS" ${TOVALIN_DEMO_ARGS:-} >"$DEMO/devserver.out" 2>"$SERVER_LOG" &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
    [ "$(wc -l <"$DEMO/devserver.out")" -ge 2 ] && break
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
        echo "The demo platform service did not start:" >&2
        cat "$SERVER_LOG" >&2
        exit 1
    fi
    sleep 0.1
done
BASE_URL="$(sed -n 1p "$DEMO/devserver.out")"
LOGIN="$(sed -n 2p "$DEMO/devserver.out")"

{
    grep -v -E '^(API_BASE_URL|APP_ENVIRONMENT)=' "$OUT/data/assets/.env" || true
    echo "API_BASE_URL=$BASE_URL"
    echo "APP_ENVIRONMENT=local"
} >"$DEMO/data/assets/.env"

echo "Demo platform service: $BASE_URL (requests logged to $SERVER_LOG)"
echo "Demo login (ID, password): $LOGIN"

cd "$DEMO"
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$DEMO/tovalin_base" "$@" || status=$?
else
    "$DEMO/tovalin_base" "$@" || status=$?
fi
exit "$status"
