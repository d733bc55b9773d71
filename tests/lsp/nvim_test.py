#!/usr/bin/env python3
"""The language server in a real editor: Neovim, headless, with its own
LSP client and the setup in editors/vim/lua/kasm51.lua (its default
mappings and the options it passes on), opens programs with errors (one
with a lone CR) and one without, and must show the diagnostics of
kasm51's error file for each (line and message), a hover by K on a label
with its value from kasm51's symbol report, jump to a label's definition
by gd, complete a jump target by <C-x><C-o>, run the label's code lens by
<leader>cl, show the form of an operand typed by <C-k>, format a buffer by
<leader>f, and apply quick fixes (a misspelt name, an empty line, an SJMP
out of reach) that remove their errors.

Usage: nvim_test.py KASM51_LSP KASM51 SOURCE_DIR
Exit status 0 when everything holds, 1 when not, 77 (skipped) when nvim
is not installed.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import dos_pieces  # noqa: E402

SKIPPED = 77


def expected(kasm51, path, work):
    """(line, message) of every error kasm51 reports for the file, and
    its listing."""
    name = os.path.splitext(os.path.basename(path))[0]
    src = os.path.join(work, name + ".asm")
    shutil.copy(path, src)
    subprocess.run([kasm51, src, os.path.join(work, name + ".lst")], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, timeout=60)
    data = open(src, "rb").read()
    text = data.decode("utf-8")
    starts = [0] + [m.end() for m in re.finditer(b"\n", data)]
    pieces = dos_pieces(data)
    lines = text.split("\n")
    want = []
    for line in open(os.path.join(work, name + ".err")).read().splitlines():
        m = re.match(r"^ *(\d+):  (.*)$", line)
        if m:
            begin = pieces[int(m.group(1)) - 1][0]
            want.append("%d %s" % (max(i for i, s in enumerate(starts) if s <= begin), m.group(2)))
        else:
            # An undefined name: marked on every line that names it.
            word = line.split(" : ", 1)[1].lower()
            want += ["%d %s" % (i, line) for i, l in enumerate(lines)
                     if re.search(r"\b%s\b" % re.escape(word), l.split(";")[0].lower())]
    listing = open(os.path.join(work, name + ".lst"), encoding="latin-1").read()
    return src, sorted(want), lines, listing


def main():
    server, kasm51, source = (os.path.abspath(p) for p in sys.argv[1:4])
    nvim = shutil.which("nvim")
    if not nvim:
        print("nvim is not installed (Debian package neovim): skipped")
        return SKIPPED
    with tempfile.TemporaryDirectory() as work:
        files = []
        # A carriage return alone ends no line in Neovim, nor in kasm51:
        # the errors behind it must land on their lines.
        lone_cr = os.path.join(work, "made")
        os.mkdir(lone_cr)
        lone_cr = os.path.join(lone_cr, "lone_cr.asm")
        with open(lone_cr, "wb") as f:
            f.write(b"\tnop\r\tnopx ; a lone CR\n\tbad\n\tsjmp nowhere\r\n\tend\n")
        with open(os.path.join(work, "made", "signature.asm"), "w") as f:
            f.write("\tmov p1.0\n\tend\n")
        with open(os.path.join(work, "made", "format.asm"), "w") as f:
            f.write("count data 30h\nstart: mov a,#1 ; one\n\tdjnz count,start\n\tend\n")
        with open(os.path.join(work, "made", "blank.asm"), "w") as f:
            f.write("\tnop\n\n\tend\n")
        with open(os.path.join(work, "made", "far.asm"), "w") as f:
            f.write("\tsjmp far\n\tds 200\nfar:\tnop\n\tend\n")
        with open(os.path.join(work, "made", "fix.asm"), "w") as f:
            f.write("loop:\tdjnz r7,lop\n\tsjmp lop\n\tend\n")
        for path in ["tests/lsp/errors.asm", lone_cr, "examples/demo.asm"]:
            src, want, lines, listing = expected(kasm51, os.path.join(source, path), work)
            files.append({"path": src, "diagnostics": want})
        # demo.asm: a hover on the label of "ljmp start", and the jump to it.
        use = next(i for i, l in enumerate(lines) if re.match(r"^\s*ljmp\s+start\b", l))
        definition = next(i for i, l in enumerate(lines) if l.startswith("start:"))
        value = re.search(r"^ +START: +([0-9A-F]+)$", listing, re.M).group(1)
        spec = {
            "server": server,
            "files": files,
            "hover": {"line": use, "column": lines[use].index("start") + 1,
                      "starts": "**START**: label, value `%sh`" % value.rjust(4, "0")},
            "definition": {"line": definition},
            # <leader>cl on the label: the server tells its block's count.
            "lens": {"starts": "START: "},
            # <C-k> with the cursor inside "p1.0": MOV bit,C.
            "signature": {"path": os.path.join(work, "made", "signature.asm"), "column": 7, "want": "MOV bit,C"},
            # <leader>f: the fields in columns, by tabs as the file indents.
            "format": {"path": os.path.join(work, "made", "format.asm"),
                       "want": ["count\tdata\t30h", "start:\tmov\ta,#1\t\t; one", "\tdjnz\tcount,start", "\tend"]},
            # A quick fix, through Neovim's code action and its edit.
            # The trap of an empty line, and an SJMP out of reach in its page.
            "fixes": [{"path": os.path.join(work, "made", "fix.asm"), "line": 1,
                       "title": "Change 'lop' to 'loop'",
                       "fixed": ["loop:\tdjnz r7,loop", "\tsjmp loop", "\tend"]},
                      {"path": os.path.join(work, "made", "blank.asm"), "line": 1,
                       "title": "Make the empty line a comment line",
                       "fixed": ["\tnop", ";", "\tend"]},
                      {"path": os.path.join(work, "made", "far.asm"), "line": 0,
                       "title": "Use AJMP",
                       "fixed": ["\tajmp far", "\tds 200", "far:\tnop", "\tend"]}],
            # Completion by <C-x><C-o> of "sjmp st" on the clean file.
            "complete": {"typed": "\tsjmp st", "want": "start"},
            "result": os.path.join(work, "result.json"),
        }
        spec_path = os.path.join(work, "spec.json")
        with open(spec_path, "w") as f:
            json.dump(spec, f)
        env = dict(os.environ, KASM51_NVIM_SPEC=spec_path, HOME=work, XDG_STATE_HOME=work,
                   XDG_DATA_HOME=work, XDG_CONFIG_HOME=work)
        try:
            run = subprocess.run(
                [nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n",
                 "--cmd", "set runtimepath^=" + os.path.join(source, "editors/vim"),
                 "-c", "luafile " + os.path.join(source, "tests/lsp/nvim_test.lua")],
                env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=int(os.environ.get("KASM51_NVIM_TIMEOUT", "120")))
        except subprocess.TimeoutExpired as e:
            print("nvim did not finish in time; its output:\n", e.stdout, e.stderr)
            return 1
        try:
            result = json.load(open(spec["result"]))
        except (OSError, ValueError):
            print("nvim wrote no result; its output:\n", run.stdout, run.stderr)
            return 1
        for line in result["log"]:
            print(line)
        if run.returncode != 0 or result["failures"]:
            for failure in result["failures"]:
                print("FAIL:", failure)
            print("nvim exit status", run.returncode, run.stderr[-2000:])
            return 1
        print("nvim %s: diagnostics, hover (K), definition (gd), completion (<C-x><C-o>), a code lens, signature help, "
              "formatting and quick fixes as kasm51 says"
              % result.get("version", "?"))
        return 0


if __name__ == "__main__":
    sys.exit(main())
