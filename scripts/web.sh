#!/usr/bin/env bash
# The web page: the library compiled to WebAssembly with emscripten, and the
# page's code from web/ bundled with esbuild, into build-web/; and a static
# file server for it on the loopback address.
#
#   scripts/web.sh build          build build-web/ (what ./build.sh web runs)
#   scripts/web.sh serve [PORT]   build, then serve build-web/ at http://127.0.0.1:PORT/ (8051)
#   scripts/web.sh deps           only install the npm packages (the file server's test)
#
# build-web/ holds the page alone, as it is served; the emscripten build of
# the module and its configure.log go beside it, into build-web-cmake/.
# Environment: KASM51_WEB_BUILD (build-web). Missing Debian packages
# (emscripten, node-acorn, cmake, ninja-build, libtomlplusplus-dev,
# nlohmann-json3-dev; nodejs and npm when no node or npm is on the PATH)
# are installed when running as root; otherwise the script names them.
# The npm packages come from web/package-lock.json (npm ci), installed
# again whenever the lockfile changes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${KASM51_WEB_BUILD:-$root/build-web}
cmake_dir=$out-cmake

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"

ensure_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    ensure_packages required nodejs npm
  fi
}

# The npm packages of web/package-lock.json, installed again whenever the
# lockfile changes.
npm_packages() {
  ensure_node
  local stamp=$root/web/node_modules/.kasm51-package-lock.json
  if ! cmp -s "$root/web/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$root/web/package-lock.json" "$stamp"
  fi
}

build_web() {
  ensure_packages required emscripten node-acorn cmake ninja-build libtomlplusplus-dev nlohmann-json3-dev
  ensure_node
  # Debian's emscripten runs its optimiser on Node.js, which finds Debian's
  # acorn (node-acorn) only through NODE_PATH.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  # The CMake build lived inside the served folder once: no leftover of it
  # is served.
  rm -rf "$out/cmake" "$out/configure.log"
  mkdir -p "$out" "$cmake_dir"
  emcmake cmake -S "$root" -B "$cmake_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF \
    >"$cmake_dir/configure.log" 2>&1 || { cat "$cmake_dir/configure.log" >&2; exit 1; }
  cmake --build "$cmake_dir"
  npm_packages
  node "$root/web/build.mjs" "$out" "$cmake_dir/src/frontends/web" "$root/examples"
}

case "${1:-}" in
  build) build_web ;;
  deps) npm_packages ;;
  serve)
    build_web
    exec node "$root/web/serve.mjs" "$out" "${2:-8051}"
    ;;
  *)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
