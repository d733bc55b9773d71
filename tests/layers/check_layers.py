#!/usr/bin/env python3
"""Checks that includes run one way: from the front ends down to the
library's ground floor, never back up.

Every folder of src/ has a floor; a file may include headers of its own
folder and of folders on lower floors only. Folders on one floor do not
include each other. A front end (src/frontends/NAME/) may include any
library folder and the front ends' shared protocol plumbing
(src/frontends/protocol/, included as "protocol/..."), but no other
front end. Tests (*_test.cpp) are exempt:
they may drive a whole run from any floor.
"""
import pathlib
import re
import sys



def read_floors(src):
    """The floor of each library folder, from src/LAYERS: a folder and its
    floor on each line that is not a comment."""
    floors = {}
    for line in (src / "LAYERS").read_text().splitlines():
        words = line.split()
        if words and not words[0].startswith("#"):
            floors[words[0]] = int(words[1])
    return floors


FLOORS = {}
FRONT_ENDS = "frontends"
SHARED = "protocol"  # src/frontends/protocol/: what the protocol front ends share

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.M)


def folder_of(path, src):
    parts = path.relative_to(src).parts
    if parts[0] == FRONT_ENDS:
        return FRONT_ENDS + "/" + parts[1]
    return parts[0]


def allowed(here, there):
    if here.startswith(FRONT_ENDS + "/"):
        return there in FLOORS or there == SHARED
    if here == there:
        return True
    if here not in FLOORS or there not in FLOORS:
        return False
    return FLOORS[there] < FLOORS[here]


def main():
    src = pathlib.Path(sys.argv[1]).resolve()
    FLOORS.update(read_floors(src))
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
        faults.append(f"src/{folder}/ has no floor in src/LAYERS")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"includes run downwards in {src}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
