#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan) and runs each named target
# for SECONDS, one after the other, on its seed corpus (fuzz/corpus/NAME) and
# dictionary (fuzz/NAME.dict). The corpus grows in BUILD_DIR/fuzz-corpus/NAME,
# so a later run goes on from there. Exits non-zero when a target finds a
# crash, a leak, undefined behaviour, a broken assertion, an oversized
# allocation or a timeout; the input is kept in BUILD_DIR/fuzz-findings.
#   usage: fuzz/run.sh BUILD_DIR SECONDS NAME...   (NAME: all, or one of names_all)
#   FUZZ_JOBS=N runs N fuzzing processes per target at once (default 1).
set -euo pipefail
names_all=(skin report discovery port png jpeg gif bmp web service_datagram phones_file settings_file notification_text pairing)
if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD_DIR SECONDS NAME... (all: ${names_all[*]})" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="$1"
seconds="$2"
shift 2
names=("$@")
[ "${names[0]}" = all ] && names=("${names_all[@]}")
case "$build" in /*) ;; *) build="$src/$build" ;; esac

binary() {  # the executable of a short name
  case "$1" in png|jpeg|gif|bmp) echo "image_$1_fuzz" ;; *) echo "$1_fuzz" ;; esac
}
targets=()
for n in "${names[@]}"; do
  [ -d "$here/corpus/$n" ] || { echo "unknown fuzz target: $n" >&2; exit 2; }
  targets+=("$(binary "$n")")
done

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DZIM_FUZZ=ON -DZIM_SANITIZE=ON -DZIM_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
jobs="${FUZZ_JOBS:-1}"
failed=0
for n in "${names[@]}"; do
  corpus="$build/fuzz-corpus/$n"
  artifacts="$(mktemp -d)"
  mkdir -p "$corpus"
  cp -n "$here/corpus/$n"/* "$corpus/" 2>/dev/null || true
  limits=(-max_len=4096 -rss_limit_mb=2048)
  case "$n" in
    port) limits=(-max_len=16384 -rss_limit_mb=2048) ;;
    # No decode may take much more than its largest bitmap (16 Mpx, 64 MB).
    png|jpeg|gif|bmp) limits=(-max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=160) ;;
  esac
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  status=0
  (cd "$artifacts" && "$build/$(binary "$n")" "$corpus" -dict="$here/$n.dict" -max_total_time="$seconds" \
    -timeout=10 "${limits[@]}" "${parallel[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/") || status=$?
  if [ "$status" -ne 0 ] || ls "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* \
       "$artifacts"/oom-* >/dev/null 2>&1; then
    mkdir -p "$build/fuzz-findings"
    cp "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-* \
      "$build/fuzz-findings/" 2>/dev/null || true
    echo "$n: finding (status $status), inputs kept in $build/fuzz-findings" >&2
    failed=1
  else
    echo "$n: ${seconds} s clean"
  fi
  rm -rf "$artifacts"
done
exit "$failed"
