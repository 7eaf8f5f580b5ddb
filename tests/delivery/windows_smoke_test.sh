#!/bin/bash
# The whole Windows program as a facility's PC runs it, under Wine: the installed layout
# (`cmake --install`) is started against the demo service (tests/service's fixture, serving the
# Windows demo game), and driven by mouse and keyboard on the X server CTest runs under: the
# language is chosen, staff log in, download and install a game, queue it and press GO; the game
# must receive exactly "path=" and "tkn=<the login's token>". The game does not end by itself: the
# overlay's stop, pressed from the keyboard, must end it and the helper it started. Screenshots of
# each screen are kept in WORK (home.png is the home screen, stop.png the overlay's stop).
#   windows_smoke_test.sh WINE WINESERVER WORK BUILD_DIR SERVICE_DIR SCREENSHOT_TOOL
set -uo pipefail
wine=$1 wineserver=$2 work=$3 build_dir=$4 service_dir=$5 screenshot=$6

fail() {
    echo "FAILED: $*" >&2
    shot failure
    WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
    exit 1
}
shot() { "$screenshot" "$work/$1.png" 2>/dev/null || true; }
# wait_for SECONDS DESCRIPTION COMMAND...: until COMMAND succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local until=$((SECONDS + seconds))
    until "$@" 2>/dev/null; do
        [ "$SECONDS" -ge "$until" ] && fail "no $what within $seconds s"
        sleep 0.5
    done
}
# Clicks at a point of the launcher's window (its own logical pixels, 1280 x 720).
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1 || fail "cannot click at $1,$2"
    sleep 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (CTest runs these tests under xvfb-run)"
rm -rf "$work"
mkdir -p "$work/cwd"
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

echo "== the installed layout, pointed at the demo service"
cmake --install "$build_dir" --prefix "$work/layout" >"$work/install.log" ||
    fail "cmake --install failed (see $work/install.log)"
url=$(cat "$service_dir/url")
read -r email password <"$service_dir/login"
sed -i "s#^API_BASE_URL=.*#API_BASE_URL=$url#; s#^APP_ENVIRONMENT=.*#APP_ENVIRONMENT=local#" \
    "$work/layout/data/assets/.env"
"$wine" wineboot -i >/dev/null 2>&1

echo "== starting the launcher"
# The demo game waits (with a helper process beside it) until it is stopped.
(cd "$work/cwd" && TOVALIN_DEMO_GAME_SECONDS=600 exec "$wine" "$work/layout/tovalin_base.exe" \
    >"$work/launcher.out" 2>"$work/launcher.err") &
find_window() { window=$(xdotool search --name '^Tovalin BASE$' | head -n 1) && [ -n "$window" ]; }
wait_for 120 "launcher window" find_window
sleep 3
shot language

echo "== English, then the login"
click 446 336    # "English" in the language list shown at the first start
xdotool key Escape
sleep 1
click 590 324    # the ID field
xdotool type --delay 20 "$email"
xdotool key Tab
xdotool type --delay 20 "$password"
shot login
xdotool key Return
logged_in() { grep -q "GET /v1/games" "$service_dir/log"; }
wait_for 60 "catalogue request after the login" logged_in
sleep 5
xdotool key Escape # the important notices open after the first load
sleep 2
shot home

echo "== download and install Balloon Pop"
# %LOCALAPPDATA%\Tovalin\tovalin_base\cache, made once the home screen fetched its pictures.
games=$(find "$WINEPREFIX/drive_c/users" -maxdepth 7 -type d \
    -path '*/AppData/Local/Tovalin/tovalin_base/cache' | head -n 1)
[ -n "$games" ] || fail "no per-user cache folder under %LOCALAPPDATA%"
click 357 301    # the download button of the second tile
installed() { [ -f "$games/2-game/Balloon Pop.exe" ]; }
wait_for 120 "installed Balloon Pop in $games" installed
sleep 2
shot installed

echo "== queue it and GO"
click 357 347    # the tile queues an installed game
shot queued
click 1119 685   # GO
ran() { [ -f "$games/2-game/arguments.txt" ]; }
wait_for 60 "run of Balloon Pop (arguments.txt)" ran
sleep 2
shot ran

arguments=$(cat "$games/2-game/arguments.txt")
token=${arguments#path=$'\n'tkn=}
[ "$arguments" = "path="$'\n'"tkn=$token" ] && [ -n "$token" ] ||
    fail "the game received other arguments: $(printf %q "$arguments")"
# The token is the login's: the service accepts it.
status=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "$url/v1/users/me")
[ "$status" = 200 ] || fail "the game's token is not a valid login (GET /v1/users/me: $status)"

echo "== the game does not end: stop it from the overlay"
game_processes() { pgrep -fc 'Balloon Pop\.exe' || true; }
with_helper() { [ "$(game_processes)" -ge 2 ]; }
wait_for 30 "the game and its helper running" with_helper
# The stop is offered 10 s after the game started, and takes the keyboard.
sleep 12
shot stop
xdotool key space
stopped() { [ "$(game_processes)" -eq 0 ]; }
wait_for 20 "the game and its helper ended by the stop" stopped
sleep 2
shot stopped

"$wineserver" -k 2>/dev/null
echo "== passed: logged in, installed, queued, ran and stopped Balloon Pop; screenshots in $work"
