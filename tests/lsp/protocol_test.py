#!/usr/bin/env python3
"""Protocol tests of kasm51-lsp: raw JSON-RPC over the server's standard
input and output.

- Diagnostics: every golden case and example is assembled by kasm51 and
  opened in the server; the errors published must be exactly the lines of
  kasm51's error file (and its "BAD ORG"), each on the editor line and
  within the columns of the piece it was reported on (on the name at
  fault, or the statement without its comment), with the same message.
- Quick fixes: each, applied and assembled again by kasm51, removes its
  error and leaves every other message as it was.
- Hover, definition, references, rename, document symbols, completion and
  signature help, checked against kasm51's listing where bytes are shown.
- Every bad input: malformed headers, bodies that are not JSON, missing or
  wrong ids, unknown methods, requests before initialize and after
  shutdown, a message of 100 MB, documents of binary bytes, NUL and Ctrl-Z;
  the server must answer as the protocol prescribes and go on serving.
- Exit statuses: shutdown then exit 0, exit alone 1, end of input.

Usage: protocol_test.py KASM51_LSP KASM51 SOURCE_DIR
"""

import glob
import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, Positions, ServerError, dos_pieces, frame  # noqa: E402

SERVER, KASM51, SOURCE = sys.argv[1:4]
failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def uri_of(name):
    return "file:///work/" + name


def kasm51_errors(data):
    """kasm51's error file and console for these source bytes."""
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "prog.asm")
        with open(src, "wb") as f:
            f.write(data)
        run = subprocess.run(
            [KASM51, src, os.path.join(work, "prog.lst")],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=60,
        )
        with open(os.path.join(work, "prog.err"), "rb") as f:
            err = f.read().decode("utf-8", errors="replace")
        listing = open(os.path.join(work, "prog.lst"), "rb").read()
    return err, run.stdout.decode("latin-1"), run.returncode, listing


def expected_diagnostics(data, text, encoding="utf-16"):
    """What the server must publish for these bytes, from kasm51's own
    outputs: (line, start, end, message) of every numbered error and BAD
    ORG, and the undefined names."""
    err, console, _, _ = kasm51_errors(data)
    pos = Positions(text, encoding)
    pieces = dos_pieces(data)
    numbered, undefined = [], []

    def at_piece(number, message):
        begin, end = pieces[number - 1] if number - 1 < len(pieces) else (len(data), len(data))
        b, e = pos.position(begin), pos.position(end)
        numbered.append((b["line"], b["character"], e["line"], e["character"], message))

    for line in err.splitlines():
        m = re.match(r"^ *(\d+):  (.*)$", line)
        if m:
            at_piece(int(m.group(1)), m.group(2))
        elif line.startswith("undefined identification : "):
            undefined.append(line)
    for m in re.finditer(r"^ *(\d+): BAD ORG$", console, re.M):
        at_piece(int(m.group(1)), "BAD ORG")
    return sorted(numbered), undefined


def published(diagnostics):
    numbered, undefined = [], []
    for d in diagnostics:
        if d.get("severity") != 1:
            continue
        r = d["range"]
        item = (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"], d["message"])
        check(d.get("source") == "kasm51", "source kasm51: %r" % d)
        (undefined if d["message"].startswith("undefined identification : ") else numbered).append(item)
    return sorted(numbered), undefined


def compare_diagnostics(client, name, data, encoding="utf-16"):
    text = data.decode("utf-8")
    uri = uri_of(name)
    client.open(uri, text)
    got = client.diagnostics(uri)
    want_numbered, want_undefined = expected_diagnostics(data, text, encoding)
    got_numbered, got_undefined = published(got)
    # Each error on the piece it was reported on: within its columns (on
    # the name at fault, or the statement without its comment).
    def within(got, piece):
        return got[4] == piece[4] and (piece[0], piece[1]) <= (got[0], got[1]) and (got[2], got[3]) <= (piece[2], piece[3])
    check(len(got_numbered) == len(want_numbered) and all(within(g, w) for g, w in zip(got_numbered, want_numbered)),
          "%s: errors %r, kasm51 says %r" % (name, got_numbered, want_numbered))
    # An undefined name is marked at every line that uses it: each such
    # line holds the name, and each name of the error file is marked.
    lines = text.splitlines()
    equs = re.findall(r"^(\w+)\s+equ\s+(\S+)", text.lower(), re.M)
    for line, col, end_line, end_col, message in got_undefined:
        word = message.split(" : ", 1)[1].lower()
        here = lines[line].lower() if line < len(lines) else ""
        # The line names it, or an EQU name whose text names it.
        check(word in here or any(name in here and word in value for name, value in equs),
              "%s: %r marked on line %d: %r" % (name, message, line, lines[line] if line < len(lines) else None))
    check(sorted(set(u[4] for u in got_undefined)) == sorted(set(want_undefined)),
          "%s: undefined names %r, kasm51 says %r" % (name, got_undefined, want_undefined))
    client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    check(client.diagnostics(uri) == [], "%s: closing clears the diagnostics" % name)
    return got


def test_diagnostics_against_kasm51():
    client = Client(SERVER)
    client.initialize()
    sources = sorted(glob.glob(os.path.join(SOURCE, "tests/cases/*.asm")) + glob.glob(os.path.join(SOURCE, "examples/*.asm")))
    compared = 0
    for path in sources:
        data = open(path, "rb").read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            continue  # an editor's document is Unicode text
        compare_diagnostics(client, os.path.basename(path), data)
        compared += 1
    check(compared >= 20, "compared %d sources" % compared)

    # Made for the server: pieces of long lines, CR LF, Ctrl-Z, NUL,
    # characters outside ASCII (UTF-16 columns), undefined names.
    long_line = "mov a,r0".ljust(119) + "nopx\n"
    made = {
        "long.asm": long_line + "  " + "x" * 150 + "\nend\n",
        "exactly119.asm": ";" * 119 + "\nend\n",
        "crlf.asm": "start: nop\r\n bad\r\n sjmp start\r\nend\r\n\x1a more text\r\n",
        "nul.asm": "nop\0 x\n mov a,\x00\nend\n",
        "unicode.asm": "; caf\u00e9 \U0001F600\n\u00e9\U0001F600: sjmp nowhere ; \u00e9\n"
        + "\U0001F600".join(["mov a,"] * 30)
        + "\n ljmp nowhere\nend\n",
        "binary.asm": "".join(chr(c) for c in range(1, 256)) + "\n" + "".join(chr(c) for c in range(255, 0, -1)),
        "bad_org.asm": "org 10h\nnop\norg 5\nend\n",
        "undefined.asm": "x equ far\n sjmp x\n ljmp far\n mov a,#far+1\nend\n",
    }
    for name, text in made.items():
        compare_diagnostics(client, name, text.encode("utf-8"))
    check(client.shutdown() == 0, "shutdown then exit: status 0")

    # The same with positions in UTF-8 bytes, when the client offers them.
    client = Client(SERVER)
    caps = client.initialize(["utf-8", "utf-16"])
    check(caps["capabilities"]["positionEncoding"] == "utf-8", "utf-8 positions offered and taken")
    compare_diagnostics(client, "unicode8.asm", made["unicode.asm"].encode("utf-8"), "utf-8")
    client.shutdown()
    client = Client(SERVER)
    caps = client.initialize(["utf-32"])
    check(caps["capabilities"]["positionEncoding"] == "utf-16", "utf-16 positions without utf-8 offered")
    client.shutdown()


def hover_text(client, uri, line, character):
    r = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}})
    return r["contents"]["value"] if r else None


def test_hover_against_listing():
    """A hover on every mnemonic of the demo shows its listing fields."""
    path = os.path.join(SOURCE, "examples/demo.asm")
    data = open(path, "rb").read()
    text = data.decode("utf-8")
    _, _, status, listing = kasm51_errors(data)
    check(status == 0, "demo.asm assembles")
    # The listing, line by line, matched to the source lines in order: a
    # line with bytes is the 17-character fields, then the source line or,
    # for a later item of a DB or DW, nothing.
    lines = text.split("\n")
    fields = {}
    source_line = -1
    for line in listing.decode("latin-1").splitlines():
        if line == "     INCLUDE IN HASHTAB:":
            break  # the symbol report
        has_fields = re.match(r"^[0-9A-F]{4}  [0-9A-F]{2}", line) is not None
        rest = line[17:] if has_fields else line[3:] if line.startswith("\t\t\t") else line
        if not (has_fields and rest == ""):
            source_line = lines.index(rest, source_line + 1)
        if has_fields:
            fields.setdefault(source_line, []).append(line[:17].rstrip())
    client = Client(SERVER)
    client.initialize()
    uri = uri_of("demo.asm")
    client.open(uri, text)
    check(client.diagnostics(uri) == [], "demo.asm: no diagnostics")
    hovered = 0
    for number, line in enumerate(lines):
        if number not in fields:
            continue
        m = re.match(r"^(?:\w+:)?\s*([a-z]+)", line)
        if not m:
            continue
        h = hover_text(client, uri, number, m.start(1) + 1) or ""
        block = re.search(r"```\n(.*?)```", h, re.S)
        shown = block.group(1).splitlines() if block else None
        check(shown == fields[number], "hover on %r shows %r, the listing %r" % (line, shown, fields[number]))
        data_line = m.group(1) in ("db", "dw")
        pattern = r"\n\n\d+ bytes?$" if data_line else r"\n\n[123] bytes?, [124] machine cycles? \("
        check(re.search(pattern, h) is not None, "length and cycles: %r" % h)
        hovered += 1
    check(hovered > 50, "hovered %d mnemonics" % hovered)
    client.shutdown()


DOC = (
    "count data 30h\n"  # 0
    "led equ p1.0\n"  # 1
    "\torg 100h\n"  # 2
    "start: mov count,#10\n"  # 3
    "loop:\tcpl led\n"  # 4
    "\tdjnz count,loop\n"  # 5
    "\tsjmp start\n"  # 6
    "\tend\n"  # 7
)


def pos(line, character):
    return {"line": line, "character": character}


def rng(line, start, end):
    return {"start": pos(line, start), "end": pos(line, end)}


def open_doc(name):
    """A server with DOC open, clean, as name."""
    client = Client(SERVER)
    client.capabilities = client.initialize()["capabilities"]
    uri = uri_of(name)
    client.open(uri, DOC)
    check(client.diagnostics(uri) == [], "%s: clean" % name)
    return client, uri, {"uri": uri}


def test_questions():
    client, uri, td = open_doc("doc.asm")

    h = hover_text(client, uri, 6, 8)
    check(h.startswith("**START**: label, value `0100h`"), "hover on a label: %r" % h)
    h = hover_text(client, uri, 5, 7)
    check(h.startswith("**COUNT**: DATA name, value `30h`"), "hover on a DATA name: %r" % h)
    h = hover_text(client, uri, 4, 10)
    check(h.startswith("**led**: EQU name, replaced by `p1.0`"), "hover on an EQU name: %r" % h)
    h = hover_text(client, uri, 1, 9)
    check(h.startswith("**p1**: built-in register, address `90h`"), "hover on a built-in name: %r" % h)
    h = hover_text(client, uri, 5, 2)
    check("DJNZ" in h and "0105  D530FB" in h and "3 bytes, 2 machine cycles" in h, "hover on djnz: %r" % h)
    check(hover_text(client, uri, 7, 0) is None, "hover on blanks: null")

    d = client.result("textDocument/definition", {"textDocument": td, "position": pos(5, 13)})
    check(d == {"uri": uri, "range": rng(4, 0, 4)}, "definition of loop: %r" % d)
    d = client.result("textDocument/definition", {"textDocument": td, "position": pos(4, 10)})
    check(d == {"uri": uri, "range": rng(1, 0, 3)}, "definition of an EQU name: %r" % d)
    d = client.result("textDocument/definition", {"textDocument": td, "position": pos(5, 2)})
    check(d is None, "definition of a mnemonic: null")

    refs = client.result("textDocument/references", {"textDocument": td, "position": pos(0, 2), "context": {"includeDeclaration": True}})
    check([r["range"] for r in refs] == [rng(0, 0, 5), rng(3, 11, 16), rng(5, 6, 11)], "references of count: %r" % refs)
    refs = client.result("textDocument/references", {"textDocument": td, "position": pos(0, 2), "context": {"includeDeclaration": False}})
    check(len(refs) == 2, "references without the declaration: %r" % refs)

    prep = client.result("textDocument/prepareRename", {"textDocument": td, "position": pos(6, 7)})
    check(prep == {"range": rng(6, 6, 11), "placeholder": "start"}, "prepareRename: %r" % prep)
    edit = client.result("textDocument/rename", {"textDocument": td, "position": pos(6, 7), "newName": "begin"})
    check(sorted(e["range"]["start"]["line"] for e in edit["changes"][uri]) == [3, 6] and all(e["newText"] == "begin" for e in edit["changes"][uri]),
          "rename: %r" % edit)
    for new, message in [("loop", "'loop' is already a name in this document."), ("acc", "'acc' is a built-in name."),
                         ("1st", "'1st' is not a valid name"), ("dptr", "'dptr' is not a valid name")]:
        answer = client.request("textDocument/rename", {"textDocument": td, "position": pos(6, 7), "newName": new})
        err = answer.get("error", {})
        check(err.get("code") == -32803 and err.get("message", "").startswith(message), "rename to %s refused: %r" % (new, answer))

    syms = client.result("textDocument/documentSymbol", {"textDocument": td})
    check([(s["name"], s["kind"], s["selectionRange"]["start"]["line"]) for s in syms] ==
          [("count", 13, 0), ("led", 14, 1), ("start", 12, 3)] and
          [(s["name"], s["selectionRange"]["start"]["line"]) for s in syms[2]["children"]] == [("loop", 4)] and
          syms[2]["range"] == rng(3, 0, 0) | {"end": pos(7, 4)}, "document symbols, nested by routine: %r" % syms)

    comp = client.result("textDocument/completion", {"textDocument": td, "position": pos(4, 12)})
    labels = [i["label"] for i in comp["items"]]
    check(labels == ["led"], "completion of 'le': %r" % labels)
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                             "contentChanges": [{"range": rng(7, 0, 0), "text": "\tdj"}]})
    comp = client.result("textDocument/completion", {"textDocument": td, "position": pos(7, 3)})
    check([i["label"] for i in comp["items"]] == ["djnz"], "completion of a mnemonic: %r" % comp)
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3},
                                             "contentChanges": [{"range": rng(7, 0, 3), "text": "\tmov "}]})
    comp = client.result("textDocument/completion", {"textDocument": td, "position": pos(7, 5)})
    labels = {i["label"] for i in comp["items"]}
    # MOV's first operand: A, Rn, @Ri, DPTR, C, a direct address or a bit:
    # no mnemonic, no label.
    check({"count", "led", "acc", "a", "r3", "@r0", "dptr", "c", "p1"} <= labels and not labels & {"start", "loop", "mov", "org"},
          "completion of MOV's first operand: %r" % sorted(labels))
    check(all(i["textEdit"]["range"] == rng(7, 5, 5) for i in comp["items"]), "completion replaces the word typed")
    comp = client.result("textDocument/completion", {"textDocument": td, "position": pos(6, 7)})
    check([i["label"] for i in comp["items"]] == ["start"] and comp["items"][0]["textEdit"]["range"] == rng(6, 6, 7),
          "completion of a jump target: %r" % comp)
    hl = client.result("textDocument/documentHighlight", {"textDocument": td, "position": pos(5, 13)})
    check([(h["range"]["start"]["line"], h["kind"]) for h in hl] == [(4, 3), (5, 2)], "highlights tell definitions from uses: %r" % hl)

    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 4},
                                             "contentChanges": [{"range": rng(7, 0, 5), "text": "\tmov r3,"}]})
    sig = client.result("textDocument/signatureHelp", {"textDocument": td, "position": pos(7, 8)})
    active = sig["signatures"][sig["activeSignature"]]
    check(active["label"] == "MOV Rn,A" and sig["activeParameter"] == 1, "signature help: %r" % sig)
    check(active["parameters"] == [{"label": [4, 6]}, {"label": [7, 8]}], "parameter offsets: %r" % active)

    # Changes coalesce: five that arrive together (in one write, so the
    # server finds them all waiting) are assembled once, for the last.
    client.send_raw(b"".join(
        frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
               "params": {"textDocument": {"uri": uri, "version": v},
                          "contentChanges": [{"text": DOC.replace("10", str(v))}]}})
        for v in range(5, 10)))
    client.result("textDocument/hover", {"textDocument": td, "position": pos(0, 0)})
    versions = [n["params"]["version"] for n in client.notifications if n["method"] == "textDocument/publishDiagnostics"]
    check(versions[-1:] == [9] and 5 not in versions, "diagnostics of the last change only: %r" % versions)
    client.notifications.clear()
    # A whole-text change that breaks the program: its errors come back.
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 10},
                                             "contentChanges": [{"text": DOC.replace("loop:", "lop:")}]})
    diags = client.diagnostics(uri, 10)
    check([(d["range"]["start"]["line"], d["message"]) for d in diags] == [(5, "undefined identification : LOOP")],
          "a change's diagnostics: %r" % diags)
    # The requests of an unopened document answer null or nothing.
    other = {"uri": uri_of("none.asm")}
    check(client.result("textDocument/hover", {"textDocument": other, "position": pos(0, 0)}) is None, "hover, unknown document")
    check(client.result("textDocument/references", {"textDocument": other, "position": pos(0, 0)}) == [], "references, unknown document")
    check(client.shutdown() == 0, "status 0")


def test_line_facts():
    """Inlay hints (each line's address, bytes and cycles, as kasm51's
    listing shows them), the cycles up to the next label, semantic tokens;
    the hints off by a setting."""
    client, uri, td = open_doc("facts.asm")
    _, _, _, listing = kasm51_errors(DOC.encode())
    fields = {}
    for l in listing.decode("latin-1").splitlines():
        m = re.match(r"^([0-9A-F]{4})  ([0-9A-F]+) +(.*)$", l)
        if m:
            fields[m.group(3).strip()] = m.group(1) + "h  " + m.group(2)
    hints = client.result("textDocument/inlayHint", {"textDocument": td, "range": rng(0, 0, 0) | {"end": pos(7, 0)}})
    lines = DOC.split("\n")
    got = {h["position"]["line"]: h["label"] for h in hints}
    want = {i: fields[l.strip()] for i, l in enumerate(lines) if l.strip() in fields}
    check(sorted(got) == sorted(want) and all(got[i].startswith(want[i]) for i in want), "inlay hints %r, listing %r" % (got, want))
    check(got.get(5, "").endswith("  2 cycles") and all(h["position"]["character"] == len(lines[h["position"]["line"]]) for h in hints),
          "hints at the lines' ends with their cycles: %r" % hints)
    lenses = client.result("textDocument/codeLens", {"textDocument": td})
    check([(l["range"]["start"]["line"], l["command"]["title"]) for l in lenses] ==
          [(3, "2 machine cycles, 3 bytes up to the next label"), (4, "5 machine cycles, 7 bytes up to the next label")],
          "code lenses: %r" % lenses)
    # Run, a lens tells its count; the server names its command.
    check(all(l["command"]["command"] == "kasm51.showCycles" for l in lenses), "a lens's command: %r" % lenses)
    client.notifications.clear()
    check(client.result("workspace/executeCommand", lenses[1]["command"]) is None, "a lens run")
    shown = [n["params"] for n in client.notifications if n["method"] == "window/showMessage"]
    check(shown == [{"type": 3, "message": "LOOP: 5 machine cycles in 3 instructions, 7 bytes up to the next label "
                                          "(each instruction once)"}], "a lens run tells: %r" % shown)
    answer = client.request("workspace/executeCommand", {"command": "kasm51.bogus", "arguments": []})
    check(answer.get("error", {}).get("code") == -32602, "an unknown command: %r" % answer)
    h = hover_text(client, uri, 4, 1)
    check("Up to the next label: 5 machine cycles in 3 instructions, 7 bytes" in h, "hover on a label: %r" % h)
    actions = client.result("textDocument/codeAction", {"textDocument": td, "range": rng(3, 0, 0) | {"end": pos(6, 3)},
                                                        "context": {"diagnostics": []}})
    check([(a["title"], "disabled" in a) for a in actions] ==
          [("Selection: 7 machine cycles, 10 bytes in 4 instructions (each once)", True)], "the cycles of a selection: %r" % actions)
    # Semantic tokens, decoded: standard types (which stock themes
    # colour), the finer kinds as modifiers.
    legend = client.capabilities["semanticTokensProvider"]["legend"]
    standard = {"namespace", "type", "class", "enum", "interface", "struct", "typeParameter", "parameter", "variable",
                "property", "enumMember", "event", "function", "method", "macro", "keyword", "modifier", "comment",
                "string", "number", "regexp", "operator", "decorator"}
    check(set(legend["tokenTypes"]) <= standard, "standard token types: %r" % legend)
    data = client.result("textDocument/semanticTokens/full", {"textDocument": td})["data"]
    tokens, line, start = [], 0, 0
    for i in range(0, len(data), 5):
        dl, ds, length, kind, mods = data[i : i + 5]
        line, start = line + dl, (start + ds if dl == 0 else ds)
        named = [m for b, m in enumerate(legend["tokenModifiers"]) if mods >> b & 1]
        tokens.append((line, lines[line][start : start + length], " ".join([legend["tokenTypes"][kind]] + named)))
    check(tokens[:7] == [(0, "count", "variable"), (0, "data", "keyword"), (0, "30h", "number"), (1, "led", "macro"),
                         (1, "equ", "keyword"), (1, "p1.0", "enumMember defaultLibrary bit"), (2, "org", "keyword")] and
          (5, "count", "variable") in tokens and (4, "loop", "function") in tokens, "semantic tokens: %r" % tokens)
    ranged = client.result("textDocument/semanticTokens/range", {"textDocument": td, "range": rng(6, 0, 11)})["data"]
    check(len(ranged) == 10 and ranged[:2] == [6, 1], "semantic tokens of a range: %r" % ranged)
    client.notify("workspace/didChangeConfiguration", {"settings": {"kasm51": {"inlayHints": False}}})
    check(client.result("textDocument/inlayHint", {"textDocument": td, "range": rng(0, 0, 0) | {"end": pos(7, 0)}}) == [],
          "inlay hints off by a setting")
    check(client.shutdown() == 0, "status 0")


def expect_error(client, code, what, id=None):
    message = client.next_response()
    err = message.get("error", {})
    check(err.get("code") == code and message.get("id", "absent") == id,
          "%s: expected error %d for id %r, got %r" % (what, code, id, message))


def test_bad_input():
    client = Client(SERVER)
    # Before initialize: requests refused, notifications dropped.
    client.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///x", "text": "nop\n", "version": 1}})
    answer = client.request("textDocument/hover", {"textDocument": {"uri": "file:///x"}, "position": pos(0, 0)})
    check(answer.get("error", {}).get("code") == -32002, "request before initialize: %r" % answer)
    client.initialize()
    again = client.request("initialize", {"capabilities": {}})
    check(again.get("error", {}).get("code") == -32600, "initialize twice: %r" % again)

    def still_serving(what):
        r = client.request("textDocument/hover", {"textDocument": {"uri": "file:///none"}, "position": pos(0, 0)})
        check(r.get("result", "absent") is None, "serving after %s: %r" % (what, r))

    client.send_raw(b"Content-Lenght: 12\r\n\r\n")
    expect_error(client, -32700, "misspelt header")
    still_serving("a misspelt header")
    client.send_raw(b"Content-Length: twelve\r\n\r\n")
    expect_error(client, -32700, "length no number")
    client.send_raw(b"Content-Length: 5\r\nContent-Length: 5\r\n\r\n{}   ")
    expect_error(client, -32700, "two lengths")
    client.send_raw(b"X" * 100000 + b"\r\n\r\n")
    expect_error(client, -32700, "a header line of 100 KB")
    still_serving("malformed headers")
    # A header right behind stray bytes on its line is still read.
    body = json.dumps({"jsonrpc": "2.0", "id": 900, "method": "shutdown-not"}).encode()
    client.send_raw(b"garbage Content-Length: %d\r\n\r\n" % len(body) + body)
    expect_error(client, -32601, "stray bytes before a header", 900)

    for body, code, what in [
        (b"{not json", -32700, "a body that is not JSON"),
        (b"\xff\xfe{}", -32700, "a body of invalid UTF-8"),
        (b"[]", -32600, "a batch"),
        (b"42", -32600, "a number"),
        (json.dumps({"jsonrpc": "2.0", "id": {"a": 1}, "method": "textDocument/hover"}).encode(), -32600, "an object id"),
        (json.dumps({"jsonrpc": "2.0", "id": 1.5, "method": "textDocument/hover"}).encode(), -32600, "a fractional id"),
        (json.dumps({"jsonrpc": "2.0", "id": None, "method": "textDocument/hover"}).encode(), -32600, "a null id"),
    ]:
        client.send_raw(frame(body))
        expect_error(client, code, what)
    client.send({"jsonrpc": "2.0", "id": 7})
    expect_error(client, -32600, "no method", 7)
    client.send({"jsonrpc": "1.0", "id": 8, "method": "textDocument/hover"})
    expect_error(client, -32600, "jsonrpc 1.0", 8)
    client.send({"jsonrpc": "2.0", "id": "s9", "method": 5})
    expect_error(client, -32600, "a method that is no string", "s9")
    client.send({"jsonrpc": "2.0", "id": 10, "method": "textDocument/unknown", "params": {}})
    expect_error(client, -32601, "an unknown method", 10)
    client.send({"jsonrpc": "2.0", "id": 11, "method": "textDocument/hover", "params": {"position": "here"}})
    expect_error(client, -32602, "params of the wrong shape", 11)
    client.send({"jsonrpc": "2.0", "id": 12, "method": "textDocument/hover",
                 "params": {"textDocument": {"uri": "file:///x"}, "position": {"line": -1, "character": 0}}})
    expect_error(client, -32602, "a negative line", 12)
    # Notifications that are unknown, or requests without an id, get no
    # answer; a response of the client is not answered either.
    client.notify("$/unknownNotification", {})
    client.send({"jsonrpc": "2.0", "method": "textDocument/hover", "params": {}})
    client.send({"jsonrpc": "2.0", "id": 99, "result": None})
    client.notify("textDocument/didChange", {"textDocument": "no"})
    still_serving("unanswered messages")

    # A message of 100 MB: skipped with bounded memory, answered with an
    # error, and the server goes on.
    size = 100 * 1000 * 1000
    client.send_raw(b"Content-Length: %d\r\n\r\n" % size)
    chunk = b" " * (1 << 20)
    sent = 0
    while sent < size:
        part = chunk[: min(len(chunk), size - sent)]
        client.send_raw(part)
        sent += len(part)
    expect_error(client, -32600, "a message of 100 MB")
    still_serving("a message of 100 MB")
    with open("/proc/%d/status" % client.proc.pid) as f:
        peak = int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))
    check(peak < 40 * 1024, "peak memory after a message of 100 MB: %d kB" % peak)
    # A claimed length beyond any number is too large too.
    client.send_raw(b"Content-Length: 99999999999999999999999999\r\n\r\n")
    client.close_input()
    expect_error(client, -32600, "a length beyond any number")
    check(client.finish() == 1, "end of input without shutdown: status 1")

    # Documents of binary bytes, NUL bytes and Ctrl-Z are assembled as
    # kasm51 assembles their UTF-8 bytes.
    client = Client(SERVER)
    client.initialize()
    for name, text in [
        ("zeros.asm", "\0" * 1000),
        ("ctrlz.asm", "\x1a\x1a nop\n"),
        ("mixed.asm", "\x1a".join("\0".join(chr(c) * 3 for c in range(0, 256, 7)) for _ in range(3))),
        ("controls.asm", "".join(chr(c) for c in range(32)) * 20),
        ("huge_line.asm", "x" * 200000 + "\n"),
    ]:
        compare_diagnostics(client, name, text.encode("utf-8"))
    # After shutdown every request is refused; exit then ends with 0.
    client.result("shutdown")
    answer = client.request("textDocument/hover", {"textDocument": {"uri": "file:///x"}, "position": pos(0, 0)})
    check(answer.get("error", {}).get("code") == -32600, "request after shutdown: %r" % answer)
    client.notify("exit")
    check(client.finish() == 0, "exit after shutdown: status 0")


def apply_edits(text, edits):
    """The text with the edits made (ASCII text: characters are bytes)."""
    lines = text.split("\n")
    starts = [0]
    for l in lines[:-1]:
        starts.append(starts[-1] + len(l) + 1)

    def offset(p):
        if p["line"] >= len(lines):
            return len(text)
        return starts[p["line"]] + min(p["character"], len(lines[p["line"]]))
    for e in sorted(edits, key=lambda e: offset(e["range"]["start"]), reverse=True):
        text = text[: offset(e["range"]["start"])] + e["newText"] + text[offset(e["range"]["end"]) :]
    return text


def kasm51_messages(text):
    """kasm51's messages for the text, line numbers left out."""
    err, console, _, _ = kasm51_errors(text.encode())
    out = [re.sub(r"^ *\d+:  ", "", l) for l in err.splitlines()]
    return sorted(out + ["BAD ORG"] * len(re.findall(r"^ *\d+: BAD ORG$", console, re.M)))


def test_quick_fixes():
    """Each quick fix, applied and assembled again by kasm51, removes its
    error and leaves every other message as it was."""
    client = Client(SERVER)
    client.initialize()
    far = "\tds 200\nfar:\tnop\n"
    sources = {
        "sjmp.asm": "\tsjmp far\n" + far + "\tend\n",
        "jz.asm": "\tjz far ; go\n" + far + "\tend\n",
        "jnb.asm": "\tjnb acc.7,far\n" + far + "\tend\n",
        "ajmp.asm": "\tajmp 900h\n\tacall 1000h\n\tend\n",
        "long_label.asm": "loopcount1: djnz r7,loopcount1\n\tsjmp loopcount1\n\tend\n",
        "letter.asm": "count data 30h\nloop: djnz cont,lop\n\tend\n",
        "long_line.asm": "\tmov a,#1 ; " + "a comment of many words " * 6 + "\n\tend\n",
        "traps.asm": "count data 30h\nlimit equ #10\nlim equ 10\n\nstart:\n\tmov a,#limit\n\tmov a,#lim\n"
                     "\tmov a,cuont\n\tsjmp start\n\tend\n",
        "tabs.asm": "top:\tjnb\tti,far\r\n\tsjmp\tfar\r\n\tds\t200\r\nfar:\tnop\r\n\tend\r\n",
    }
    fixed = 0
    for name, text in sources.items():
        uri = uri_of(name)
        client.open(uri, text)
        diags = client.diagnostics(uri)
        before = kasm51_messages(text)
        for d in diags:
            if d.get("severity") != 1:
                continue
            actions = client.result("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": d["range"],
                                                                "context": {"diagnostics": [d]}})
            for a in actions:
                if a["diagnostics"][0]["message"] != d["message"]:
                    continue
                after = apply_edits(text, a["edit"]["changes"][uri])
                want = list(before)
                want.remove(d["message"])
                got = kasm51_messages(after)
                check(got == want and a["kind"] == "quickfix", "%s: %r leaves %r, not %r" % (name, a["title"], got, want))
                fixed += 1
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        client.diagnostics(uri)
    check(fixed >= 19, "quick fixes tried: %d" % fixed)
    # AJMP first where it reaches; a fix writes the file's tabs and line ends.
    uri = uri_of("tabs.asm")
    client.open(uri, sources["tabs.asm"])
    diags = client.diagnostics(uri)
    titles = []
    for d in diags:
        for a in client.result("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": d["range"], "context": {"diagnostics": [d]}}):
            titles.append((a["title"], a["isPreferred"], [e["newText"] for e in a["edit"]["changes"][uri]]))
    check(titles == [("Branch around an AJMP: JB over AJMP far", True, ["jb\tti,$+5\r\n\tajmp\tfar"]),
                     ("Use AJMP: it reaches the 2 KB page, in 2 bytes (nothing moves)", True, ["ajmp"]),
                     ("Use LJMP: it reaches the whole 64 KB", False, ["ljmp"])], "AJMP first, in the file's layout: %r" % titles)
    client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    client.diagnostics(uri)
    # The traps' hovers say what is wrong.
    uri = uri_of("traps.asm")
    client.open(uri, sources["traps.asm"])
    client.diagnostics(uri)
    for line, col, says in [(3, 0, "An empty line is an error in this dialect"), (4, 1, "A label alone on its line is an error in this dialect"),
                            (5, 9, "LIMIT is an EQU text on line 2 (`#10`), which already holds its `#`")]:
        h = hover_text(client, uri, line, col) or ""
        check(says in h, "hover on line %d: %r" % (line, h))
    client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    client.diagnostics(uri)
    # Names stand where the run met them: a label of more than 8
    # characters defines its first 8, and the use in full is another
    # name; a quoted character is no name. The hover on an error says
    # what it means and how to mend it.
    uri = uri_of("placed.asm")
    client.open(uri, "loopcount1: djnz r7,loopcount1 ; again\nx data 5\n\tdb 'x', x\n\tend\n")
    d = client.diagnostics(uri)
    check([(x["range"], x["message"]) for x in d] == [(rng(0, 20, 30), "undefined identification : LOOPCOUNT1")] and
          d[0]["relatedInformation"][0]["location"]["range"] == rng(0, 0, 10), "a long label's use: %r" % d)
    h = hover_text(client, uri, 0, 25)
    check(h.startswith("**undefined identification : LOOPCOUNT1**: A name is used but never defined.") and "To mend it: " in h
          and h.endswith("`loopcount1:` on line 1 defines LOOPCOUN."), "hover on the use: %r" % h)
    h = hover_text(client, uri, 0, 3)
    check(h.startswith("**LOOPCOUN**: label") and "defines LOOPCOUN (8 characters count)" in h, "hover on the label: %r" % h)
    refs = client.result("textDocument/references", {"textDocument": {"uri": uri}, "position": pos(1, 0), "context": {"includeDeclaration": True}})
    check([r["range"] for r in refs] == [rng(1, 0, 1), rng(2, 9, 10)], "a quoted character is no name: %r" % refs)
    client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    client.diagnostics(uri)
    # The second definition of a name links to the first, which counts.
    uri = uri_of("twice.asm")
    client.open(uri, "a1: nop\n  a1: nop\n\tend\n")
    d = client.diagnostics(uri)
    check(len(d) == 1 and d[0]["range"] == rng(1, 2, 4) and d[0]["relatedInformation"][0]["location"]["range"] == rng(0, 0, 2),
          "defined twice: %r" % d)
    check(client.shutdown() == 0, "status 0")


def kasm51_lines(data):
    """(editor line, message) of each error kasm51 reports for the bytes,
    lines counted by line feeds."""
    err, console, _, _ = kasm51_errors(data)
    pieces = dos_pieces(data)
    out = []
    for line in err.splitlines():
        m = re.match(r"^ *(\d+):  (.*)$", line)
        if m:
            out.append((data[: pieces[int(m.group(1)) - 1][0]].count(b"\n"), m.group(2)))
    return sorted(out)


def published_lines(diagnostics):
    return sorted((d["range"]["start"]["line"], d["message"]) for d in diagnostics
                  if d.get("severity") == 1 and not d["message"].startswith("undefined"))


def test_source_encodings():
    """The source encoding as an initialization option or a setting: the
    server assembles the file's bytes, as kasm51 reads the file; a UTF-8
    file's byte-order mark, which the editor keeps apart, as kasm51
    reports it, with a hint."""
    # A DOS-era program: umlauts in comments, a quoted umlaut, a line of
    # 118 bytes in Latin-1 that UTF-8 makes longer than one read.
    text = ("; Gr\u00fc\u00dfe aus M\u00fcnchen\n\tdb '\u00e4'\n"
            + "\tnop ; ".ljust(108, "x") + "\u00e4\u00f6\u00fc\u00df\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\n\tend\n")
    for encoding, codec, byte in [(None, "utf-8", None), ("latin1", "latin-1", "E4"), ("cp437", "cp437", "84")]:
        data = text.encode(codec)
        client = Client(SERVER)
        options = {"capabilities": {}}
        if encoding:
            options["initializationOptions"] = {"encoding": encoding}
        client.result("initialize", options)
        uri = uri_of("dos_%s.asm" % codec)
        client.open(uri, text)
        got = published_lines(client.diagnostics(uri))
        want = kasm51_lines(data)
        check(got == want and (encoding is None) == bool(want), "%s: %r, kasm51 on its bytes says %r" % (codec, got, want))
        if byte:
            h = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(1, 2)})
            check("0000  %s" % byte in h["contents"]["value"], "%s: db as assembled: %r" % (codec, h))
        client.shutdown()
    # A character the file's encoding lacks is an error of the editor's
    # text, on the character; kasm51 itself would read a '?' there.
    client = Client(SERVER)
    client.result("initialize", {"capabilities": {}, "initializationOptions": {"encoding": "latin1"}})
    uri = uri_of("euro.asm")
    client.open(uri, "\tdb '\u20ac' ; \u00e4\n\tend\n")
    diags = client.diagnostics(uri)
    check([(d["range"], d["severity"], d["message"]) for d in diags] ==
          [(rng(0, 5, 6), 1, "the character U+20AC cannot be written in the file's encoding (latin1): kasm51 would read '?' here")],
          "an unencodable character: %r" % diags)
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                             "contentChanges": [{"range": rng(0, 5, 6), "text": "x"},
                                                                {"range": rng(1, 0, 0), "text": "; \u03b1\n"}]})
    diags = client.diagnostics(uri, 2)
    check([d["range"] for d in diags] == [rng(1, 2, 3)], "an edit keeps them in step: %r" % diags)
    client.notify("workspace/didChangeConfiguration", {"settings": {"kasm51": {"encoding": "utf-8"}}})
    check(client.diagnostics(uri) == [], "in UTF-8 every character is written")
    client.notify("workspace/didChangeConfiguration", {"settings": {"kasm51": {"encoding": "cp437"}}})
    check([d["range"] for d in client.diagnostics(uri)] == [], "the alpha is in cp437")
    client.shutdown()
    # The setting, changed while a document is open.
    client = Client(SERVER)
    client.initialize()
    uri = uri_of("setting.asm")
    client.open(uri, text)
    check(published_lines(client.diagnostics(uri)) == kasm51_lines(text.encode()), "utf-8 by default")
    client.notify("workspace/didChangeConfiguration", {"settings": {"kasm51": {"encoding": "cp437"}}})
    check(client.diagnostics(uri) == [], "cp437 as a setting")
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                             "contentChanges": [{"range": rng(1, 5, 6), "text": "\u2591"}]})
    h = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(1, 2)})
    check("0000  B0" in h["contents"]["value"], "an edit in cp437: %r" % h)
    client.shutdown()

    # A byte-order mark in the file: the editor sends the text without it.
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "bom file.asm")
        body = "start: nop\n\tsjmp start\n\tend\n"
        with open(path, "wb") as f:
            f.write(b"\xef\xbb\xbf" + body.encode())
        client = Client(SERVER)
        client.initialize()
        uri = "file://" + path.replace(" ", "%20")
        client.open(uri, body)
        diags = client.diagnostics(uri)
        check(published_lines(diags) == kasm51_lines(b"\xef\xbb\xbf" + body.encode()) == [(0, "invalid identification")],
              "a byte-order mark as kasm51 reports it: %r" % diags)
        hints = [d for d in diags if d.get("severity") == 4]
        check(len(hints) == 1 and "byte-order mark" in hints[0]["message"] and hints[0]["range"] == rng(0, 0, 0),
              "the hint on a byte-order mark: %r" % hints)
        # Positions on the first line do not count it.
        d = client.result("textDocument/definition", {"textDocument": {"uri": uri}, "position": pos(1, 7)})
        check(d is None or d["range"]["start"] == pos(0, 0), "definition behind a byte-order mark: %r" % d)
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                                 "contentChanges": [{"range": rng(0, 0, 0), "text": "x"}]})
        h = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(0, 8)})
        check(h is not None and "NOP" in h["contents"]["value"], "an edit behind a byte-order mark: %r" % h)
        # Saved without it: no error.
        with open(path, "wb") as f:
            f.write(body.encode())
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3},
                                                 "contentChanges": [{"text": body}]})
        client.notify("textDocument/didSave", {"textDocument": {"uri": uri}})
        client.diagnostics(uri, 3)  # of the change, before the save
        check(client.diagnostics(uri, 3) == [], "saved without a byte-order mark")
        client.shutdown()


def nested(depth):
    return "[" * depth + "]" * depth


def test_boundaries():
    """Messages and batches at the server's bounds."""
    client = Client(SERVER)
    client.initialize()
    # Nesting deeper than 512 is answered as a malformed message; 500 deep
    # is read (and answered as the method it names).
    for body, code, what in [
        ('{"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":%s}' % nested(130000), -32700, "params 130,000 deep"),
        ('{"jsonrpc":"2.0","id":6,"method":%s}' % nested(130000), -32700, "a method 130,000 deep"),
        ('{"jsonrpc":"2.0","id":7,"method":"x","params":{"a":%s}}' % nested(499), -32601, "params 500 deep"),
    ]:
        client.send_raw(frame(body.encode()))
        expect_error(client, code, what, 7 if code == -32601 else None)
    # A body of bytes that are not UTF-8 (an editor that keeps a file's
    # bad bytes sends them raw) opens its document: each such byte one
    # character, read as Latin-1.
    uri = uri_of("raw.asm")
    raw = b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"%s","version":1,"text":"\xe4: nop\\n\\tnop ; \xfc\\n\\tsjmp x\\n\\tend\\n"}}}' % uri.encode()
    client.send_raw(frame(raw))
    diags = client.diagnostics(uri)
    check([(d["range"]["start"]["line"], d["message"]) for d in diags] ==
          [(0, "invalid identification"), (2, "undefined identification : X")], "a body of bad bytes opens: %r" % diags)
    hover = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(1, 2)})
    check(hover and "NOP" in hover["contents"]["value"], "the document in step after bad bytes: %r" % hover)

    # 10,000 edits in one change on a document of 3.5 MB take time that
    # grows with the edits, not edits times the document: in the order of
    # the text, then back in the reverse order.
    lines = ["\tnop ; a comment that makes the line longer\n"] * 80000
    text = "".join(lines) + "\tend\n"
    uri = uri_of("big.asm")
    client.open(uri, text)
    check(client.diagnostics(uri) == [], "big.asm: clean")
    marked = list(range(0, 80000, 8))
    forth = [{"range": rng(i, 1, 4), "text": "nopx"} for i in marked]
    back = [{"range": rng(i, 1, 5), "text": "nop"} for i in reversed(marked)]
    for version, changes, want in [(2, forth, marked), (3, back, [])]:
        start = time.monotonic()
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version}, "contentChanges": changes})
        diags = client.diagnostics(uri, version)
        took = time.monotonic() - start
        check([d["range"]["start"]["line"] for d in diags] == want, "10,000 edits, version %d: %d diagnostics" % (version, len(diags)))
        check(took < 3, "10,000 edits on 3.5 MB in %.2f s" % took)
    client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    client.diagnostics(uri)

    # A batch whose second change is malformed is applied not at all; the
    # client is told, and the diagnostics are those of the text kept.
    uri = uri_of("batch.asm")
    client.open(uri, "\tnop\n\tend\n")
    check(client.diagnostics(uri) == [], "batch.asm: clean")
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                             "contentChanges": [{"range": rng(0, 1, 4), "text": "nopx"},
                                                                {"range": {"start": 5}, "text": "x"}]})
    hover = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(0, 2)})
    shown = [n for n in client.notifications if n["method"] == "window/showMessage"]
    diags = client.diagnostics(uri)
    check(hover["contents"]["value"].startswith("**NOP**") and diags == [] and len(shown) == 1 and shown[0]["params"]["type"] == 1 and "none of its changes" in shown[0]["params"]["message"],
          "a malformed second change: %r %r" % (diags, shown))
    client.notifications.clear()
    check(client.shutdown() == 0, "status 0")

    # An answer that cannot be written, the shutdown's too, exits with 1.
    messages = [{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}},
                {"jsonrpc": "2.0", "id": 2, "method": "shutdown"}, {"jsonrpc": "2.0", "method": "exit"}]
    for sent in [messages, messages[1:]]:
        with open("/dev/full", "wb") as full:
            run = subprocess.run([SERVER], input=b"".join(frame(m) for m in sent), stdout=full, stderr=subprocess.PIPE, timeout=30)
        check(run.returncode == 1, "answers to a full disk: status %d" % run.returncode)


def test_refused_input():
    """A version that is not an integer of the protocol's range opens or
    changes nothing; a change whose range starts after its end is applied
    not at all; the client is told each time."""
    client = Client(SERVER)
    client.initialize()
    uri = uri_of("versions.asm")
    for version in ["3e31", "1.5", "2147483648", "-2147483649", '"2"']:
        body = ('{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"%s",'
                '"languageId":"kasm51","version":%s,"text":"\\tbad\\n"}}}' % (uri, version))
        client.send_raw(frame(body.encode()))
        hover = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(0, 2)})
        shown = [n for n in client.notifications if n["method"] == "window/showMessage"]
        check(hover is None and len(shown) == 1 and "not opened" in shown[0]["params"]["message"],
              "version %s refused at opening: %r %r" % (version, hover, shown))
        client.notifications.clear()
    client.open(uri, "\tnop\n\tend\n", 2147483647)
    check(client.diagnostics(uri, 2147483647) == [], "the largest version opens")
    for version in ["3e31", "-3e31", "7.0"]:
        body = ('{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"%s","version":%s},'
                '"contentChanges":[{"text":"\\tbad\\n"}]}}' % (uri, version))
        client.send_raw(frame(body.encode()))
        client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(0, 2)})
        shown = [n for n in client.notifications if n["method"] == "window/showMessage"]
        diags = client.diagnostics(uri)
        check(diags == [] and len(shown) == 1 and "none of its changes" in shown[0]["params"]["message"],
              "version %s refused at a change: %r %r" % (version, diags, shown))
        client.notifications.clear()
    # The start after the end, on one line and across lines.
    for r in [rng(0, 3, 1), {"start": pos(1, 0), "end": pos(0, 2)}]:
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3},
                                                 "contentChanges": [{"range": r, "text": "x"}]})
        hover = client.result("textDocument/hover", {"textDocument": {"uri": uri}, "position": pos(0, 2)})
        shown = [n for n in client.notifications if n["method"] == "window/showMessage"]
        diags = client.diagnostics(uri)
        check(diags == [] and hover["contents"]["value"].startswith("**NOP**") and len(shown) == 1
              and "after its end" in shown[0]["params"]["message"], "a range backwards refused: %r %r" % (diags, shown))
        client.notifications.clear()
    check(client.shutdown() == 0, "status 0")


def test_exact_answers():
    """Signature help by the operand at the cursor; completion of only what
    assembles there (a byte for #data, a label in reach of the jump)."""
    client = Client(SERVER)
    client.initialize()
    uri = uri_of("answers.asm")
    td = {"uri": uri}
    text = "\torg 0\nnear: nop\n\tnop\n\tds 200\nfar: nop\n\torg 200h\nfaraway: nop\n\tend\n"
    client.open(uri, text)
    check(client.diagnostics(uri) == [], "answers.asm: clean")
    for line, column, want in [("\tmov p1.0", 6, "MOV bit,C"), ("\tmov p1.0", 9, "MOV bit,C"), ("\tmov a", 6, "MOV A,Rn")]:
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                                 "contentChanges": [{"range": rng(2, 0, 100), "text": line}]})
        sig = client.result("textDocument/signatureHelp", {"textDocument": td, "position": pos(2, column)})
        check(sig["signatures"][sig["activeSignature"]]["label"] == want, "signature of %r at %d: %r" % (line, column, sig))
    for line, want in [("\tmov a,#", ["#near", "#far"]), ("\tmov dptr,#", ["#near", "#far", "#faraway"]),
                       ("\tjnb ti,", ["near"]), ("\tljmp ", ["near", "far", "faraway"])]:
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3},
                                                 "contentChanges": [{"range": rng(2, 0, 100), "text": line}]})
        comp = client.result("textDocument/completion", {"textDocument": td, "position": pos(2, len(line))})
        got = [i["label"] for i in comp["items"] if i["kind"] == 3]
        check(got == want, "completion of %r: %r" % (line, got))
    check(client.shutdown() == 0, "status 0")


def test_cancellation():
    """$/cancelRequest stops a long request, or one waiting behind it, with
    the error -32800; every other request is answered."""
    client = Client(SERVER)
    client.initialize()
    uri = uri_of("long.asm")
    td = {"uri": uri}
    client.open(uri, "start:\tmov a,#1 ; one\n" * 1 + "\tmov a,p1\n" * 20000 + "\tljmp start\n\tend\n")
    check(client.diagnostics(uri) == [], "long.asm: clean")

    def request(id, method, params):
        return frame({"jsonrpc": "2.0", "id": id, "method": method, "params": params})

    def cancel(id):
        return frame({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": id}})

    hover = {"textDocument": td, "position": pos(0, 9)}
    # Sent in one write: the server finds the cancellation while it answers.
    client.send_raw(request(101, "textDocument/semanticTokens/full", {"textDocument": td}) + cancel(101) +
                    request(102, "textDocument/hover", hover))
    first, second = client.next_response(), client.next_response()
    check(first.get("id") == 101 and first.get("error", {}).get("code") == -32800, "semantic tokens cancelled: %r" % first)
    check(second.get("id") == 102 and "MOV" in second["result"]["contents"]["value"], "the next request answered: %r" % second)
    client.send_raw(request(103, "textDocument/inlayHint", {"textDocument": td, "range": rng(0, 0, 0) | {"end": pos(20003, 0)}}) +
                    request(104, "textDocument/hover", hover) + cancel(104) + cancel(99))
    first, second = client.next_response(), client.next_response()
    check(first.get("id") == 103 and len(first.get("result", [])) == 20002, "inlay hints answered: %r" % first.get("error"))
    check(second.get("id") == 104 and second.get("error", {}).get("code") == -32800, "a waiting request cancelled: %r" % second)
    # A cancellation of a request answered already changes nothing.
    client.notify("$/cancelRequest", {"id": 102})
    check(client.result("textDocument/hover", hover) is not None, "answered after a late cancellation")
    check(client.shutdown() == 0, "status 0")


def kasm51_outputs(data):
    """What kasm51 makes of these bytes: the object file, the address and
    code fields of the listing, the error file."""
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "prog.asm")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run([KASM51, src, os.path.join(work, "prog.lst"), os.path.join(work, "prog.obj")],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        read = lambda name: open(os.path.join(work, name), "rb").read() if os.path.exists(os.path.join(work, name)) else None
        listing = read("prog.lst") or b""
        fields = [l[:17].rstrip() for l in listing.split(b"\n") if re.match(rb"^[0-9A-F]{4}  [0-9A-F]{2}", l)]
        return read("prog.obj"), fields, read("prog.err")


def random_program(rng_):
    """A program of the forms the formatter meets: labels, EQU and DATA,
    instructions and data with their operands, comments, tabs and blanks
    mixed, empty lines, a long comment."""
    names = ["loop", "start", "next", "done", "tbl", "x1", "longlabel1"]
    blanks = [" ", "\t", "  ", "\t ", " \t"]
    forms = ["nop", "mov a,#%d" % rng_.randrange(256), "mov r%d,a" % rng_.randrange(8), "sjmp {l}", "djnz r7,{l}",
             "db 'a;b', 1, 2", "dw {l}", "mov a, @r0", "jnb p1.%d,{l}" % rng_.randrange(8), "cjne a,#3,{l}",
             "ds 3", "mov dptr,#{l}", "acall {l}", "setb c", "db \"x y\""]
    lines, defined = [], []
    for i in range(rng_.randrange(5, 40)):
        kind = rng_.random()
        if kind < 0.05:
            lines.append("")
            continue
        if kind < 0.1:
            lines.append(rng_.choice(["", " ", "\t"]) + "; a comment line")
            continue
        label = ""
        if kind < 0.4:
            name = rng_.choice(names) + str(i)
            defined.append(name)
            label = name + ":" + rng_.choice(["", " ", "\t"])
        elif kind < 0.45:
            name = "k%d" % i
            lines.append(name + rng_.choice(blanks) + rng_.choice(["equ", "EQU", "data"]) + rng_.choice(blanks) + str(rng_.randrange(100)))
            continue
        form = rng_.choice(forms).replace("{l}", rng_.choice(defined) if defined else "$")
        mnemonic, _, operands = form.partition(" ")
        line = label + (rng_.choice(blanks) if not label or rng_.random() < 0.5 else "") + mnemonic
        if operands:
            line += rng_.choice(blanks) + operands
        if rng_.random() < 0.3:
            line += rng_.choice(blanks) + "; " + "note " * rng_.randrange(1, 25)
        lines.append(line)
    lines.append(rng_.choice(blanks) + "end")
    return "\n".join(lines) + "\n"


def test_formatting():
    """Formatting aligns the fields in columns and never changes what the
    file assembles to: the object file, the listing's bytes and the errors
    are kasm51's own before and after, on every example and golden case
    and on random programs; formatted twice is formatted once."""
    import random
    client = Client(SERVER)
    client.initialize()
    sources = sorted(glob.glob(os.path.join(SOURCE, "tests/cases/*.asm")) + glob.glob(os.path.join(SOURCE, "examples/*.asm")))
    programs = []
    for path in sources:
        data = open(path, "rb").read()
        try:
            programs.append((os.path.basename(path), data.decode("utf-8")))
        except UnicodeDecodeError:
            continue
    generator = random.Random(8051)
    programs += [("random%d.asm" % i, random_program(generator)) for i in range(60)]
    changed = 0
    for name, text in programs:
        uri = uri_of("fmt_" + name)
        client.open(uri, text)
        client.diagnostics(uri)
        for options in [{"tabSize": 8, "insertSpaces": False}, {"tabSize": 4, "insertSpaces": True}]:
            edits = client.result("textDocument/formatting", {"textDocument": {"uri": uri}, "options": options})
            after = apply_edits(text, edits)
            check(kasm51_outputs(after.encode()) == kasm51_outputs(text.encode()),
                  "%s %r: formatting changed what it assembles to:\n%s" % (name, options, after))
            changed += 1 if edits else 0
            client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                                     "contentChanges": [{"text": after}]})
            again = client.result("textDocument/formatting", {"textDocument": {"uri": uri}, "options": options})
            check(again == [], "%s: formatted twice: %r" % (name, again[:3]))
            client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3},
                                                     "contentChanges": [{"text": text}]})
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    check(changed > len(programs), "formatting changed %d of %d texts" % (changed, 2 * len(programs)))
    # The columns, with tabs as the file indents and with blanks; a range
    # formats its lines alone.
    uri = uri_of("columns.asm")
    text = "count data 30h\nstart: mov a,#1 ; one\n\tdjnz count,start\nlonglabel: nop\n\tend\n"
    client.open(uri, text)
    client.diagnostics(uri)
    edits = client.result("textDocument/formatting", {"textDocument": {"uri": uri}, "options": {"tabSize": 8, "insertSpaces": True}})
    check(apply_edits(text, edits) == "count\t\tdata\t30h\nstart:\t\tmov\ta,#1\t\t; one\n\t\tdjnz\tcount,start\n"
          "longlabel:\tnop\n\t\tend\n", "tabs as the file indents: %r" % apply_edits(text, edits))
    spaced = text.replace("\t", "    ")
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": spaced}]})
    edits = client.result("textDocument/formatting", {"textDocument": {"uri": uri}, "options": {"tabSize": 4, "insertSpaces": False}})
    check(apply_edits(spaced, edits) == "count       data    30h\nstart:      mov     a,#1        ; one\n"
          "            djnz    count,start\nlonglabel:  nop\n            end\n", "blanks as the file indents: %r" % apply_edits(spaced, edits))
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3}, "contentChanges": [{"text": text}]})
    edits = client.result("textDocument/rangeFormatting", {"textDocument": {"uri": uri}, "range": rng(2, 0, 0) | {"end": pos(2, 3)},
                                                           "options": {"tabSize": 8, "insertSpaces": True}})
    check([e["range"]["start"]["line"] for e in edits] == [2], "range formatting: %r" % edits)
    check(client.shutdown() == 0, "status 0")


STRUCTURED = (
    "; the program's entry\n"  # 0
    "; and its loop\n"  # 1
    "main:\tacall delay\n"  # 2
    "\tlcall show\n"  # 3
    "\tsjmp main\n"  # 4
    "; waits\n"  # 5
    "; a while\n"  # 6
    "delay:\tmov r7,#10\n"  # 7
    "wait:\tdjnz r7,wait\n"  # 8
    "\tret\n"  # 9
    "show:\tmov p1,a\n"  # 10
    "\tljmp delay\n"  # 11
    "\tend\n"  # 12
)


def test_structure():
    """Folding by label and comment block, selection ranges, symbols of
    every open document, call hierarchy over ACALL and LCALL (jumps to a
    routine marked), diagnostics pulled by a client that pulls them."""
    client = Client(SERVER)
    client.initialize()
    uri = uri_of("structured.asm")
    td = {"uri": uri}
    client.open(uri, STRUCTURED)
    check(client.diagnostics(uri) == [], "structured.asm: clean")
    folds = client.result("textDocument/foldingRange", {"textDocument": td})
    check([(f["startLine"], f["endLine"], f.get("kind")) for f in folds] ==
          [(0, 1, "comment"), (2, 4, None), (5, 6, "comment"), (8, 9, None), (10, 12, None)], "folding ranges: %r" % folds)
    chain = client.result("textDocument/selectionRange", {"textDocument": td, "positions": [pos(7, 12)]})[0]
    ranges = []
    while chain:
        ranges.append(chain["range"])
        chain = chain.get("parent")
    check(ranges == [rng(7, 11, 13), rng(7, 0, 17), rng(7, 0, 0) | {"end": pos(9, 4)}], "selection ranges: %r" % ranges)
    syms = client.result("workspace/symbol", {"query": "WA"})
    check([(s["name"], s["location"]["uri"], s.get("containerName")) for s in syms] == [("wait", uri, "DELAY")],
          "workspace symbols: %r" % syms)
    nested = client.result("textDocument/documentSymbol", {"textDocument": td})
    check([(s["name"], [c["name"] for c in s.get("children", [])]) for s in nested] ==
          [("main", []), ("delay", ["wait"]), ("show", [])], "symbols by routine: %r" % nested)

    items = client.result("textDocument/prepareCallHierarchy", {"textDocument": td, "position": pos(7, 2)})
    check([(i["name"], i["range"]) for i in items] == [("DELAY", rng(7, 0, 0) | {"end": pos(9, 4)})], "call hierarchy item: %r" % items)
    incoming = client.result("callHierarchy/incomingCalls", {"item": items[0]})
    check([(c["from"]["name"], c["from"]["detail"], c["fromRanges"]) for c in incoming] ==
          [("MAIN", "routine", [rng(2, 12, 17)]), ("SHOW", "jumps here (a jump, not a call)", [rng(11, 6, 11)])],
          "incoming calls: %r" % incoming)
    main = client.result("textDocument/prepareCallHierarchy", {"textDocument": td, "position": pos(3, 2)})[0]
    outgoing = client.result("callHierarchy/outgoingCalls", {"item": main})
    check([(c["to"]["name"], c["to"]["detail"]) for c in outgoing] ==
          [("DELAY", "routine"), ("SHOW", "routine"), ("MAIN", "jumped to (a jump, not a call)")], "outgoing calls: %r" % outgoing)
    check(client.shutdown() == 0, "status 0")

    # A client that pulls diagnostics gets them only when it asks.
    client = Client(SERVER)
    client.result("initialize", {"capabilities": {"textDocument": {"diagnostic": {}}}})
    caps_ok = True
    client.open(uri, STRUCTURED.replace("delay:", "dlay:"))
    pulled = client.result("textDocument/diagnostic", {"textDocument": td})
    check(pulled["kind"] == "full" and [d["message"] for d in pulled["items"]] == ["undefined identification : DELAY"] * 2,
          "pulled diagnostics: %r" % pulled)
    check(caps_ok and not [n for n in client.notifications if n["method"] == "textDocument/publishDiagnostics"],
          "nothing pushed to a client that pulls: %r" % client.notifications)
    answer = client.request("textDocument/diagnostic", {"textDocument": {"uri": uri_of("closed.asm")}})
    check(answer.get("error", {}).get("code") == -32803, "pulled for a document not open: %r" % answer)
    check(client.shutdown() == 0, "status 0")


def test_many_documents():
    """Of many open documents only the last used keep their assemblies;
    every other answers as well, assembled again when asked."""
    client = Client(SERVER)
    client.initialize()
    uris = [uri_of("many%d.asm" % i) for i in range(12)]
    for i, uri in enumerate(uris):
        client.open(uri, DOC.replace("30h", "%02Xh" % (0x30 + i)))
        check(client.diagnostics(uri) == [], "many%d.asm: clean" % i)
    for i, uri in enumerate(uris):
        h = hover_text(client, uri, 5, 7)
        check(h.startswith("**COUNT**: DATA name, value `%02Xh`" % (0x30 + i)), "hover on document %d: %r" % (i, h))
        hints = client.result("textDocument/inlayHint", {"textDocument": {"uri": uri}, "range": rng(5, 0, 0) | {"end": pos(5, 9)}})
        check(len(hints) == 1 and "%02X" % (0x30 + i) in hints[0]["label"], "inlay hints of document %d: %r" % (i, hints))
    client.notify("textDocument/didChange", {"textDocument": {"uri": uris[0], "version": 2},
                                             "contentChanges": [{"range": rng(6, 1, 5), "text": "sjmpx"}]})
    check([d["range"]["start"]["line"] for d in client.diagnostics(uris[0], 2)] == [6], "a change of a released document")
    check(client.shutdown() == 0, "status 0")


def test_exit_statuses():
    client = Client(SERVER)
    client.initialize()
    client.notify("exit")
    check(client.finish() == 1, "exit without shutdown: status 1")
    client = Client(SERVER)
    client.notify("exit")
    check(client.finish() == 1, "exit before initialize: status 1")
    client = Client(SERVER)
    start = time.monotonic()
    check(client.finish() == 1 and time.monotonic() - start < 10, "the end of input ends the server")
    client = Client(SERVER)
    client.initialize()
    client.result("shutdown")
    check(client.finish() == 0, "the end of input after shutdown: status 0")
    client = Client(SERVER)
    client.send_raw(b"Content-Length: 100\r\n\r\n{\"jsonrpc\"")
    check(client.finish() == 1, "the end of input inside a message ends the server")
    for args, status, out in [(["--version"], 0, "kasm51-lsp "), (["--help"], 0, "Usage: kasm51-lsp"), (["--language"], 0, "{"), (["--bogus"], 1, "")]:
        run = subprocess.run([SERVER, *args], capture_output=True, text=True, timeout=10)
        check(run.returncode == status and run.stdout.startswith(out), "%s: %r" % (args, run))
    # The language: every list and rule, and a failed write that does not pass unseen.
    language = json.loads(subprocess.run([SERVER, "--language"], capture_output=True, text=True, timeout=10).stdout)
    check(sorted(language) == sorted(["mnemonics", "directives", "keywords", "indirect", "names", "number", "name", "blank",
                                      "character", "here", "separator", "immediate", "sign", "comment", "label", "labelLength"])
          and "mov" in language["mnemonics"] and "org" in language["directives"] and "@a+dptr" in language["indirect"]
          and "tcon" in language["names"] and language["comment"] == ";" and language["labelLength"] == 8, "--language: %r" % language)
    with open("/dev/full", "wb") as full:
        run = subprocess.run([SERVER, "--language"], stdout=full, stderr=subprocess.PIPE, timeout=10)
    check(run.returncode == 1 and b"No space left" in run.stderr, "--language to a full disk: %r" % run)


def main():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    for test in [test_diagnostics_against_kasm51, test_hover_against_listing, test_questions, test_line_facts, test_quick_fixes, test_source_encodings, test_bad_input, test_boundaries, test_refused_input, test_exact_answers, test_cancellation, test_formatting, test_structure, test_many_documents, test_exit_statuses]:
        try:
            test()
        except (ServerError, EOFError, KeyError, TypeError, AttributeError) as e:
            failures.append("%s: %s: %s" % (test.__name__, type(e).__name__, e))
            print("FAIL:", failures[-1])
    print("%d checks, %d failed" % (checks, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
