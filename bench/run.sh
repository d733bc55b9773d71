#!/usr/bin/env bash
# The benchmark: kasm51 against as31 and sdas8051 (from sdcc) on one
# generated program that fills the 64 KB code space, and kasm51 alone on a
# program four times larger and on a two-line one (its start-up cost).
# See bench/README.md.
#
#   bench/run.sh            build, check, time, print the figures
#   bench/run.sh profile    also record where kasm51 spends its time (perf)
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_BENCH_RUNS (30).
# Missing Debian packages (hyperfine, as31, sdcc, g++, cmake, ninja-build)
# are installed when running as root; otherwise the script names them.
# Exit status: 0 when every target is met, 3 when one is missed, 1 on a
# failure (a tool missing, a program rejected, two images that differ).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
runs=${KASM51_BENCH_RUNS:-30}
bytes=65535          # as31 takes code up to address FFFEh
packages=(hyperfine as31 sdcc g++ cmake ninja-build)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"

fail() {
  echo "bench/run.sh: $*" >&2
  exit 1
}

ensure_packages required "${packages[@]}"

# kasm51 as the README builds it (Release), linked statically, without the
# test suite.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_STATIC=ON -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51 >/dev/null
kasm51=$build/kasm51
for tool in gen_program measure; do
  if [ ! -x "$build/$tool" ] || [ "$root/bench/$tool.cpp" -nt "$build/$tool" ]; then
    c++ -std=c++20 -O2 -Wall -Wextra -o "$build/$tool" "$root/bench/$tool.cpp"
  fi
done

work=$build/work
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$build/gen_program" kasm51 "$bytes" >prog.asm
"$build/gen_program" as31 "$bytes" >as31.asm
"$build/gen_program" sdas8051 "$bytes" >sdas.asm
"$build/gen_program" kasm51 $((4 * bytes)) >prog4.asm
printf '\tnop\n\tend\n' >two.asm  # the start-up cost: a two-line program
echo n >answer

echo "== the programs"
printf '%-34s %8s %7s %7s\n' file lines labels bytes
for f in prog.asm as31.asm sdas.asm prog4.asm; do
  printf '%-34s %8d %7d %7d\n' "$f" "$(wc -l <"$f")" "$(grep -c '^l[0-9]*:' "$f")" "$(wc -c <"$f")"
done

# Every assembler must accept its program, and all must agree on the bytes.
"$kasm51" prog.asm prog.lst prog.obj <answer >kasm51.out || fail "kasm51 rejected prog.asm (see $work/prog.err)"
as31 -l as31.asm >as31.out 2>&1 || fail "as31 rejected as31.asm (see $work/as31.out)"
sdas8051 -los sdas.asm >sdas.out 2>&1 || fail "sdas8051 rejected sdas.asm (see $work/sdas.out)"
sdld -i sdas.ihx sdas.rel >sdld.out 2>&1 || fail "sdld could not link sdas.rel"
"$kasm51" prog4.asm prog4.lst prog4.obj <answer >kasm51x4.out || fail "kasm51 rejected prog4.asm"
"$build/measure" image prog.obj >kasm51.img
"$build/measure" image as31.hex >as31.img
"$build/measure" image sdas.ihx >sdas.img
cmp -s as31.img sdas.img || fail "as31 and sdas8051 assembled different bytes"
cmp -s kasm51.img as31.img || fail "kasm51 and as31 assembled different bytes (images in $work)"
echo "all three assemblers accept the program and produce the same $bytes bytes"

echo
echo "== one run: cp, kasm51, as31, sdas8051 on the same program"
# Every command runs under sh (kasm51 needs it for its answer "n");
# hyperfine times sh alone and subtracts it from every figure.
hyperfine --style basic --warmup 5 --min-runs "$runs" --export-csv peers.csv \
  -n cp "cp prog.asm copy.asm" \
  -n kasm51 "$kasm51 prog.asm prog.lst prog.obj <answer" \
  -n as31 "as31 -l as31.asm" \
  -n sdas8051 "sdas8051 -los sdas.asm"

echo
echo "== kasm51 alone: the program and one four times larger"
hyperfine --style basic --warmup 3 --min-runs "$runs" --export-csv growth.csv \
  -n kasm51 "$kasm51 prog.asm prog.lst prog.obj <answer" \
  -n kasm51x4 "$kasm51 prog4.asm prog4.lst prog4.obj <answer"

echo
echo "== start-up: kasm51 on a two-line program, and cp of it"
hyperfine --style basic --warmup 5 --min-runs "$runs" --export-csv startup.csv \
  -n cp2 "cp two.asm twocopy.asm" \
  -n kasm51two "$kasm51 two.asm two.lst two.obj <answer"

# The ratios use the median of each command's runs, which a busy machine
# disturbs less than the mean.
median() {  # median CSV NAME: the median time in ms
  awk -F, -v name="$2" '$1 == name { printf "%.3f", $4 * 1000 }' "$1"
}
t_cp=$(median peers.csv cp)
t_k=$(median peers.csv kasm51)
t_as31=$(median peers.csv as31)
t_sdas=$(median peers.csv sdas8051)
t_k1=$(median growth.csv kasm51)
t_k4=$(median growth.csv kasm51x4)
t_cp2=$(median startup.csv cp2)
t_k2=$(median startup.csv kasm51two)
rss=$("$build/measure" peak-rss answer "$kasm51" prog.asm prog.lst prog.obj)
rss4=$("$build/measure" peak-rss answer "$kasm51" prog4.asm prog4.lst prog4.obj)

missed=0
check() {  # check LABEL VALUE LIMIT: prints the line, counts a miss
  local verdict
  verdict=$(awk -v v="$2" -v l="$3" 'BEGIN { print (v <= l) ? "met" : "MISSED" }')
  [ "$verdict" = met ] || missed=1
  printf '  %-44s %10s   target <= %-6s %s\n' "$1" "$2" "$3" "$verdict"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo
echo "== median times (ms)"
printf '  %-10s %9s\n' cp "$t_cp" kasm51 "$t_k" as31 "$t_as31" sdas8051 "$t_sdas"
printf '  %-10s %9s   (second run: kasm51 %s)\n' "kasm51 x4" "$t_k4" "$t_k1"
printf '  %-10s %9s   (cp of it: %s)\n' "two lines" "$t_k2" "$t_cp2"

echo
echo "== targets"
check "kasm51 / as31" "$(ratio "$t_k" "$t_as31")" 0.1
check "kasm51 / sdas8051" "$(ratio "$t_k" "$t_sdas")" 0.05
check "kasm51 / cp" "$(ratio "$t_k" "$t_cp")" 3
check "kasm51 x4 / kasm51" "$(ratio "$t_k4" "$t_k1")" 4.5
check "kasm51 two lines / cp of them" "$(ratio "$t_k2" "$t_cp2")" 1.5
check "kasm51 peak memory (MiB)" "$(awk -v k="$rss" 'BEGIN { printf "%.2f", k / 1024 }')" 10
echo "  (peak memory on the four-times program: $(awk -v k="$rss4" 'BEGIN { printf "%.2f", k / 1024 }') MiB)"
echo "  machine: $(nproc) cores, $(uname -sr); figures in $work/*.csv"

if [ "${1:-}" = profile ]; then
  echo
  echo "== where kasm51 spends its time (perf, 20 runs of the 64 KB program)"
  if command -v perf >/dev/null; then
    perf record -q -g -o perf.data -- sh -c "for i in \$(seq 20); do '$kasm51' prog.asm prog.lst prog.obj <answer >/dev/null; done" 2>/dev/null
    perf report -i perf.data --no-children --stdio --percent-limit 2 2>/dev/null | grep -E '^ +[0-9]' | head -25
  else
    echo "  perf is missing (Debian package linux-perf)"
  fi
fi
exit $((missed ? 3 : 0))
