#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client against the simulated fleet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
exec "${KV_BUILD_DIR:-build}/bin/Orvik" "$@"
