#!/usr/bin/env python3
"""What open documents cost kasm51-lsp: the server's resident memory
after opening DOCUMENTS copies of a program (each assembled, its
diagnostics published), less its memory before, per byte of text.

Usage: lsp_memory.py KASM51_LSP PROGRAM [DOCUMENTS]

The DOCUMENTS (default 300) copies are opened one after another; the last
ones used keep their assemblies (8 of them), every other one its text.
Prints the bytes of memory per byte of text, over all the documents, as
"bytes_per_byte N" on the last line.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from lsp_client import Client  # noqa: E402


def main():
    server, program = sys.argv[1:3]
    documents = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    text = open(program, encoding="utf-8").read()
    client = Client(server)
    client.initialize()

    def resident():
        with open("/proc/%d/status" % client.proc.pid) as f:
            return next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmRSS"))

    before = resident()
    for i in range(documents):
        uri = "file:///bench/copy%d.asm" % i
        client.open(uri, text)
        assert client.diagnostics(uri) == [], "the program has errors"
    after = resident()
    assert client.shutdown() == 0
    total = documents * len(text.encode())
    print("  %d documents of %d bytes: %.0f MB of text, %.0f MB more resident memory"
          % (documents, len(text.encode()), total / 1e6, (after - before) / 1e6))
    print("bytes_per_byte %.2f" % ((after - before) / total))


if __name__ == "__main__":
    main()
