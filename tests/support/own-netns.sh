#!/bin/sh
# Runs a test program in a network namespace of its own (root with unshare
# and ip), so two test runs on one machine never share a port such as 6633.
# Otherwise it runs the program as it is and says why; in CI (CI=true) that
# is a failure, since the namespace is what CI must prove works.
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
    unshare -n true 2>/dev/null; then
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
case "${CI:-}" in
'' | 0 | false) ;;
*)
    echo "own-netns: not root or no unshare/ip: no network namespace, and CI needs one" >&2
    exit 1
    ;;
esac
echo "own-netns: not root or no unshare/ip: running in the machine's network namespace" >&2
exec "$@"
