#!/usr/bin/env python3
"""The language server's latency: the time from a didChange to the
publishDiagnostics for it, on one program, measured as an editor's client
sees it (through the pipes, the JSON both ways included).

Usage: lsp_latency.py KASM51_LSP PROGRAM [CHANGES]

The program is opened, then changed CHANGES times (default 200), one
change at a time, each sent alone and waited for:
  - edits: an immediate operand of an instruction in the middle of the
    program gets another value, so both passes run on every change;
  - errors: the same place gets an undefined name, so only pass 1 runs
    (and the name is then marked);
  - whole texts: the client sends the whole text on every change instead
    of the edit (a client without incremental changes).
Then the questions an editor asks of the visible part, each asked
CHANGES / 4 times on the program as the last change left it: inlay hints
and semantic tokens for 60 lines around the changed one, completion of an
operand there, a hover on its mnemonic, and formatting the whole program.
Prints the median, the 90th percentile, the minimum and the maximum of
each, in milliseconds, and the median of the edits on the last line as
"median_edit_ms N".
"""

import json
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from lsp_client import Client  # noqa: E402

URI = "file:///bench/prog.asm"


def timed(client, version, change):
    client.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": version}, "contentChanges": [change]})
    start = time.perf_counter()
    diagnostics = client.diagnostics(URI, version)
    return (time.perf_counter() - start) * 1000, diagnostics


def summary(name, times):
    times = sorted(times)
    p90 = times[min(len(times) - 1, int(len(times) * 0.9))]
    print("  %-12s median %7.2f   p90 %7.2f   min %7.2f   max %7.2f   (%d changes)"
          % (name, statistics.median(times), p90, times[0], times[-1], len(times)))


def main():
    server, program = sys.argv[1:3]
    changes = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    text = open(program, encoding="utf-8").read()
    lines = text.split("\n")
    # An immediate operand near the middle: "mov a,#N".
    line = next(i for i in range(len(lines) // 2, len(lines)) if re.match(r"^\s*mov\s+a,#\d+\s*$", lines[i]))
    column = lines[line].index("#") + 1
    old = lines[line][column:].strip()
    span = {"start": {"line": line, "character": column}, "end": {"line": line, "character": column + len(old)}}

    client = Client(server)
    client.initialize()
    client.open(URI, text)
    start = time.perf_counter()
    assert client.diagnostics(URI, 1) == [], "the program has errors"
    print("  open: %.1f ms, %d lines, %d bytes; changing line %d" % ((time.perf_counter() - start) * 1000, len(lines), len(text), line + 1))

    version = 1
    edits, errors, whole = [], [], []
    value = old
    for i in range(changes):
        version += 1
        new = str((int(value) + 1) % 256)
        ms, diags = timed(client, version, {"range": span, "text": new})
        assert diags == [], diags
        span["end"]["character"] = column + len(new)
        value = new
        edits.append(ms)
    for i in range(changes // 4):
        version += 1
        ms, diags = timed(client, version, {"range": span, "text": "nowhere"})
        assert len(diags) == 1, diags
        errors.append(ms)
        span["end"]["character"] = column + len("nowhere")
        version += 1
        timed(client, version, {"range": span, "text": value})
        span["end"]["character"] = column + len(value)
    for i in range(changes // 4):
        version += 1
        lines[line] = lines[line][:column] + str((int(value) + i + 1) % 256)
        ms, diags = timed(client, version, {"text": "\n".join(lines)})
        assert diags == [], diags
        whole.append(ms)
    # The visible part: 60 lines around the changed one.
    visible = {"start": {"line": max(0, line - 30), "character": 0}, "end": {"line": line + 30, "character": 0}}
    td = {"uri": URI}
    asked = {"inlay hints": [], "semantic tokens": [], "completion": [], "hover": [], "formatting": []}
    for i in range(max(1, changes // 4)):
        for name, method, params in [
            ("inlay hints", "textDocument/inlayHint", {"textDocument": td, "range": visible}),
            ("semantic tokens", "textDocument/semanticTokens/range", {"textDocument": td, "range": visible}),
            ("completion", "textDocument/completion", {"textDocument": td, "position": {"line": line, "character": column}}),
            ("hover", "textDocument/hover", {"textDocument": td, "position": {"line": line, "character": column - 3}}),
            ("formatting", "textDocument/formatting", {"textDocument": td, "options": {"tabSize": 8, "insertSpaces": False}}),
        ]:
            start = time.perf_counter()
            answer = client.result(method, params)
            asked[name].append((time.perf_counter() - start) * 1000)
            assert answer, (name, answer)
    assert client.shutdown() == 0
    print("  times from didChange to its publishDiagnostics (ms):")
    summary("edits", edits)
    summary("errors", errors)
    summary("whole texts", whole)
    print("  times of the questions of 60 visible lines, and of formatting the whole program (ms):")
    for name, times in asked.items():
        summary(name, times)
    print("median_edit_ms %.2f" % statistics.median(edits))


if __name__ == "__main__":
    main()
