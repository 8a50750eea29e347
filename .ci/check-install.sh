#!/usr/bin/env bash
# Checks a desktop install under PREFIX (made by `make install PREFIX=...`):
# every file in its place, the programs stripped, the user unit where
# systemd's user manager reads it with ExecStart naming the installed service,
# and the installed remote starting from anywhere with the installed
# resources (headless, its broadcasts to loopback).
#   check-install.sh PREFIX UNIT_DIR
set -euo pipefail
prefix=$1 unit_dir=$2
for f in bin/zimcontrol bin/zim-media-service lib/zim-media-service/zim-media-service-dbus.so \
         lib/zim-media-service/zim-media-service-skin lib/zim-media-service/zim-media-service-web.so share/zimcontrol/res/classic/skin.txt share/zimcontrol/res/web/index.html \
         share/applications/zimcontrol.desktop share/icons/hicolor/scalable/apps/zimcontrol.svg \
         share/icons/hicolor/{48x48,128x128,256x256}/apps/zimcontrol.png \
         share/man/man1/zimcontrol.1.gz share/man/man1/zim-media-service.1.gz "$unit_dir/zim-media-service.service"; do
  [ -f "$prefix/$f" ] || { echo "not installed under $prefix: $f" >&2; exit 1; }
done
if readelf -S "$prefix/bin/zimcontrol" | grep -q '\.symtab'; then echo "zimcontrol is not stripped" >&2; exit 1; fi
exec_start=$(grep '^ExecStart=' "$prefix/$unit_dir/zim-media-service.service")
[ "${exec_start%% *}" = "ExecStart=$prefix/bin/zim-media-service" ] ||
  { echo "user unit under $prefix: $exec_start" >&2; exit 1; }
# The installed service finds its D-Bus bridge from the prefix (no bus here:
# it says so and exits 1, instead of missing the bridge).
said=$(cd / && env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$prefix/bin/zim-media-service" --player mpris \
   --bind 127.0.0.9 2>&1 || true)
grep -q "no D-Bus session bus" <<<"$said" || { echo "the installed service misses its bridge: $said" >&2; exit 1; }
shot=$(mktemp -d)
(cd / && "$prefix/bin/zimcontrol" --headless --run-for 0.5 --home "$shot/home" --screenshot "$shot/shot.png" \
   --local-ip 127.0.0.1 --broadcast-redirect 127.0.0.9)
[ -s "$shot/shot.png" ] || { echo "the installed remote wrote no screenshot" >&2; exit 1; }
rm -rf "$shot"
echo "install under $prefix: complete"
