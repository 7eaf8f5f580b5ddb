#!/bin/sh
# Starts or stops the demo platform service as a program of its own for the tests in this folder
# (a CTest fixture): they reach it on loopback as a launcher on another system would, which is how
# the Windows build's tests, run under Wine, reach the Linux service.
#   service_fixture.sh start FOLDER SERVICE [SWITCH...]   writes FOLDER/url and FOLDER/login
#   service_fixture.sh stop FOLDER
set -eu
command=$1 folder=$2
shift 2
case $command in
start)
    service=$1
    shift
    [ -f "$folder/pid" ] && kill "$(cat "$folder/pid")" 2>/dev/null || true
    rm -rf "$folder"
    mkdir -p "$folder"
    # Made before the service starts, so the wait below never reads a file not there yet.
    : >"$folder/out"
    # Its own session: CTest waits for the fixture's output to close, not for the service.
    setsid "$service" --port 0 "$@" >"$folder/out" 2>"$folder/log" </dev/null &
    echo $! >"$folder/pid"
    tries=0
    while [ "$(sed -n '$=' "$folder/out")" != 2 ]; do
        if ! kill -0 "$(cat "$folder/pid")" 2>/dev/null; then
            echo "the demo service did not start:" >&2
            cat "$folder/log" >&2
            exit 1
        fi
        tries=$((tries + 1))
        [ "$tries" -gt 300 ] && { echo "the demo service gave no address in 30 s" >&2; exit 1; }
        sleep 0.1
    done
    sed -n 1p "$folder/out" >"$folder/url"
    sed -n 2p "$folder/out" >"$folder/login"
    echo "demo service at $(cat "$folder/url")"
    ;;
stop)
    if [ -f "$folder/pid" ]; then
        kill "$(cat "$folder/pid")" 2>/dev/null || true
        rm -f "$folder/pid"
    fi
    ;;
*)
    echo "usage: service_fixture.sh start FOLDER SERVICE [SWITCH...] | stop FOLDER" >&2
    exit 2
    ;;
esac
