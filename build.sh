#!/usr/bin/env bash
# Builds kasm51 and runs it.
#   ./build.sh example   build, then assemble examples/demo.asm into build/demo.lst and build/demo.obj
#   ./build.sh test      build, then run the whole test suite
#   ./build.sh asan      the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#   ./build.sh tsan      the tests of the passes in pieces, on threads, under ThreadSanitizer
#   ./build.sh web       the web page, compiled with emscripten and bundled, into build-web/
#   ./build.sh serve     build the web page, then serve it at http://127.0.0.1:8051/
#   ./build.sh clang     the same suite built with clang and libc++, in build-clang/
#   ./build.sh deb       build (in build-deb/), then make the Debian package build/kasm51_VERSION_ARCH.deb
#   ./build.sh vscode    build, then the VS Code extension build/vscode/kasm51-VERSION.vsix
# Debian packages that are missing are installed when running as root;
# otherwise the script names them and stops (for the build) or lets the
# tests that need them report themselves as skipped.
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build_packages=(cmake ninja-build g++ libgtest-dev nlohmann-json3-dev libtomlplusplus-dev)
test_packages=(python3 as31 sdcc-ucsim srecord groff-base make dpkg-dev lintian chromium neovim gtkwave)
clang_packages=(clang libc++-dev libc++abi-dev googletest)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"

build() {  # build DIR [CMAKE ARGS...]
  local dir=$1; shift
  ensure_packages required "${build_packages[@]}"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir"
}

run_tests() {  # run_tests DIR [CMAKE ARGS...]
  local dir=$1
  ensure_packages optional "${test_packages[@]}"
  # The debug adapter's client (npm); without it its test is skipped.
  "$root/scripts/dap.sh" deps || echo "build.sh: the debug adapter's test packages are not installed" >&2
  "$root/scripts/vscode.sh" deps || echo "build.sh: the VS Code extension's npm packages are not installed" >&2
  build "$@"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

case "${1:-}" in
  example)
    build "$root/build"
    cd "$root/build"
    echo n | ./kasm51 ../examples/demo.asm demo.lst demo.obj
    echo
    echo "listing: build/demo.lst  object file: build/demo.obj  errors: examples/demo.err"
    ;;
  test) run_tests "$root/build" -DKASM51_CHECKS=ON ;;
  asan) run_tests "$root/build-asan" -DKASM51_SANITIZE=ON -DKASM51_CHECKS=ON ;;
  tsan)
    # Only the unit tests that run passes in pieces, and the whole runs of
    # the golden cases, each three times: the threads' timing varies.
    build "$root/build-tsan" -DKASM51_TSAN=ON -DKASM51_CHECKS=ON
    TSAN_OPTIONS=halt_on_error=1 "$root/build-tsan/kasm51_tests" --gtest_repeat=3 \
      --gtest_filter='*InPieces*:PieceHelpers*:DiskOutput*:*Golden*'
    ;;
  web) "$root/scripts/web.sh" build ;;
  serve) exec "$root/scripts/web.sh" serve "${2:-8051}" ;;
  clang)
    ensure_packages required "${clang_packages[@]}"
    run_tests "$root/build-clang" -DCMAKE_CXX_COMPILER=clang++ -DKASM51_LIBCXX=ON -DKASM51_CHECKS=ON
    ;;
  deb)
    # Built apart from build/, whose test build has the checks on: the
    # package has them off, and neither build is made again for the other.
    ensure_packages required dpkg-dev
    build "$root/build-deb" -DKASM51_CHECKS=OFF
    (cd "$root/build-deb" && cpack -G DEB)
    mkdir -p "$root/build"
    cp "$root/build-deb"/kasm51_*.deb "$root/build/"
    ;;
  vscode)
    build "$root/build"
    "$root/scripts/vscode.sh" package "$root/build/kasm51-lsp" "$root/build/vscode"
    ;;
  *)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
