#!/usr/bin/env bash
# `make run`: starts the stand-in media service on a loopback address and the
# remote against it. The remote's broadcasts go to the service through the
# device profile's broadcast redirect, so nothing leaves this machine.
# Without a display the remote runs headless for a few seconds and writes a
# PNG of the connected remote.
set -euo pipefail
BUILD=${1:-build}
shift || true
SERVICE_IP=127.0.0.2
HOME_DIR="$BUILD/demo-home"
mkdir -p "$HOME_DIR"

"$BUILD/zim-media-service" --player simulated --bind "$SERVICE_IP" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
sleep 0.2

args=(--res res --home "$HOME_DIR" --local-ip 127.0.0.1 --broadcast-redirect "$SERVICE_IP")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  args+=(--headless --run-for 4 --screenshot "$BUILD/zimcontrol-demo.png")
fi
"$BUILD/zimcontrol" "${args[@]}" "$@"
