#!/usr/bin/env bash
# The cost of the machine's history in the web page: the page's machine run
# at full speed to a breakpoint (no history kept), then from reset to the
# same place with Run to cursor (the history kept), then Run back over all
# the history kept, in headless Chromium (bench/page_history.mjs). See the
# section on it in bench/README.md.
#
#   bench/page_history.sh
#
# Environment: KASM51_BENCH_ROUNDS (3: runs of each, by turns; the medians
# are shown), KASM51_BENCH_LOOPS (61: the outer loop's count, 327,680
# instructions each), KASM51_CHROMIUM (chromium on the PATH). Builds the
# page (scripts/web.sh); missing Debian packages are installed when
# running as root. Exit status 0, or 1 on a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required chromium
chromium=${KASM51_CHROMIUM:-$(command -v chromium)}

"$root/scripts/web.sh" build >/dev/null
node "$root/bench/page_history.mjs" "${KASM51_WEB_BUILD:-$root/build-web}" "$chromium" \
  "${KASM51_BENCH_LOOPS:-61}" "${KASM51_BENCH_ROUNDS:-3}"
