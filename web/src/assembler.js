// The page's side of the assembler's worker: requests in, promises out.
// A worker that fails (a trap in the module) or does not answer within
// the time limit is replaced by a new one, and every request it held is
// refused; the page and its text are never touched by it.

const LIMIT_MS = 60000;

export class Assembler {
  constructor(url = 'worker.js') {
    this.url = url;
    this.next = 1;
    this.waiting = new Map();  // id -> { resolve, reject, timer }
    this.onEvent = null;    // hears what the worker posts unasked (a run's progress)
    this.onRestart = null;  // hears that a new worker replaced a failed one
    this.start();
  }

  start() {
    this.worker = new Worker(this.url);
    this.worker.onmessage = (event) => this.answer(event.data);
    this.worker.onerror = (event) => this.restart(`the assembler failed: ${event.message || 'error'}`);
  }

  restart(reason) {
    this.worker.terminate();
    const held = [...this.waiting.values()];
    this.waiting.clear();
    for (const w of held) {
      clearTimeout(w.timer);
      w.reject(new Error(reason));
    }
    this.start();
    if (this.onRestart) this.onRestart(reason);
  }

  answer({ id, result, error, fatal, event }) {
    if (event !== undefined) {
      if (this.onEvent) this.onEvent(event, result);
      return;
    }
    const w = this.waiting.get(id);
    if (!w) return;
    this.waiting.delete(id);
    clearTimeout(w.timer);
    if (error !== undefined) {
      w.reject(new Error(error));
      if (fatal) this.restart(error);
    } else {
      w.resolve(result);
    }
  }

  // A request answered within `limit` ms (0: a simulation, which the
  // worker runs in slices, answering other requests between them).
  request(message, transfer = [], limit = LIMIT_MS) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      const timer = limit ? setTimeout(() => this.restart('the assembler did not answer in time'), limit) : 0;
      this.waiting.set(id, { resolve, reject, timer });
      this.worker.postMessage({ id, ...message }, transfer);
    });
  }

  // Everything the page shows of one run of `source` (its bytes), for
  // the chip `chip` ('8051' or '8052'); `keep`: the result stays in the
  // worker for the questions below, which name it by its `serial` (the
  // page's own runs; a script's are not kept).
  run(bytes, chip = '8051', keep = false) {
    const copy = new Uint8Array(bytes);  // the caller keeps its own
    return this.request({ op: 'assemble', source: copy, chip, keep }, [copy.buffer]);
  }

  // The printer copy of the listing of the kept result `of`; refused when
  // a newer run replaced it.
  printerCopy(of) {
    return this.request({ op: 'print', of });
  }

  // Every name of the kept result's source with its places, as text.
  names(of) {
    return this.request({ op: 'names', of });
  }

  // The fixes of the errors on a line (from 0) of the kept result's source:
  // [{title, edits: [{from: [line, char], to: [line, char], text}]}].
  fixes(of, line) {
    return this.request({ op: 'fixes', of, line });
  }

  // What a hover at a line and column (from 0) of the kept result's source
  // shows: Markdown, or '' for nothing (and for a result replaced).
  hover(of, line, column) {
    return this.request({ op: 'hover', of, line, column });
  }
}

const encoder = new TextEncoder();

// A string's UTF-8 bytes, or a byte array's own bytes.
export function sourceBytes(source) {
  if (typeof source === 'string') return encoder.encode(source);
  if (source instanceof Uint8Array) return source;
  if (source instanceof ArrayBuffer) return new Uint8Array(source);
  throw new TypeError('kasm51.assemble takes a string or a Uint8Array');
}

// The script interface: what a `kasm51 s.asm s.lst s.obj` run writes.
export function outputsOf(result) {
  return {
    console: result.console,
    listing: result.listing,
    object: result.object,
    errors: result.errors,
    status: result.status,
  };
}
