#!/usr/bin/env bash
# How the page answers while it works, in headless Chromium: stalls of the
# main thread on hostile input and during a full-speed run, the time Stop
# takes, how close a run in real time keeps to the crystal. See the section
# on it in bench/README.md.
#
#   bench/page_responsive.sh
#
# Environment: KASM51_CHROMIUM (chromium on the PATH), KASM51_WEB_BUILD
# (build-web). Builds the page (scripts/web.sh); missing Debian packages are
# installed when running as root. Exit status: 0 when every target is met,
# 3 when one is missed, 1 on a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required chromium g++
chromium=${KASM51_CHROMIUM:-$(command -v chromium)}

"$root/scripts/web.sh" build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -o "$work/gen_program" "$root/bench/gen_program.cpp"
node "$root/bench/page_responsive.mjs" "${KASM51_WEB_BUILD:-$root/build-web}" "$chromium" "$work/gen_program"
