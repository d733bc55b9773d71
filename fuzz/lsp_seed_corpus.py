#!/usr/bin/env python3
"""Writes the seed corpus of the language server's fuzz target,
fuzz/corpus-lsp/: sessions that open a golden case or an example and ask
every question of it, in both input forms of fuzz/lsp_fuzzer.cpp (the
first byte odd: bodies separated by 1Eh, framed by the target; even: the
byte stream with its headers). Inputs are kept under the fuzz run's
-max_len of 8192 bytes."""

import glob
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus-lsp")
MAX_LEN = 8192
URI = "file:///f.asm"


def session(text, questions, options=None):
    init = {"capabilities": {}}
    if options:
        init["initializationOptions"] = options
    msgs = [{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": init},
            {"jsonrpc": "2.0", "method": "initialized", "params": {}},
            {"jsonrpc": "2.0", "method": "textDocument/didOpen",
             "params": {"textDocument": {"uri": URI, "languageId": "kasm51", "version": 1, "text": text}}}]
    td = {"uri": URI}
    n = 2
    for method, line, character in questions:
        params = {"textDocument": td, "position": {"line": line, "character": character}}
        if method == "textDocument/rename":
            params["newName"] = "renamed"
        if method == "textDocument/references":
            params["context"] = {"includeDeclaration": True}
        if method in RANGED:
            params = {"textDocument": td, "range": {"start": {"line": line, "character": 0},
                                                    "end": {"line": line + 3, "character": character}},
                      "context": {"diagnostics": []}}
        msgs.append({"jsonrpc": "2.0", "id": n, "method": method, "params": params})
        n += 1
    msgs.append({"jsonrpc": "2.0", "method": "textDocument/didChange",
                 "params": {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [
                     {"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 3}},
                      "text": "\tmov a,"}]}})
    msgs.append({"jsonrpc": "2.0", "id": n, "method": "textDocument/documentSymbol", "params": {"textDocument": td}})
    for k, (method, params) in enumerate([
            ("textDocument/formatting", {"textDocument": td, "options": {"tabSize": 8, "insertSpaces": False}}),
            ("textDocument/foldingRange", {"textDocument": td}),
            ("textDocument/selectionRange", {"textDocument": td, "positions": [{"line": 2, "character": 3}]}),
            ("textDocument/prepareCallHierarchy", {"textDocument": td, "position": {"line": 2, "character": 1}}),
            ("workspace/symbol", {"query": "a"}),
            ("textDocument/diagnostic", {"textDocument": td})]):
        msgs.append({"jsonrpc": "2.0", "id": n + 200 + k, "method": method, "params": params})
    msgs.append({"jsonrpc": "2.0", "method": "workspace/didChangeConfiguration",
                 "params": {"settings": {"kasm51": {"encoding": "cp437", "inlayHints": True}}}})
    msgs.append({"jsonrpc": "2.0", "id": n + 100, "method": "textDocument/semanticTokens/full", "params": {"textDocument": td}})
    msgs.append({"jsonrpc": "2.0", "id": n + 101, "method": "textDocument/codeLens", "params": {"textDocument": td}})
    msgs.append({"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": td}})
    msgs.append({"jsonrpc": "2.0", "id": n + 1, "method": "shutdown"})
    msgs.append({"jsonrpc": "2.0", "method": "exit"})
    return [json.dumps(m).encode() for m in msgs]


RANGED = ["textDocument/codeAction", "textDocument/inlayHint", "textDocument/semanticTokens/range"]
QUESTIONS = ["textDocument/hover", "textDocument/definition", "textDocument/references",
             "textDocument/completion", "textDocument/signatureHelp", "textDocument/prepareRename",
             "textDocument/rename", "textDocument/documentHighlight"] + RANGED


def write(name, bodies):
    framed = b"\x01" + b"\x1e".join(bodies)
    raw = b"\x00" + b"".join(b"Content-Length: %d\r\n\r\n" % len(b) + b for b in bodies)
    for suffix, data in (("framed", framed), ("raw", raw)):
        if len(data) <= MAX_LEN:
            with open(os.path.join(OUT, "%s_%s" % (name, suffix)), "wb") as f:
                f.write(data)


def main():
    for f in glob.glob(os.path.join(OUT, "*")):
        os.remove(f)
    sources = sorted(glob.glob(os.path.join(ROOT, "tests/cases/*.asm")) + glob.glob(os.path.join(ROOT, "examples/*.asm")))
    for path in sources:
        text = open(path, "rb").read().decode("utf-8", errors="replace")[:2500]
        lines = text.split("\n")
        questions = []
        for i, line in enumerate(lines[:40]):
            for method in QUESTIONS:
                if (i + len(method)) % 7 == 0:
                    questions.append((method, i, min(len(line), 1 + (i * 3) % 12)))
        options = {"encoding": "latin1"} if len(questions) % 2 else None
        write(os.path.splitext(os.path.basename(path))[0], session(text, questions[:40], options))
    # Faults of the stream itself.
    write("faults", [b"{not json", b"[]", b'{"jsonrpc":"2.0","id":{},"method":"x"}',
                     b'{"jsonrpc":"2.0","id":3,"method":"textDocument/hover"}',
                     b'{"jsonrpc":"2.0","method":"exit"}'])
    # Versions that are no integer of the protocol's range, and a change
    # whose range runs backwards.
    opened = b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"%s","version":%s,"text":"\\tnop\\n"}}}'
    changed = (b'{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"%s","version":%s},'
               b'"contentChanges":[{"range":{"start":{"line":0,"character":3},"end":{"line":0,"character":1}},"text":"x"}]}}')
    write("versions", [json.dumps({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}).encode(),
                       opened % (URI.encode(), b"3e31"), opened % (URI.encode(), b"1"),
                       changed % (URI.encode(), b"-3e31"), changed % (URI.encode(), b"2147483648"),
                       changed % (URI.encode(), b"2"),
                       b'{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"%s"},'
                       b'"position":{"line":0,"character":1}}}' % URI.encode()])
    with open(os.path.join(OUT, "headers_raw"), "wb") as f:
        f.write(b"\x00Content-Length: 99999999\r\n\r\n  Content-Lenght: 3\r\n\r\nabc\n\nContent-Length: 2\r\n\r\n{}")
    print("fuzz/lsp_seed_corpus.py: seeds in fuzz/corpus-lsp/:", len(os.listdir(OUT)))


if __name__ == "__main__":
    main()
