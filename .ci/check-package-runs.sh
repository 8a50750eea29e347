#!/usr/bin/env bash
# The installed programs together (run without a network of their own but
# loopback): the remote, headless, finds the installed service, opens a
# session and writes its PNG.
set -euo pipefail
work=$(mktemp -d)
# The installed service finds its D-Bus bridge (no bus here: it says so).
said=$(cd / && env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent zim-media-service --player mpris --bind 127.0.0.9 2>&1 ||
  true)
grep -q "no D-Bus session bus" <<<"$said" || { echo "the installed service misses its bridge: $said" >&2; exit 1; }
zim-media-service --player simulated --bind 127.0.0.2 --log 2>"$work/service.log" &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
sleep 0.3
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY zimcontrol --headless --run-for 3 --home "$work/home" \
   --screenshot "$work/shot.png" --local-ip 127.0.0.1 --broadcast-redirect 127.0.0.2)
[ -s "$work/shot.png" ] || { echo "the installed remote wrote no PNG" >&2; exit 1; }
grep -q 'connect;media;' "$work/service.log" ||
  { echo "no session between the installed programs; service log:" >&2; cat "$work/service.log" >&2; exit 1; }
echo "installed remote and service: session opened, $(stat -c %s "$work/shot.png") byte PNG"
