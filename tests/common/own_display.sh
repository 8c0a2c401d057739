#!/usr/bin/env bash
# Runs a test on an X server of its own. Tests running beside it on one shared server take the
# keyboard focus from its windows (there is no window manager), and a popup that loses the focus
# closes, so a shared server makes window tests fail at random.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null; }
server=$XVFB_PID
trap 'kill "$server" 2>/dev/null' EXIT
trap 'exit 143' TERM INT
if read -r -t 30 -u "${XVFB[0]}" number && [ -n "$number" ]; then
    export DISPLAY=":$number"
fi
"$@"
