#!/usr/bin/env bash
# Checks the tree's naming conventions (.clang-tidy: naming only) over every
# source the build compiles, in parallel, with the build's compile commands.
# Exits non-zero and prints each name that breaks them.
#   tools/check-tidy.sh [BUILD_DIR]   default: build; JOBS=N runs N at once (default: all cores)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy-14 is not installed (tools/deps.sh with ZIM_WITH_FORMAT=1)" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json (configure the build first)" >&2
  exit 1
fi
root=$(pwd)
# The tree's own sources that the build compiles (not generated ones), each once.
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
  grep "^$root/" | grep -v "^$root/build" | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no sources in $build/compile_commands.json" >&2
  exit 1
fi
jobs=${JOBS:-$(nproc)}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 8 "$tidy" -p "$build" --quiet 2>/dev/null >"$out"
# A header shows up once for every source that includes it.
problems=$(grep -E '^/.*: (warning|error): ' "$out" | sed "s|^$root/||" | sort -u)
if [ -n "$problems" ]; then
  echo "tidy: names that break the conventions (.clang-tidy):"
  printf '%s\n' "$problems"
  exit 1
fi
echo "tidy: ${#files[@]} sources checked"
