#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the simulated fleet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
program="${KV_BUILD_DIR:-build}/bin/Orvik"
# Without a display (a bare server, CI) the client runs on a virtual one.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
