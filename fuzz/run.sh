#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) in build-fuzz/ and runs each over a copy of its committed seed
# corpus for a bounded time: assemble_fuzzer (whole assemblies, fuzz/corpus/)
# for half of the time, then lsp_fuzzer (the language server's input
# stream, fuzz/corpus-lsp/) and sim_fuzzer (the simulator on random code
# memory and pins, fuzz/corpus-sim/) for a quarter each. Fails on any
# crash, leak, sanitizer report, broken property, out-of-memory or input
# slower than one second; the input that failed is kept in
# build-fuzz/artifacts/.
#
#   fuzz/run.sh                 60 seconds in all, one process (what CI runs)
#   fuzz/run.sh build           only build
#   fuzz/run.sh FILE...         run assemble_fuzzer once on each FILE (a crash to replay)
#   fuzz/run.sh lsp FILE...     the same with lsp_fuzzer
#   fuzz/run.sh sim FILE...     the same with sim_fuzzer
#
# Environment: KASM51_FUZZ_SECONDS (60), KASM51_FUZZ_FORK (0: one process;
# N: N worker processes), KASM51_FUZZ_BUILD (build-fuzz).
# Missing Debian packages (clang, libclang-rt-14-dev, cmake, ninja-build,
# nlohmann-json3-dev, libtomlplusplus-dev) are installed when running as root; otherwise the
# script names them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_FUZZ_BUILD:-$root/build-fuzz}
seconds=${KASM51_FUZZ_SECONDS:-60}
fork=${KASM51_FUZZ_FORK:-0}
packages=(clang libclang-rt-14-dev cmake ninja-build nlohmann-json3-dev libtomlplusplus-dev)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"

ensure_packages required "${packages[@]}"
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
fuzzer=$build/assemble_fuzzer

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

case "${1:-}" in
  build) exit 0 ;;
  "") ;;
  lsp) shift; exec "$build/lsp_fuzzer" -timeout=1 -rss_limit_mb=2048 "$@" ;;
  sim) shift; exec "$build/sim_fuzzer" -timeout=1 -rss_limit_mb=2048 "$@" ;;
  *) exec "$fuzzer" -timeout=1 -rss_limit_mb=2048 "$@" ;;
esac

# libFuzzer adds what it finds to the corpus directory: work on a copy so
# the committed seeds stay as they are.
work=$(mktemp -d "${TMPDIR:-/tmp}/kasm51-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

run_target() {  # run_target FUZZER CORPUS DICT SECONDS (DICT may be "")
  local target=$1 name corpus dict=$3 seconds=$4
  name=$(basename "$target")
  corpus=$work/$(basename "$2")
  cp -r "$2" "$corpus"
  local flags=(
    -max_total_time="$seconds"
    -timeout=1
    -rss_limit_mb=2048
    -max_len=8192
    -artifact_prefix="$build/artifacts/"
    -print_final_stats=1
  )
  [ -n "$dict" ] && flags+=(-dict="$dict")
  if [ "$fork" -gt 0 ]; then
    # In fork mode timeouts and OOMs would be ignored by default; they count.
    flags+=(-fork="$fork" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0)
  fi

  # The fuzzer's progress goes to a log; its end (and on a failure the report
  # of the sanitizer or of libFuzzer) is shown here.
  local log=$build/$name.log status=0
  "$target" "${flags[@]}" "$corpus" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 120 "$log" >&2
    echo "fuzz/run.sh: $name failed (exit status $status); whole log in $log;" \
      "inputs kept in $build/artifacts/:" >&2
    ls -l "$build/artifacts/" >&2
    exit 1
  fi
  grep -E '^(stat::|Done|INFO: exiting)' "$log" || true
  echo "fuzz/run.sh: ${seconds} s of $name found nothing (log in $log)"
}

lsp_seconds=$((seconds / 4))
sim_seconds=$((seconds / 4))
run_target "$fuzzer" "$root/fuzz/corpus" "$root/fuzz/asm.dict" $((seconds - lsp_seconds - sim_seconds))
run_target "$build/lsp_fuzzer" "$root/fuzz/corpus-lsp" "$root/fuzz/lsp.dict" "$lsp_seconds"
run_target "$build/sim_fuzzer" "$root/fuzz/corpus-sim" "" "$sim_seconds"
