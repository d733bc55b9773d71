// The assembler's worker: runs the WebAssembly module off the page's main
// thread. Each request is answered in the order it came; the last result
// stays in the module for the printer copy and for hovers.
/* global importScripts, createKasm51 */

import { liveRequest, simulate } from './sim/worker_sim.js';

importScripts('kasm51.js');

// The parts of a result, as src/frontends/web/web_api.cpp numbers them.
const PART = {
  console: 0, listing: 1, object: 2, errors: 3, intelHex: 4, binary: 5, hexFault: 6,
  records: 7, diagnostics: 8, symbols: 9, undefined: 10, cells: 11, memory: 12, image: 13,
  printer: 14, hover: 15,
};

const ready = createKasm51();
let last = 0;  // the last result, freed when the next one comes

function part(M, r, n) {
  const at = M._kasm51_part(r, n);
  const size = M._kasm51_part_size(r, n);
  return M.HEAPU8.slice(at, at + size);  // a copy of its own
}

function ints(bytes) {
  return new Int32Array(bytes.buffer, 0, bytes.byteLength >> 2);
}

const text = new TextDecoder('utf-8');

function assemble(M, source) {
  const at = M._kasm51_buffer(source.length);
  M.HEAPU8.set(source, at);
  const started = performance.now();
  const r = M._kasm51_assemble(at, source.length);
  const took = performance.now() - started;
  M._kasm51_buffer_free(at);
  if (last) M._kasm51_free(last);
  last = r;
  const image = ints(part(M, r, PART.image));
  const result = {
    status: M._kasm51_status(r),
    console: part(M, r, PART.console),
    listing: part(M, r, PART.listing),
    object: part(M, r, PART.object),
    errors: part(M, r, PART.errors),
    intelHex: part(M, r, PART.intelHex),
    binary: part(M, r, PART.binary),
    hexFault: text.decode(part(M, r, PART.hexFault)),
    records: ints(part(M, r, PART.records)),
    diagnostics: ints(part(M, r, PART.diagnostics)),
    symbols: text.decode(part(M, r, PART.symbols)),
    undefined: text.decode(part(M, r, PART.undefined)),
    cells: part(M, r, PART.cells),
    memory: part(M, r, PART.memory),
    imageStart: image[0], imageEnd: image[1],
    assembleMs: took,
  };
  const transfer = [];
  for (const v of Object.values(result)) if (v && v.buffer instanceof ArrayBuffer) transfer.push(v.buffer);
  return { result, transfer };
}

function printerCopy(M) {
  if (!last) return new Uint8Array(0);
  M._kasm51_make_printer_copy(last);
  return part(M, last, PART.printer);
}

// What a hover at a line and column of the source last assembled shows
// (Markdown); empty when there is nothing to say.
function hover(M, line, column) {
  if (!last) return '';
  M._kasm51_hover(last, line, column);
  return text.decode(part(M, last, PART.hover));
}

// window.kasm51.simulate: the source assembled on its own (the last
// result stays the page's), then run on a machine of its own.
async function simulateSource(M, source, options) {
  const at = M._kasm51_buffer(source.length);
  M.HEAPU8.set(source, at);
  const r = M._kasm51_assemble(at, source.length);
  M._kasm51_buffer_free(at);
  let object;
  const labels = new Map();
  try {
    if (M._kasm51_status(r) !== 0) throw new Error(text.decode(part(M, r, PART.errors)) || text.decode(part(M, r, PART.console)));
    const fault = text.decode(part(M, r, PART.hexFault));
    if (fault) throw new Error(fault);
    object = part(M, r, PART.object);
    for (const row of text.decode(part(M, r, PART.symbols)).split('\n')) {
      const [name, value, label] = row.split('\t');
      if (label === '1') labels.set(name, Number(value));
    }
  } finally {
    M._kasm51_free(r);
  }
  return simulate(M, object, labels, options || {});
}

self.onmessage = async (event) => {
  const { id, op } = event.data;
  let M;
  try {
    M = await ready;
  } catch (e) {
    self.postMessage({ id, error: `the assembler could not be loaded: ${e}` });
    return;
  }
  try {
    if (op === 'assemble') {
      const { result, transfer } = assemble(M, event.data.source);
      self.postMessage({ id, result }, transfer);
    } else if (op === 'print') {
      const copy = printerCopy(M);
      self.postMessage({ id, result: copy }, [copy.buffer]);
    } else if (op === 'hover') {
      self.postMessage({ id, result: hover(M, event.data.line, event.data.column) });
    } else if (op === 'simulate') {
      const result = await simulateSource(M, event.data.source, event.data.options);
      self.postMessage({ id, result }, [result.state.buffer, result.serial.buffer, result.xram.buffer]);
    } else if (op.startsWith('sim-')) {
      liveRequest(M, event.data, (result, transfer = [], error = undefined) => self.postMessage({ id, result, error }, transfer),
        (result, transfer = []) => self.postMessage({ event: 'sim', result }, transfer));
    } else {
      self.postMessage({ id, error: `unknown request ${op}` });
    }
  } catch (e) {
    // The module cannot go on after a trap: the page starts a new worker.
    self.postMessage({ id, error: String(e), fatal: true });
  }
};
