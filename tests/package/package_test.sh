#!/usr/bin/env bash
# The Debian package, made by CPack from this build as `./build.sh deb`
# makes it, then unpacked with dpkg -x:
#  - it holds every manual page of the project and the examples, the
#    copyright file and the changelog, and a program for each page;
#  - the packaged kasm51 and kasm51-hex, run on an example, write exactly
#    what the build's programs write;
#  - lintian reports no error for it, and no program built without
#    Debian's hardening flags;
#  - its copyright file names the MIT licence.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 0 when all pass, 1 on a failure, 77 (skipped) without dpkg-deb,
# dpkg-shlibdeps (Debian package dpkg-dev) or lintian.
set -uo pipefail

build=$(realpath "$1") source=$(realpath "$2") version=$3
# shellcheck source=tests/script_lib.sh
. "$(dirname "$0")/../script_lib.sh"
require_tools "dpkg-dev, lintian" cpack dpkg-deb dpkg-shlibdeps lintian
make_work package
cd "$work"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pack" >cpack.log 2>&1; then
  cat cpack.log >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb=$work/pack/kasm51_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls pack >&2; echo "FAIL: no $deb" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')" = "Package: kasm51 Version: $version " ] ||
  fail "control: $(dpkg-deb -f "$deb" Package Version)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "no dependency on libc6: $depends"

dpkg -x "$deb" root
usr=$work/root/usr doc=$work/root/usr/share/doc/kasm51
for page in "$source"/*.1; do
  name=$(basename "$page" .1)
  [ -f "$usr/share/man/man1/$name.1.gz" ] || fail "no manual page $name.1.gz"
  zcat "$usr/share/man/man1/$name.1.gz" | cmp -s - "$page" || fail "$name.1.gz is not $name.1"
  [ -x "$usr/bin/$name" ] || fail "no program $name beside its manual page"
done
for file in copyright changelog.gz examples/Makefile; do
  [ -f "$doc/$file" ] || fail "no $file in /usr/share/doc/kasm51"
done
for example in "$source"/examples/*.asm; do
  cmp -s "$example" "$doc/examples/$(basename "$example")" || fail "example $(basename "$example") missing"
done
for exercise in "$source"/examples/exercises/*; do
  cmp -s "$exercise" "$doc/examples/exercises/$(basename "$exercise")" ||
    fail "exercise $(basename "$exercise") missing"
done
# The packaged grader on a packaged exercise and its solution: full marks.
"$usr/bin/kasm51-sim" --test "$doc/examples/exercises/bcd.toml" "$doc/examples/exercises/bcd_solution.asm" \
  --seed 1 >grade.txt 2>&1 || { fail "the packaged grader fails the BCD solution"; cat grade.txt >&2; }
grep -q "total 6/6" grade.txt || fail "the packaged grader does not give the BCD solution 6/6"

# The packaged programs against the build's, on the demo.
for side in packaged built; do
  if [ $side = packaged ]; then bin=$usr/bin; else bin=$build; fi
  mkdir $side
  cp "$doc/examples/demo.asm" $side/
  (cd $side && "$bin/kasm51" demo.asm demo.lst demo.obj </dev/null >console.txt 2>&1 &&
    "$bin/kasm51-hex" demo.obj demo.hex && "$bin/kasm51-hex" --srec demo.obj demo.s19 &&
    "$bin/kasm51-hex" --bin demo.obj demo.bin) || fail "the $side programs failed on the demo"
done
for file in console.txt demo.lst demo.obj demo.err demo.hex demo.s19 demo.bin; do
  cmp -s "packaged/$file" "built/$file" || fail "the packaged programs' $file differs from the build's"
done
cmp -s packaged/demo.obj "$doc/examples/demo.obj" || fail "demo.obj differs from the one packaged"

# lintian as root only warns that it is root. Its informational tags are
# shown too, for the hardening ones: every program is built with Debian's
# hardening flags.
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges' >lintian.log
rc=${PIPESTATUS[0]}
cat lintian.log
[ "$rc" = 0 ] || fail "lintian reports errors"
# (A sanitizer build, which checks more, is built without them; with
# libc++, whose headers call the string functions around glibc's checked
# ones, lintian finds fortified functions missing where none are wanted.)
if grep -Eq '^KASM51_(SANITIZE|TSAN|LIBCXX):BOOL=ON$|^KASM51_HARDENING:BOOL=OFF$' "$build/CMakeCache.txt"; then
  echo "a build without the hardening flags: their lintian tags not checked"
else
  grep -q 'hardening-' lintian.log && fail "lintian finds programs built without hardening: $(grep hardening- lintian.log)"
fi

# The licence: MIT, named in the machine-readable copyright file, whose
# text is the project's LICENSE.
grep -qx 'License: MIT' "$doc/copyright" || fail "the copyright file names no MIT licence"
grep -q 'TO-BE-CHOSEN' "$doc/copyright" && fail "the copyright file still has no licence"
grep -E '^[EWI]: kasm51: [a-z-]*copyright' lintian.log && fail "lintian finds fault with the copyright file"
exit $status
