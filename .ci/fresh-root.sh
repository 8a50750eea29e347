#!/usr/bin/env bash
# Throwaway Debian 12 roots for CI: a minimal system made from Debian's
# packages (nothing cached between runs), and commands run inside one the way
# they would run on a fresh machine.
#   fresh-root.sh make DIR [PACKAGE,...]   a minimal root (apt and Essential,
#                                          plus the packages given)
#   fresh-root.sh run DIR CMD...           CMD inside DIR as root, in the
#                                          machine's network (apt reaches Debian)
#   fresh-root.sh run-offline DIR CMD...   CMD inside DIR in a network namespace
#                                          with only a loopback, so nothing it
#                                          binds or sends meets the machine's
# Inside: /proc, a sysfs of its own, the machine's /dev, a tmpfs /run, and
# the root bound onto itself first, so that `ip netns` (which wants / to be a
# mount point) works and the namespace tests really run. The mounts live in a
# mount namespace of their own and vanish with the command. CI, JOBS and the
# ZIM_* switches are passed in; nothing else of the caller's environment is.
set -euo pipefail
MIRROR=${ZIM_DEBIAN_MIRROR:-http://deb.debian.org/debian}
SECURITY=${ZIM_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}

make_root() {
  local dir=$1 include=${2:-}
  mmdebstrap --quiet --variant=apt ${include:+--include="$include"} bookworm "$dir" \
    "deb $MIRROR bookworm main" "deb $MIRROR bookworm-updates main" \
    "deb $SECURITY bookworm-security main"
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

run_in() {
  local net=$1 dir
  dir=$(realpath "$2")
  shift 2
  # The project's own switches (ZIM_*, such as ZIM_REQUIRE_BROWSER) go in too.
  local zim_vars
  zim_vars=$(env | grep -E '^ZIM_[A-Z0-9_]+=[A-Za-z0-9_.,/:-]*$' | tr '\n' ' ' || true)
  export zim_vars
  local unshare=(unshare --mount --propagation private)
  [ "$net" = offline ] && unshare+=(--net)
  "${unshare[@]}" bash -euc '
    dir=$1 net=$2; shift 2
    mount --bind "$dir" "$dir"
    mount -t proc proc "$dir/proc"
    mount -t sysfs sysfs "$dir/sys"
    mount --rbind /dev "$dir/dev"
    mount -t tmpfs -o mode=755 tmpfs "$dir/run"
    if [ "$net" = offline ]; then ip link set lo up; fi
    exec chroot "$dir" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      CI="${CI:-}" JOBS="${JOBS:-}" DEBIAN_FRONTEND=noninteractive $zim_vars "$@"
  ' fresh-root "$dir" "$net" "$@"
}

case "${1:-}" in
make) make_root "$2" "${3:-}" ;;
run) shift; run_in online "$@" ;;
run-offline) shift; run_in offline "$@" ;;
*) echo "usage: $0 make DIR [PACKAGES] | run DIR CMD... | run-offline DIR CMD..." >&2; exit 2 ;;
esac
