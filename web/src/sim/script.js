// window.kasm51.simulate: a program run from reset to its stop in the
// page's worker, on a machine of its own, and the state it stops in, as
// kasm51-sim --dump shows it.
import { decodeState } from './state.js';

const OPTIONS = new Set(['steps', 'cycles', 'until', 'breakpoints', 'serialIn', 'pins', 'chip', 'board', 'at']);

// The plain object a run's answer becomes.
export function simulationResult(answer) {
  const s = decodeState(answer.state, answer.layout);
  const sfr = {};
  for (const [name, address] of answer.sfrNames) sfr[name] = s.sfrBytes[address - 0x80];
  const pins = {};
  for (let p = 0; p < 4; ++p) pins[`P${p}`] = s.pins[p];
  return {
    stop: answer.message,
    pc: s.pc,
    a: s.a,
    b: s.b,
    psw: s.psw,
    sp: s.sp,
    dptr: s.dptr,
    r: s.r,
    iram: s.chip === '8052' ? s.iram : s.iram.slice(0, 128),
    xram: answer.xram,
    sfr,
    pins,
    cycles: s.cycles,
    serialOut: answer.serial,
    ...(answer.board ? { board: answer.board } : {}),
  };
}

// Checks the options' names and kinds (their values the worker checks)
// and makes a copy that can be posted.
export function simulationOptions(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('kasm51.simulate: the options are an object');
  for (const k of Object.keys(options)) {
    if (!OPTIONS.has(k)) throw new TypeError(`kasm51.simulate: unknown option ${k} (known: ${[...OPTIONS].join(', ')})`);
  }
  const out = { ...options };
  if (out.breakpoints !== undefined) {
    if (!Array.isArray(out.breakpoints)) throw new TypeError('kasm51.simulate: breakpoints is an array of addresses or labels');
    out.breakpoints = [...out.breakpoints];
  }
  if (out.serialIn !== undefined && typeof out.serialIn !== 'string' && !(out.serialIn instanceof Uint8Array) && !Array.isArray(out.serialIn)) {
    throw new TypeError('kasm51.simulate: serialIn is a string (its UTF-8 bytes) or bytes');
  }
  if (out.pins !== undefined && (out.pins === null || typeof out.pins !== 'object')) {
    throw new TypeError("kasm51.simulate: pins is an object such as {'P3.2': 0, P1: 0xF0}");
  }
  if (out.board !== undefined && typeof out.board !== 'string') {
    throw new TypeError('kasm51.simulate: board is "default" or a board file\'s text');
  }
  if (out.at !== undefined) {
    const items = Array.isArray(out.at) ? out.at : [out.at];
    if (!items.every((i) => typeof i === 'string')) throw new TypeError('kasm51.simulate: at is a stimulus such as "5ms:press=5", or a list of them');
    out.at = [...items];
  }
  return out;
}
