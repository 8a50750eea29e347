#!/usr/bin/env bash
# Inside a fresh root without the build dependencies: installs the .deb the
# way a Debian user would (the one step that needs the network) and asks both
# installed programs for --version. Running them together, offline, is
# check-package-runs.sh's job.
#   check-package.sh DIR_WITH_THE_DEB
set -euo pipefail
cd "$1"
for p in cmake g++ libsdl2-dev libgtest-dev; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "the package root already has the build dependency $p" >&2
    exit 1
  fi
done
apt-get update -qq
apt-get install -y -qq ./zimcontrol_*.deb >/dev/null
zimcontrol --version
zim-media-service --version
