#!/usr/bin/env bash
# Checks for the Debian packages the build needs; installs the missing ones
# when run as root, otherwise prints the exact apt-get line and fails.
#   --tests (or ZIM_WITH_TESTS=1): also GoogleTest and Google Benchmark;
#   --skin: also rsvg-convert, to render the skin's images and the icon;
#   --package: also what `make package` needs besides the build.
set -euo pipefail
has() { local a; for a in "${args[@]}"; do [ "$a" = "$1" ] && return 0; done; return 1; }
args=("$@")
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libwayland-dev libpixman-1-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  fonts-wqy-microhei fonts-symbola  # the remote's fallback faces: CJK and Hangul; emoji and symbols
  libfribidi-dev  # right-to-left lines in visual order, Arabic letters joined
  libpng-dev libjpeg-dev libgif-dev libutfcpp-dev
  libsdbus-c++-dev libsystemd-dev dbus  # sdbus-c++'s pkg-config file requires libsystemd
  libmicrohttpd-dev  # the web remote's server (a module the service loads only with the web on)
  libsodium-dev  # pairing keys and sealed datagrams between our remote and our service
  help2man  # the man pages
)
if has --tests || [ "${ZIM_WITH_TESTS:-0}" = 1 ]; then
  packages+=(libgtest-dev libbenchmark-dev)
  packages+=(libcpp-httplib-dev)  # the web tests' HTTP client
  packages+=(iproute2)  # the network namespace tests
  packages+=(nftables vde2)  # lossy links in those namespaces
  packages+=(chromium nlohmann-json3-dev)  # the web remote in a browser
  packages+=(xvfb xdotool libx11-dev libxtst-dev sway grim wtype)  # the remote in real windows: X11 and a headless Wayland compositor
fi
if has --skin; then
  packages+=(librsvg2-bin)
fi
if has --package; then
  packages+=(dpkg-dev file)  # dpkg-shlibdeps; CPack finds the programs with file
fi
if [ "${ZIM_WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev libjpeg-turbo-progs)  # cjpeg: fuzz/make-seeds.py
fi
if [ "${ZIM_WITH_CI:-0}" = 1 ]; then
  packages+=(mmdebstrap git lintian bc)  # .ci/run: the clean-room roots, the clone, the package check
fi
if [ "${ZIM_WITH_FORMAT:-0}" = 1 ]; then
  packages+=(clang-format-14 clang-tidy-14)  # tools/check-format.sh, tools/check-tidy.sh
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
