#!/usr/bin/env bash
# The web page's browser tests (CTest web_page): builds the page (emscripten,
# npm, esbuild: scripts/web.sh build, quick when nothing changed) and runs
# page_test.mjs in Debian's Chromium, headless. Skipped (exit 77) when
# emscripten or Chromium is missing.
#
#   run.sh KASM51 KASM51_HEX WORK_DIR           the page (page_test.mjs)
#   run.sh KASM51 KASM51_HEX WORK_DIR KASM51_SIM
#                                              the program running in it (sim_test.mjs),
#                                              kasm51-sim the reference where it is built
#   run.sh KASM51 KASM51_HEX WORK_DIR KASM51_SIM exercise
#                                              exercises in it (exercise_test.mjs), against
#                                              kasm51-sim --test (skipped without it)
#   run.sh KASM51 KASM51_HEX WORK_DIR KASM51_SIM analyzer
#                                              the logic analyzer (analyzer_test.mjs)
#   run.sh KASM51 KASM51_HEX WORK_DIR KASM51_SIM board
#                                              the board in it (board_test.mjs)
#   run.sh KASM51 KASM51_HEX WORK_DIR KASM51_SIM TEST.mjs
#                                              another test of the machine in the page
#                                              (stepback_test.mjs), with the same arguments
#
# Environment: KASM51_CHROMIUM (the browser; else chromium on the PATH),
# KASM51_WEB_BUILD (build-web), KASM51_SCREENSHOT (a copy of the screenshot).
set -euo pipefail
kasm51=$1 kasm51_hex=$2 work=$3 kasm51_sim=${4:-}

if ! command -v emcc >/dev/null; then
  echo "emscripten is not installed (Debian package emscripten): skipped"
  exit 77
fi
chromium=${KASM51_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ] || [ ! -x "$chromium" ]; then
  echo "chromium is not installed (Debian package chromium): skipped"
  exit 77
fi
if ! command -v node >/dev/null; then
  echo "node is not installed (Debian package nodejs): skipped"
  exit 77
fi

for program in "$kasm51" "$kasm51_hex"; do
  [ -x "$program" ] || { echo "run.sh: $program is no program" >&2; exit 1; }
done

root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/web.sh" build >/dev/null
# The served folder holds the page alone: no build leftovers.
page_dir=${KASM51_WEB_BUILD:-$root/build-web}
leftovers=$(find "$page_dir" -name CMakeCache.txt -o -name configure.log -o -name CMakeFiles -o -name '*.ninja' | head -n 5)
if [ -n "$leftovers" ]; then
  echo "run.sh: build leftovers in the served folder: $leftovers" >&2
  exit 1
fi
mkdir -p "$work"
if [ "${5:-}" = exercise ]; then
  if [ -z "$kasm51_sim" ] || [ ! -x "$kasm51_sim" ]; then
    echo "kasm51-sim is not built, the reference of the page's grader: skipped"
    exit 77
  fi
  exec node "$root/tests/web/exercise_test.mjs" "$page_dir" "$kasm51_sim" "$chromium" "$work/run"
fi
if [ "${5:-}" = board ]; then
  exec node "$root/tests/web/board_test.mjs" "${KASM51_WEB_BUILD:-$root/build-web}" "$kasm51_sim" "$chromium" "$work/run"
fi
if [ $# -ge 4 ]; then
  test=${5:-sim}
  case $test in *.mjs) ;; *) test=${test}_test.mjs ;; esac
  exec node "$root/tests/web/$test" "${KASM51_WEB_BUILD:-$root/build-web}" "$kasm51_sim" "$chromium" "$work/run"
fi
c++ -std=c++20 -O2 -o "$work/gen_program" "$root/bench/gen_program.cpp"
exec node "$root/tests/web/page_test.mjs" "${KASM51_WEB_BUILD:-$root/build-web}" \
  "$kasm51" "$kasm51_hex" "$chromium" "$work/run" "$work/gen_program"
