#!/usr/bin/env bash
# The service's user unit, installed for two prefixes (into a scratch DESTDIR):
# it lands where systemd's user manager reads units, and its ExecStart names
# the program under that prefix.
#   user-unit-prefix.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
# prefix | where the unit must land | the program ExecStart must name
cases=(
  "/usr/local|/usr/local/lib/systemd/user|/usr/local/bin/zim-media-service"
  "/usr|/usr/lib/systemd/user|/usr/bin/zim-media-service"
  "/home/ann/.local/|/home/ann/.local/share/systemd/user|/home/ann/.local/bin/zim-media-service"
  "/opt/zim|/opt/zim/share/systemd/user|/opt/zim/bin/zim-media-service"
)
for c in "${cases[@]}"; do
  IFS='|' read -r prefix dir program <<<"$c"
  root="$scratch/root$RANDOM"
  mkdir -p "$root" "$scratch/work"
  DESTDIR="$root" "$cmake" -DCMAKE_INSTALL_PREFIX="$prefix" -DZIM_UNIT_BINDIR=bin \
    -DZIM_UNIT_TEMPLATE="$src/service/zim-media-service.service.in" -DZIM_UNIT_WORK="$scratch/work" \
    -P "$src/cmake/InstallUserUnit.cmake" >/dev/null
  unit="$root$dir/zim-media-service.service"
  if [ ! -f "$unit" ]; then
    echo "FAIL prefix $prefix: no unit at $dir; installed: $(cd "$root" && find . -type f)"
    status=1
    continue
  fi
  exec_line=$(grep '^ExecStart=' "$unit")
  if [ "${exec_line%% *}" != "ExecStart=$program" ]; then
    echo "FAIL prefix $prefix: $exec_line (want ExecStart=$program ...)"
    status=1
  fi
done
[ $status = 0 ] && echo "user unit: right folder and ExecStart for ${#cases[@]} prefixes"
exit $status
