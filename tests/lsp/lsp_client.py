"""A small Language Server Protocol client for the tests: starts the
server, writes framed JSON-RPC messages to it and reads its messages back,
with a timeout on every wait so that a hung server fails the test.

The framing and the reading of positions are written here from the
protocol, independently of the server.
"""

import bisect
import json
import os
import select
import subprocess
import time

TIMEOUT = 30  # seconds for any one answer


def frame(body):
    """A message with its header; body is bytes or a JSON-able value."""
    if not isinstance(body, (bytes, bytearray)):
        body = json.dumps(body).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class ServerError(Exception):
    pass


class Client:
    def __init__(self, server, args=()):
        self.proc = subprocess.Popen(
            [server, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        self.buffer = b""
        self.next_id = 1
        self.notifications = []

    # -- writing
    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        self.send_raw(frame(message))

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def close_input(self):
        self.proc.stdin.close()

    # -- reading
    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise ServerError("no answer within %d s" % TIMEOUT)
        ready, _, _ = select.select([self.proc.stdout], [], [], left)
        if not ready:
            raise ServerError("no answer within %d s" % TIMEOUT)
        chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buffer += chunk

    def read_message(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\r\n\r\n" not in self.buffer:
            self._fill(deadline)
        header, rest = self.buffer.split(b"\r\n\r\n", 1)
        length = None
        for line in header.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        if length is None:
            raise ServerError("a message without Content-Length: %r" % header)
        while len(rest) < length:
            self.buffer = header + b"\r\n\r\n" + rest
            self._fill(deadline)
            header, rest = self.buffer.split(b"\r\n\r\n", 1)
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def response(self, id, timeout=TIMEOUT):
        """Reads until the response to `id`, keeping notifications."""
        while True:
            message = self.read_message(timeout)
            if "method" in message and "id" not in message:
                self.notifications.append(message)
                continue
            if message.get("id") != id:
                raise ServerError("expected the answer to %r, got %r" % (id, message))
            return message

    def next_response(self):
        """The next message that is not a notification."""
        while True:
            message = self.read_message()
            if "method" in message and "id" not in message:
                self.notifications.append(message)
                continue
            return message

    def request(self, method, params=None):
        id = self.next_id
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.response(id)

    def result(self, method, params=None):
        answer = self.request(method, params)
        if "error" in answer:
            raise ServerError("%s failed: %r" % (method, answer["error"]))
        return answer["result"]

    def diagnostics(self, uri, version=None):
        """The next diagnostics published for uri (of that version)."""
        while True:
            for i, n in enumerate(self.notifications):
                if n["method"] == "textDocument/publishDiagnostics" and n["params"]["uri"] == uri:
                    if version is None or n["params"].get("version") == version:
                        del self.notifications[: i + 1]
                        return n["params"]["diagnostics"]
            self.notifications.append(self.read_message())

    def initialize(self, encodings=None):
        capabilities = {}
        if encodings:
            capabilities["general"] = {"positionEncodings": encodings}
        result = self.result("initialize", {"processId": None, "rootUri": None, "capabilities": capabilities})
        self.notify("initialized", {})
        return result

    def open(self, uri, text, version=1):
        self.notify(
            "textDocument/didOpen",
            {"textDocument": {"uri": uri, "languageId": "kasm51", "version": version, "text": text}},
        )

    def finish(self, timeout=TIMEOUT):
        """Waits for the server to end; its exit status."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise ServerError("the server did not end")

    def shutdown(self):
        assert self.result("shutdown") is None
        self.notify("exit")
        return self.finish()


# -- positions, counted as the server counts them: lines end at a line
# feed (CR LF included); a carriage return alone ends no line, as kasm51
# reads the source and as Neovim shows it.


def line_starts(text):
    """Offsets (in characters of a str) where each line begins."""
    return [0] + [i + 1 for i, c in enumerate(text) if c == "\n"]


class Positions:
    """Converts byte offsets of a document's UTF-8 bytes to positions."""

    def __init__(self, text, encoding="utf-16"):
        self.text = text
        self.data = text.encode("utf-8")
        self.encoding = encoding
        self.starts = [len(text[:s].encode("utf-8")) for s in line_starts(text)]
        self.units = {}

    def position(self, offset):
        line = bisect.bisect_right(self.starts, offset) - 1
        column = offset - self.starts[line]
        if self.encoding == "utf-8":
            return {"line": line, "character": column}
        return {"line": line, "character": self._units(line)[column]}

    def _units(self, line):
        """UTF-16 units in front of each byte of the line. An offset inside
        a character (a piece may end there) counts the whole character as
        before it."""
        if line not in self.units:
            end = self.starts[line + 1] if line + 1 < len(self.starts) else len(self.data)
            units = [0]
            for b in self.data[self.starts[line] : end]:
                step = 0 if b & 0xC0 == 0x80 else 2 if 0xF0 <= b <= 0xF7 else 1
                units.append(units[-1] + step)
            self.units[line] = units
        return self.units[line]


def dos_pieces(data):
    """The pieces in which the assembler reads DOS text: at most 119
    characters, the line feed counted; a carriage return before the line
    feed dropped; a Ctrl-Z ends the text. Each piece as (begin, end) of
    its bytes without the line end; piece i is line number i + 1."""
    z = data.find(b"\x1a")
    if z >= 0:
        data = data[:z]
    pieces = []
    pos = 0
    while pos < len(data):
        window = data[pos : pos + 120]
        lf = window.find(b"\n")
        if lf >= 0:
            kept = lf - 1 if lf > 0 and window[lf - 1 : lf] == b"\r" else lf
            if kept + 1 <= 119:
                pieces.append((pos, pos + kept))
                pos += lf + 1
                continue
        take = min(119, len(data) - pos)
        pieces.append((pos, pos + take))
        pos += take
    return pieces
