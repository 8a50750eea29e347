#!/usr/bin/env bash
# The include rules between the layers, and (given a build folder) that the
# static libraries form no cycle and that the util tests built there link no
# display, font or D-Bus library (read from the link line CMake wrote, so it
# holds in a sanitizer build, where nothing is dropped as unneeded). Exits
# non-zero on a violation.
#   platform/ never includes the framework or the application;
#   the framework and the remote include only the platform's public headers
#   (not platform/device/, platform/launcher/ or any internal/ folder) and, in
#   angle brackets, only the C++ standard library: no SDL, FreeType, pixman,
#   codec or POSIX header;
#   each framework folder includes only the folders listed below it;
#   the service (a program of its own) includes nothing of the framework, the
#   remote or the platform, but for its skin reader (web/skin/), which uses
#   the framework's skin loader and the platform's public headers only and
#   nothing of the service; each service folder includes only the folders
#   listed below it; sdbus-c++ only in bus/, libmicrohttpd only in web/server/
#   (the web server module; web/ itself only knows its interface), dlopen only
#   in the one module loader (base/).
# Usage: tools/check-layers.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
fail() { echo "layers: $*"; status=1; }

framework="core util graphics net sensor screen app"
# protocol/ is the media vocabulary both programs share: it includes nothing of ours.
declare -A allowed=(
  [protocol]=""
  [core]=""
  [util]="core"
  [graphics]="core util"
  [net]="core"
  [sensor]="core net"
  [screen]="core util graphics net"
  [app]="core util graphics"
  [remote]="protocol core util graphics net sensor screen app"
)

sources() { find "$@" -name '*.h' -o -name '*.cpp' 2>/dev/null; }

# platform/: nothing from above
while IFS= read -r hit; do
  fail "platform includes the framework: $hit"
done < <(sources platform | xargs grep -nE '#include "(protocol|core|util|graphics|net|sensor|screen|app|remote)/' 2>/dev/null)

for dir in protocol $framework remote; do
  [ -d "$dir" ] || continue
  files=$(sources "$dir")
  [ -n "$files" ] || continue
  # Platform internals and the device machinery.
  while IFS= read -r hit; do
    fail "$dir includes a platform internal: $hit"
  done < <(grep -nE '#include "platform/([a-z]+/)*internal/|#include "platform/(device|launcher)/' $files)
  # Angle brackets: C++ standard headers only (no ".h", no folder).
  while IFS= read -r hit; do
    fail "$dir includes a system or third-party header: $hit"
  done < <(grep -nE '#include <[^>]*[./][^>]*>' $files)
  # Quoted includes of other framework folders: only those allowed.
  while IFS= read -r hit; do
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$hit")
    [ "$target" = "$dir" ] || [ "$target" = platform ] && continue
    case " ${allowed[$dir]} " in
      *" $target "*) ;;
      *) fail "$dir may not include $target/: $hit" ;;
    esac
  done < <(grep -nE '#include "[a-z]+/' $files)
done

# The service's folders, bottom up ("top" is service/ itself; main.cpp, the
# program, may include every folder).
declare -A service_allowed=(
  [log]=""
  [base]="log"
  [players]="log base"
  [limits]="log base"
  [approval]="log base"
  [pairing]="log base"
  [bridge]="log base players approval"
  [bus]="log base players approval bridge"
  [top]="log base players limits approval bridge pairing"
  [web]="log base players limits approval bridge pairing top"
  [web/server]="log base limits top web"
)
# The folder a service file or quoted include names: base, ..., web/skin, top.
service_folder() {
  local rest=${1#service/}
  case "$rest" in
  web/skin/*) echo web/skin ;;
  web/server/*) echo web/server ;;
  */*) echo "${rest%%/*}" ;;
  *) echo top ;;
  esac
}
if [ -d service ]; then
  while IFS= read -r file; do
    from=$(service_folder "$file")
    [ "$file" = service/main.cpp ] && continue
    if [ "$from" = web/skin ]; then
      while IFS= read -r hit; do
        fail "the skin reader includes the service: $file:$hit"
      done < <(grep -nE '#include "service/' "$file")
      while IFS= read -r hit; do
        fail "the skin reader includes a platform internal: $file:$hit"
      done < <(grep -nE '#include "platform/([a-z]+/)*internal/|#include "platform/(device|launcher)/' "$file")
      continue
    fi
    if [ -z "${service_allowed[$from]+set}" ]; then
      fail "$file: service/$from/ has no layer rule (add it to tools/check-layers.sh)"
      continue
    fi
    # The platform's key area (libsodium only) is the one both ends share, so
    # they compute the same key schedule and frames.
    while IFS= read -r hit; do
      fail "the service includes the framework or the platform: $file:$hit"
    done < <(grep -nE '#include "(platform|core|util|graphics|net|sensor|screen|app|remote)/' "$file" |
      grep -vE '#include "platform/security/[A-Za-z]+\.h"')
    while IFS= read -r hit; do
      target=$(service_folder "$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$hit")")
      [ "$target" = "$from" ] && continue
      case " ${service_allowed[$from]} " in
        *" $target "*) ;;
        *) fail "service/$from may not include service/$target: $file:$hit" ;;
      esac
    done < <(grep -nE '#include "service/' "$file")
    for lib in "sdbus-c++/:bus" "microhttpd.h:web/server" "httplib.h:web/server" "dlfcn.h:base"; do
      header=${lib%%:*} homes=${lib##*:}
      case " $homes " in *" $from "*) continue ;; esac
      home=${homes// / or service/}
      while IFS= read -r hit; do
        fail "only service/$home may include <$header>: $file:$hit"
      done < <(grep -nF "#include <$header" "$file")
    done
  done < <(sources service)
fi

# Library cycles, from CMake's own dependency graph (configured afresh in a
# scratch folder, so the build folder is left as it was).
if [ $# -ge 1 ]; then
  scratch=$(mktemp -d)
  if cmake -S . -B "$scratch/build" --graphviz="$scratch/deps.dot" -DZIM_BENCH=OFF >/dev/null 2>&1; then
    pairs=$(sed -nE 's|.*// (zim_[a-z_]+) -> (zim_[a-z_]+)$|\1 \2|p' "$scratch/deps.dot" | sort -u)
    if ! out=$(tsort <<<"$pairs" 2>&1 >/dev/null) || [ -n "$out" ]; then
      fail "library cycle: $out"
    fi
  else
    fail "cannot configure a scratch build to read the library graph"
  fi
  rm -rf "$scratch"
fi

# The file tests sit below the display, the fonts and the bus: their program
# must not link those libraries. Read from the link command the build holds
# (Makefiles: link.txt; Ninja: its commands), not from ldd, which a linker's
# --as-needed would fool.
link_line() {
  local build=$1 target=$2
  if [ -f "$build/CMakeFiles/$target.dir/link.txt" ]; then
    cat "$build/CMakeFiles/$target.dir/link.txt"
  elif [ -f "$build/build.ninja" ] && command -v ninja >/dev/null; then
    ninja -C "$build" -t commands "$target" | tail -n 1
  fi
}
if [ $# -ge 1 ] && [ -f "$1/CMakeCache.txt" ] && grep -q '^ZIM_HAVE_GTEST:INTERNAL=\(1\|TRUE\|ON\)$' "$1/CMakeCache.txt"; then
  line=$(link_line "$1" test_util)
  if [ -z "$line" ]; then
    fail "no link command for test_util in $1 (configure with the tests first)"
  elif libs=$(grep -oiE '(lib|-l)(SDL2|freetype|fontconfig|pixman|png|jpeg|gif|sdbus-c\+\+|systemd)[^ ]*|zim_(platform_graphics|graphics|testsupport_frames|testsupport_bus|service_bus)[^ ]*' <<<"$line" | sort -u) && [ -n "$libs" ]; then
    fail "test_util links display, font or bus libraries: $(echo $libs)"
  fi
fi

[ $status -eq 0 ] && echo "layers: include rules hold (framework and service), no library cycle"
exit $status
