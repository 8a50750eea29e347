#!/usr/bin/env bash
# Builds the skin-loader fuzz target with clang and runs it for SECONDS on a
# copy of the seed corpus. Exits non-zero when the fuzzer finds a crash, a
# leak, undefined behaviour or a timeout.
#   usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="$1"
seconds="$2"
case "$build" in /*) ;; *) build="$src/$build" ;; esac

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DZIM_FUZZ=ON -DZIM_SANITIZE=ON -DZIM_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target skin_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here"/corpus/skin/* "$work/corpus/"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
"$build/skin_fuzz" "$work/corpus" -dict="$here/skin.dict" -max_total_time="$seconds" \
  -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" || status=$?
if [ "$status" -ne 0 ] || ls "$work/artifacts"/* >/dev/null 2>&1; then
  mkdir -p "$build/fuzz-findings"
  cp "$work/artifacts"/* "$build/fuzz-findings/" 2>/dev/null || true
  echo "skin_fuzz: finding (status $status), inputs kept in $build/fuzz-findings" >&2
  exit 1
fi
echo "skin_fuzz: ${seconds} s clean"
