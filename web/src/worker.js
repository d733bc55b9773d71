// The assembler's worker: runs the WebAssembly module off the page's main
// thread. Each request is answered in the order it came; the last result
// of the page's own runs stays in the module for the printer copy, the
// names and hovers, which name the result they ask about: a script's run
// (window.kasm51.assemble) is freed at once and never replaces it.
/* global importScripts, createKasm51 */

import { liveRequest, simulate, exerciseAnswer, Refused } from './sim/worker_sim.js';

importScripts('kasm51.js');

const text = new TextDecoder('utf-8');
const ready = createKasm51();
let last = 0;  // the last result kept, freed when the next one comes
let lastSerial = 0;  // its number, which the questions about it name

// The parts of a result as the module names them (web_api.cpp): by name,
// each with its number, how to read it and, for a table of integers, the
// index of each field in a row and the row's length.
function partsOf(M) {
  const at = M._kasm51_parts();
  let end = at;
  while (M.HEAPU8[end]) ++end;
  const parts = {};
  text.decode(M.HEAPU8.subarray(at, end)).split('\n').filter(Boolean).forEach((line, number) => {
    const [name, kind] = line.split(' ');
    const part = { number, kind: kind.split(':')[0] };
    if (part.kind === 'ints') {
      const fields = kind.slice(5).split(',');
      part.layout = { stride: fields.length };
      fields.forEach((f, i) => { part.layout[f] = i; });
    }
    parts[name] = part;
  });
  return parts;
}
let PART = null;

function part(M, r, n) {
  const at = M._kasm51_part(r, n);
  const size = M._kasm51_part_size(r, n);
  return M.HEAPU8.slice(at, at + size);  // a copy of its own
}

function ints(bytes) {
  return new Int32Array(bytes.buffer, 0, bytes.byteLength >> 2);
}

// The chip a source is assembled for: the 8052 knows timer 2's names.
function chipCode(chip) {
  return chip === '8052' || chip === 8052 ? 1 : 0;
}

// One run of `source` for `chip`; `keep`: the result stays for the
// questions about it (the page's own runs), and is numbered.
function assemble(M, source, chip, keep) {
  const at = M._kasm51_buffer(source.length);
  M.HEAPU8.set(source, at);
  const started = performance.now();
  const r = M._kasm51_assemble(at, source.length, chipCode(chip));
  const took = performance.now() - started;
  M._kasm51_buffer_free(at);
  const result = { status: M._kasm51_status(r), assembleMs: took, layout: {}, serial: 0 };
  try {
    readParts(M, r, result);
  } finally {
    if (keep) {
      if (last) M._kasm51_free(last);
      last = r;
      result.serial = ++lastSerial;
    } else {
      M._kasm51_free(r);
    }
  }
  const transfer = [];
  for (const v of Object.values(result)) if (v && v.buffer instanceof ArrayBuffer) transfer.push(v.buffer);
  return { result, transfer };
}

function readParts(M, r, result) {
  for (const [name, p] of Object.entries(PART)) {
    if (p.kind === 'asked') continue;
    const bytes = part(M, r, p.number);
    if (p.kind === 'text') result[name] = text.decode(bytes);
    else if (p.kind === 'ints') {
      result[name] = ints(bytes);
      result.layout[name] = p.layout;
    } else result[name] = bytes;
  }
}

// The result a question names, when it is still the one kept.
function kept(of) {
  if (!last || of !== lastSerial) throw new Gone(`result ${of} is no longer kept`);
  return last;
}
class Gone extends Error {}

function printerCopy(M, of) {
  kept(of);
  M._kasm51_make_printer_copy(last);
  return part(M, last, PART.printer.number);
}

// Every name of the source last assembled with its places (web_api.cpp's
// names part).
function names(M, of) {
  kept(of);
  M._kasm51_make_names(last);
  return text.decode(part(M, last, PART.names.number));
}

// What a hover at a line and column of the source last assembled shows
// (Markdown); empty when there is nothing to say.
function hover(M, of, line, column) {
  if (!last || of !== lastSerial) return '';
  M._kasm51_hover(last, line, column);
  return text.decode(part(M, last, PART.hover.number));
}

// The fixes of the errors on a line of the source last assembled:
// [{title, edits: [{from: [line, char], to: [line, char], text}]}].
function fixes(M, of, line) {
  kept(of);
  M._kasm51_fixes(last, line);
  return text.decode(part(M, last, PART.fixes.number)).split('\x1e').filter(Boolean).map((fix) => {
    const [title, ...rest] = fix.split('\x1f');
    const edits = [];
    for (let i = 0; i + 1 < rest.length; i += 2) {
      const [l1, c1, l2, c2] = rest[i].split(',').map(Number);
      edits.push({ from: [l1, c1], to: [l2, c2], text: rest[i + 1] });
    }
    return { title, edits };
  });
}

self.onmessage = async (event) => {
  const { id, op } = event.data;
  let M;
  try {
    M = await ready;
    if (!PART) PART = partsOf(M);
  } catch (e) {
    self.postMessage({ id, error: `the assembler could not be loaded: ${e}` });
    return;
  }
  try {
    if (op === 'assemble') {
      const { result, transfer } = assemble(M, event.data.source, event.data.chip, event.data.keep === true);
      self.postMessage({ id, result }, transfer);
    } else if (op === 'print') {
      const copy = printerCopy(M, event.data.of);
      self.postMessage({ id, result: copy }, [copy.buffer]);
    } else if (op === 'names') {
      self.postMessage({ id, result: names(M, event.data.of) });
    } else if (op === 'hover') {
      self.postMessage({ id, result: hover(M, event.data.of, event.data.line, event.data.column) });
    } else if (op === 'fixes') {
      self.postMessage({ id, result: fixes(M, event.data.of, event.data.line) });
    } else if (op === 'simulate') {
      // The source assembled on a machine of its own (the last result stays the page's).
      const result = await simulate(M, event.data.source, event.data.options || {});
      self.postMessage({ id, result }, [result.state.buffer, result.serial.buffer, result.xram.buffer]);
    } else if (op === 'exercise') {
      // An exercise opened or checked (src/frontends/web/web_exercise.h).
      self.postMessage({ id, result: exerciseAnswer(M, event.data.request) });
    } else if (op.startsWith('sim-')) {
      liveRequest(M, event.data, (result, transfer = [], error = undefined) => self.postMessage({ id, result, error }, transfer),
        (result, transfer = []) => self.postMessage({ event: 'sim', result }, transfer));
    } else {
      self.postMessage({ id, error: `unknown request ${op}` });
    }
  } catch (e) {
    if (e instanceof Gone || e instanceof Refused) {
      self.postMessage({ id, error: e.message });
      return;
    }
    // The module cannot go on after a trap: the page starts a new worker.
    self.postMessage({ id, error: String(e), fatal: true });
  }
};
