#!/usr/bin/env python3
"""Checks that includes run one way: from the front ends down to the
library's ground floor, never back up.

Every folder of src/ has a floor; a file may include headers of its own
folder and of folders on lower floors only. Folders on one floor do not
include each other. A front end (src/frontends/NAME/) may include any
library folder but no other front end. Tests (*_test.cpp) are exempt:
they may drive a whole run from any floor.
"""
import pathlib
import re
import sys

# Floor of each library folder, the ground floor first.
FLOORS = {
    "base": 0,        # AsmState, files, printer, diagnostics, DOS text
    "isa": 0,         # the instruction set: operand forms, bytes, cycles
    "scan": 1,        # normaliser, scanner, classifier
    "hex": 1,         # object-file reader and its converters
    "sim": 2,         # the 8051 machine: core, peripherals, dump
    "operands": 2,    # numbers, symbols, EQU and DATA, evaluation
    "output": 3,      # record queue, object file, listing
    "statements": 4,  # dispatcher, encoders, directives
    "run": 5,         # one whole assembly
    "lang": 6,        # what editors ask of a document
}
FRONT_ENDS = "frontends"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.M)


def folder_of(path, src):
    parts = path.relative_to(src).parts
    if parts[0] == FRONT_ENDS:
        return FRONT_ENDS + "/" + parts[1]
    return parts[0]


def allowed(here, there):
    if here.startswith(FRONT_ENDS + "/"):
        return there in FLOORS
    if here == there:
        return True
    if here not in FLOORS or there not in FLOORS:
        return False
    return FLOORS[there] < FLOORS[here]


def main():
    src = pathlib.Path(sys.argv[1]).resolve()
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".cc") or path.stem.endswith("_test"):
            continue
        here = folder_of(path, src)
        for there in INCLUDE.findall(path.read_text(errors="replace")):
            if not allowed(here, there):
                faults.append(f"{path.relative_to(src)}: includes {there}/ from {here}/")
    folders = {folder_of(p, src) for p in src.rglob("*") if p.suffix in (".h", ".cpp")}
    for folder in sorted(f for f in folders if f not in FLOORS and not f.startswith(FRONT_ENDS + "/")):
        faults.append(f"src/{folder}/ has no floor in tests/layers/check_layers.py")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"includes run downwards in {src}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
