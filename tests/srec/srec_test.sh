#!/usr/bin/env bash
# Motorola S-records checked by an independent reader: every example is
# assembled, converted by kasm51-hex to Intel HEX and with --srec to
# S-records, and srec_cat (Debian package srecord) must read the S-records
# back, checksums and all, to the same bytes at the same addresses as the
# Intel HEX. The records' layout is checked too: the S0 header naming the
# object file, S1 records of 16 bytes but the last, the S9 end record.
#
# Usage: srec_test.sh KASM51 KASM51_HEX EXAMPLES_DIR
# Exits 0 when all pass, 1 on a failure, 77 (skipped) without srec_cat.
set -euo pipefail

kasm51=$(realpath "$1") kasm51_hex=$(realpath "$2") examples=$(realpath "$3")
# shellcheck source=tests/script_lib.sh
. "$(dirname "$0")/../script_lib.sh"
require_tools srecord srec_cat srec_cmp srec_info
make_work srec
cd "$work"

for example in "$examples"/*.asm; do
  name=$(basename "$example" .asm)
  cp "$example" "$name.asm"
  "$kasm51" "$name.asm" "$name.lst" "$name.obj" </dev/null >/dev/null || { fail "$name: kasm51 failed"; continue; }
  "$kasm51_hex" "$name.obj" "$name.hex" || { fail "$name: kasm51-hex failed"; continue; }
  "$kasm51_hex" --srec "$name.obj" "$name.s19" || { fail "$name: kasm51-hex --srec failed"; continue; }

  # srec_cat checks every checksum as it reads.
  srec_cat "$name.s19" -motorola -o "$name.s19.hex" -intel -disable=exec-start-address ||
    fail "$name: srec_cat cannot read the S-records"
  srec_cmp "$name.s19" -motorola "$name.hex" -intel || fail "$name: the S-records and the Intel HEX differ"
  info=$(srec_info "$name.s19" -motorola)
  grep -qx "Header: \"$name.obj\"" <<<"$info" || fail "$name: the S0 header does not name $name.obj: $info"

  # The layout: S0 first, S9 last, S1 between, all full but the last.
  lines=$(wc -l <"$name.s19")
  [[ $(head -n 1 "$name.s19") == S0* ]] || fail "$name: the first record is no S0"
  [ "$(tail -n 1 "$name.s19")" = S9030000FC ] || fail "$name: the last record is no S9 with address 0000"
  s1=$(sed '1d;$d' "$name.s19")
  [ "$(grep -c '^S1' <<<"$s1")" = $((lines - 2)) ] || fail "$name: records other than S1 between S0 and S9"
  [ -z "$(sed '$d' <<<"$s1" | grep -v '^S113')" ] || fail "$name: an S1 record but the last is not of 16 bytes"
done
exit $status
