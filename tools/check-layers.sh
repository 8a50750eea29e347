#!/usr/bin/env bash
# The include rules between the layers, and (given a build folder) that the
# static libraries form no cycle and that the util tests built there link no
# display or font library. Exits non-zero on a violation.
#   platform/ never includes the framework or the application;
#   the framework and the remote include only the platform's public headers
#   (not platform/device/, platform/launcher/ or any internal/ folder) and, in
#   angle brackets, only the C++ standard library: no SDL, FreeType, pixman,
#   codec or POSIX header;
#   each framework folder includes only the folders listed below it.
# Usage: tools/check-layers.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
fail() { echo "layers: $*"; status=1; }

framework="core util graphics net sensor screen app"
declare -A allowed=(
  [core]=""
  [util]="core"
  [graphics]="core util"
  [net]="core"
  [sensor]="core net"
  [screen]="core util graphics net"
  [app]="core util graphics"
  [remote]="core util graphics net sensor screen app"
)

sources() { find "$@" -name '*.h' -o -name '*.cpp' 2>/dev/null; }

# platform/: nothing from above
while IFS= read -r hit; do
  fail "platform includes the framework: $hit"
done < <(sources platform | xargs grep -nE '#include "(core|util|graphics|net|sensor|screen|app|remote)/' 2>/dev/null)

for dir in $framework remote; do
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

# The file tests sit below the display and the fonts: their program must not
# pull in those libraries (checked once it has been built).
if [ $# -ge 1 ] && [ -x "$1/test_util" ] && command -v ldd >/dev/null; then
  if libs=$(ldd "$1/test_util" | grep -oiE 'lib(SDL2|freetype|fontconfig|pixman)[^ ]*' | sort -u) && [ -n "$libs" ]; then
    fail "test_util links display or font libraries: $(echo $libs)"
  fi
fi

[ $status -eq 0 ] && echo "layers: include rules hold, no library cycle"
exit $status
