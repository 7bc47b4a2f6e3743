#!/usr/bin/env bash
# Installs what is missing, builds the client, gives a new user the simulated recorders, and
# starts the client against them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Only what running needs: the client, the device library, the program folder and the demo tool.
bash scripts/build.sh Orvik QKVosAdapter kv_program_folder kv_demofleet
build="${KV_BUILD_DIR:-build}"
program="$build/bin/Orvik"

# A new user (no database yet, or one without devices) gets the recorders of kvfleet.json
# registered and placed in one group; anyone else's devices are left alone. KV_DEMO_FLEET=0
# starts with an empty client instead. The client still asks a new user for the super user
# first, as it always does.
if [ "${KV_DEMO_FLEET:-1}" != 0 ]; then
    "$build/tools/kv_demofleet" "$program"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$program" "$@"
fi

# Without a display (a bare server, CI) the client runs on a virtual one. It runs in a session
# of its own so that Ctrl+C reaches only this script, which then asks the client to end in
# order (the client still needs its display for that) before the display goes.
number=99
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
    number=$((number + 1))
done
# A bare server's session may have no runtime folder; give the client the one Qt would pick.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="/tmp/runtime-$(id -un)"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
setsid xvfb-run -n "$number" -s "-screen 0 1280x800x24" "$program" "$@" &
runner=$!
stop_client() { pkill -TERM -P "$runner" -x "$(basename "$program")" || true; }
trap stop_client INT TERM
echo "No display: the client runs on the virtual X display :$number (xvfb-run)."
echo "Stop it with Ctrl+C here, or from another terminal with: kill $$"
set +e
wait "$runner"
status=$?
# A trapped signal ends the first wait early; the second one waits for the client's end.
if kill -0 "$runner" 2>/dev/null; then
    wait "$runner"
    status=$?
fi
exit "$status"
