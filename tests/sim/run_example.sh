#!/usr/bin/env bash
# Runs one example program end to end:
#   kasm51 assembles it (without errors), kasm51-hex converts the object
#   file to Intel HEX and to a raw image, the raw image must match the
#   object file's digits and srec_cat must make the same Intel HEX of it,
#   and the ucsim simulator s51 runs the HEX until the program's final loop
#   (its label "done") and shows the memory that the example's .expect file
#   promises.
#
# Usage: run_example.sh KASM51 KASM51_HEX EXAMPLE.asm EXPECT_FILE WORK_DIR
#
# The expect file has one check a line ('#' starts a comment):
#   iram|sfr ADDRESS BYTE...      e.g.  iram 0x38 06 26 00 60
#     the bytes expected from ADDRESS on, in hexadecimal;
#   serial TEXT                   e.g.  serial ok
#     all that the serial port has sent by then.
#
# Exits 0 when all checks pass, 1 on a failure, 77 (skipped) when s51 or
# srec_cat is not installed.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 KASM51 KASM51_HEX EXAMPLE.asm EXPECT_FILE WORK_DIR" >&2
  exit 1
fi
# Absolute paths: the script works inside WORK_DIR.
kasm51=$(realpath "$1") kasm51_hex=$(realpath "$2") example=$(realpath "$3")
expect=$(realpath "$4") work=$(realpath -m "$5")
name=$(basename "$example" .asm)

for tool in s51 srec_cat; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (Debian packages sdcc-ucsim, srecord): skipped"
    exit 77
  fi
done

fail() {
  echo "$name: $*" >&2
  exit 1
}

[ -f "$expect" ] || fail "no expected results: $expect is missing"
rm -rf "$work"
mkdir -p "$work"
# Assemble a copy, so that the error file (named after the source) is
# written here and not beside the example.
cp "$example" "$work/$name.asm"
cd "$work"

if ! "$kasm51" "$name.asm" "$name.lst" "$name.obj" </dev/null >console.txt 2>&1; then
  cat console.txt >&2
  fail "kasm51 failed"
fi
[ -s "$name.err" ] && fail "the error file is not empty: $(cat "$name.err")"

"$kasm51_hex" "$name.obj" "$name.hex" || fail "kasm51-hex failed"
"$kasm51_hex" --bin "$name.obj" "$name.bin" || fail "kasm51-hex --bin failed"

# The raw image holds exactly the object file's bytes.
object=$(cat "$name.obj")
image_digits=$(od -An -v -tx1 "$name.bin" | tr -d ' \n' | tr 'a-f' 'A-F')
[ "$image_digits" = "${object:8}" ] || fail "the raw image differs from the object file's bytes"

# srec_cat makes the same Intel HEX of the raw image: 16-byte records from
# the start address, 16-bit addresses (no extended address record).
start=${object:0:4}
srec_cat "$name.bin" -binary -offset "0x$start" -o srec.hex -intel \
  -address-length=2 -output_block_size=16
cmp "$name.hex" srec.hex || {
  diff "$name.hex" srec.hex >&2 || true
  fail "the Intel HEX differs from srec_cat's"
}

# The final loop's address, from the listing's symbol report.
done_address=$(sed -n 's/^ *DONE:  *\([0-9A-F]*\)$/\1/p' "$name.lst")
[ -n "$done_address" ] || fail "the listing defines no label done"
done_address=$(printf '%04X' "0x$done_address")

# Simulator commands: stop at the final loop, then dump each checked range
# on one line of its own ("0x38 06 26 00 60 ...").
checks=()
serial_text=
{
  echo "break 0x$done_address"
  echo "run"
  while read -r memory address bytes; do
    case "$memory" in '' | '#'*) continue ;; esac
    if [ "$memory" = serial ]; then
      serial_text="$address${bytes:+ $bytes}"
      checks+=("serial")
      continue
    fi
    set -- $bytes
    [ $# -gt 0 ] || fail "a check without bytes in $expect"
    checks+=("$memory $address $bytes")
    echo "dump /h $memory $address $((address + $# - 1)) $#"
  done <"$expect"
  echo "kill"
} >commands.txt
[ ${#checks[@]} -gt 0 ] || fail "no checks in $expect"

# A run that never reaches the loop is stopped after 30 seconds (the
# examples need far less than a second).
: >serial.txt
timeout 30 s51 -q -b -R 1 -S out=serial.txt "$name.hex" <commands.txt >simulator.txt 2>&1 || true
grep -q "^Stop at 0x0*$(echo "$done_address" | tr 'A-F' 'a-f' | sed 's/^0*//'): .*Breakpoint" \
  simulator.txt || {
  cat simulator.txt >&2
  fail "the program did not reach its final loop at ${done_address}h"
}

# The dumps come in the order of the checks, one line each: "0x38 06 26 ...".
mapfile -t dumps < <(grep -E '^0x[0-9a-f]{2}( [0-9a-f]{2})+( |$)' simulator.txt || true)
status=0
dump_index=0
for check in "${checks[@]}"; do
  if [ "$check" = serial ]; then
    got=$(cat serial.txt)
    if [ "$got" = "$serial_text" ]; then
      echo "$name: serial: $got"
    else
      echo "$name: serial: expected '$serial_text', got '$got'" >&2
      status=1
    fi
    continue
  fi
  read -r memory address bytes <<<"$check"
  want=$(echo $bytes | tr 'A-F' 'a-f')
  label=$(printf '0x%02x' "$address")
  line=${dumps[$dump_index]:-}
  dump_index=$((dump_index + 1))
  got=
  if [ "${line%% *}" = "$label" ]; then
    got=$(echo "$line" | cut -d' ' -f2-$(($(echo $bytes | wc -w) + 1)))
  fi
  if [ "$got" = "$want" ]; then
    echo "$name: $memory $label: $got"
  else
    echo "$name: $memory $label: expected $want, got ${got:-nothing}" >&2
    status=1
  fi
done
exit $status
