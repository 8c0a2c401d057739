#!/usr/bin/env bash
# Starts or stops the JACK server of the JACK device tests: a dummy backend (no sound card)
# under a server name of this build's own, so that builds on one machine do not meet.
#   jackd_fixture.sh start <server name> <state folder>
#   jackd_fixture.sh stop  <server name> <state folder>
set -euo pipefail

action="$1"
server="$2"
state="$3"
pidfile="$state/jackd.pid"
mkdir -p "$state"

case "$action" in
    start)
        if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
            kill "$(cat "$pidfile")" || true
            sleep 1
        fi
        JACK_NO_AUDIO_RESERVATION=1 setsid jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 \
            >"$state/jackd.log" 2>&1 </dev/null &
        echo $! >"$pidfile"
        if ! jack_wait -s "$server" -w -t 10 >/dev/null; then
            echo "jackd did not start:" >&2
            cat "$state/jackd.log" >&2
            exit 1
        fi
        ;;
    stop)
        if [ -f "$pidfile" ]; then
            pid="$(cat "$pidfile")"
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 50); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -9 "$pid" 2>/dev/null || true
            rm -f "$pidfile"
        fi
        ;;
    *)
        echo "usage: $0 start|stop <server name> <state folder>" >&2
        exit 2
        ;;
esac
