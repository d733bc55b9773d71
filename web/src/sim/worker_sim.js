// The simulator's side of the worker: the program the page runs (one
// machine, stepped or run in slices of a few milliseconds, its state
// posted between slices, so that a Stop or an assembly is answered within
// one slice), and the runs of window.kasm51.simulate, each on a machine of
// its own. The machine is src/sim/, reached through the exports of
// src/frontends/web/web_api.cpp.
import { STOPS, parseLayout } from './state.js';

const STOP = Object.fromEntries(STOPS.map((s, i) => [s, i]));
// A slice of a run at full speed aims at this many milliseconds.
const SLICE_MS = 12;
// A slice runs at most this many instructions, so that it stays short
// where a program turns slow (timers and interrupts): Stop is answered
// between two slices.
const MAX_SLICE = 1000000;
// The page hears of a run's progress at most this often.
const PROGRESS_MS = 30;
// Without steps or cycles, simulate stops after this many machine cycles,
// as kasm51-sim does (src/run/sim_command.h kDefaultCycleBound).
export const DEFAULT_CYCLES = 100000000;

const text = new TextDecoder('utf-8');

// A turn of the worker's event loop, without the clamping of timers, so
// that messages from the page are handled between two slices.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()();
const turn = () => new Promise((resolve) => {
  waiting.push(resolve);
  channel.port2.postMessage(0);
});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function bytesAt(M, at, size) {
  return M.HEAPU8.slice(at, at + size);
}

// The offsets of the state bytes, as the module gives them.
let STATE = null;

function sessionText(M, s) {
  return text.decode(bytesAt(M, M._kasm51_sim_text(s), M._kasm51_sim_text_size(s)));
}

// One machine in the module.
class Session {
  constructor(M) {
    this.M = M;
    if (!STATE) {
      const at = M._kasm51_sim_layout();
      let end = at;
      while (M.HEAPU8[end]) ++end;
      STATE = parseLayout(text.decode(M.HEAPU8.subarray(at, end)));
    }
    this.s = M._kasm51_sim_new();
  }

  free() {
    if (this.s) this.M._kasm51_sim_free(this.s);
    this.s = 0;
  }

  // Loads an object file's text; returns '' or why it was refused.
  load(object, chip) {
    const { M } = this;
    const at = M._kasm51_buffer(object.length);
    M.HEAPU8.set(object, at);
    const ok = M._kasm51_sim_load(this.s, at, object.length, chip === '8052' ? 1 : 0);
    M._kasm51_buffer_free(at);
    return ok ? '' : sessionText(M, this.s);
  }

  reset() {
    this.M._kasm51_sim_reset(this.s);
  }

  drive(port, value) {
    this.M._kasm51_sim_drive(this.s, port, value & 0xff);
  }

  feed(bytes) {
    const { M } = this;
    const at = M._kasm51_buffer(bytes.length);
    M.HEAPU8.set(bytes, at);
    M._kasm51_sim_feed(this.s, at, bytes.length);
    M._kasm51_buffer_free(at);
  }

  // One slice: see kasm51::web::Slice.
  slice({ instructions = 0, cycles = 0, breakpoints = [], leave = false, returnTo = -1, returnSp = 0 }) {
    const { M } = this;
    const at = M._kasm51_buffer(breakpoints.length * 2);
    const list = new Uint16Array(breakpoints);
    M.HEAPU8.set(new Uint8Array(list.buffer), at);
    const stop = M._kasm51_sim_run(this.s, instructions, cycles, at, breakpoints.length, leave ? 1 : 0, returnTo, returnSp);
    M._kasm51_buffer_free(at);
    return stop;
  }

  callReturn() {
    return this.M._kasm51_sim_call_return(this.s);
  }

  state() {
    return bytesAt(this.M, this.M._kasm51_sim_state(this.s), STATE.size);
  }

  message() {
    this.M._kasm51_sim_message(this.s);
    return sessionText(this.M, this.s);
  }

  // All the serial output of a bounded run (a script's).
  serial() {
    const { M } = this;
    return bytesAt(M, M._kasm51_sim_serial(this.s), M._kasm51_sim_serial_size(this.s));
  }

  // What the serial port sent since the last take, taken out of the
  // module: the page's run shows it as it comes, and a program that sends
  // without end would otherwise keep all it ever sent there.
  takeSerial() {
    const { M } = this;
    const size = M._kasm51_sim_serial_take(this.s);
    return bytesAt(M, M._kasm51_sim_serial_taken(this.s), size);
  }

  xram() {
    return bytesAt(this.M, this.M._kasm51_sim_xram(this.s), 65536);
  }

  sfrNames() {
    this.M._kasm51_sim_sfr_names(this.s);
    return sessionText(this.M, this.s).split('\n').filter(Boolean).map((row) => {
      const [name, address] = row.split(' ');
      return [name, Number(address)];
    });
  }
}

// ---- the page's program ------------------------------------------------------

let live = null;     // the page's session
let liveRun = null;  // the run going on, or null
let post = null;     // posts an event to the page

function snapshot(extra = {}) {
  return { state: live.state(), layout: STATE, serial: live.takeSerial(), message: live.message(), ...extra };
}

function transferOf(v) {
  return [v.state.buffer, v.serial.buffer];
}

function answer(reply, extra) {
  const v = snapshot(extra);
  reply(v, transferOf(v));
}

// A run of the page's program until a breakpoint, one of the machine's
// own stops, a Stop from the page or the return of the call it started
// on (over). At full speed each slice is sized to take about SLICE_MS; in
// real time it runs the cycles the crystal would have run since the start.
async function runLive(run) {
  const started = performance.now();
  const startCycles = Number(new DataView(live.state().buffer).getBigUint64(STATE.cycles, true));
  let budget = 20000;
  let first = true;
  let lastPost = started;
  let ran = 0;  // machine cycles run since the start, in real time
  while (liveRun === run) {
    const limits = { breakpoints: run.breakpoints, leave: first, returnTo: run.returnTo, returnSp: run.returnSp };
    if (run.realtime) {
      const due = Math.floor(((performance.now() - started) / 1000) * (run.clock / 12)) - ran;
      if (due <= 0) {
        await sleep(4);
        continue;
      }
      limits.cycles = Math.min(due, (run.clock / 12) * 0.05);
    } else {
      limits.instructions = budget;
    }
    const t0 = performance.now();
    const stop = live.slice(limits);
    const took = performance.now() - t0;
    first = false;
    if (run.realtime) {
      const now = Number(new DataView(live.state().buffer).getBigUint64(STATE.cycles, true));
      ran = now - startCycles;
    } else {
      budget = Math.max(1000, Math.min(MAX_SLICE, Math.round(budget * (SLICE_MS / Math.max(took, 0.5)))));
    }
    const sliceOver = run.realtime ? stop === STOP.cycles || stop === STOP.steps : stop === STOP.steps;
    if (!sliceOver) {
      liveRun = null;
      const v = snapshot({ kind: 'stopped', reason: stop });
      post(v, transferOf(v));
      return;
    }
    const now = performance.now();
    if (now - lastPost >= PROGRESS_MS) {
      lastPost = now;
      const v = snapshot({ kind: 'progress', reason: stop });
      post(v, transferOf(v));
    }
    await (run.realtime ? sleep(4) : turn());
  }
}

// The requests of the page's simulator panes. `reply(value, transfer)`
// answers the request.
export function liveRequest(M, data, reply, postEvent) {
  post = postEvent;
  const { op } = data;
  if (op === 'sim-load') {
    liveRun = null;
    if (live) live.free();
    live = new Session(M);
    const fault = live.load(data.object, data.chip);
    for (let p = 0; p < 4; ++p) if (data.drive) live.drive(p, data.drive[p]);
    return answer(reply, { fault, sfrNames: live.sfrNames() });
  }
  if (!live) return reply({ fault: 'no program loaded' });
  if (op === 'sim-stop') {
    const was = liveRun !== null;
    liveRun = null;
    return answer(reply, { stopped: was });
  }
  if (op === 'sim-reset') {
    liveRun = null;
    live.reset();
    return answer(reply);
  }
  if (op === 'sim-drive') {
    live.drive(data.port, data.value);
    return answer(reply);
  }
  if (op === 'sim-feed') {
    live.feed(data.bytes);
    return answer(reply);
  }
  if (op === 'sim-breakpoints') {
    if (liveRun) liveRun.breakpoints = data.breakpoints;
    return reply(true);
  }
  if (op === 'sim-xram') {
    const x = live.xram();
    return reply(x, [x.buffer]);
  }
  if (op === 'sim-step') {
    if (liveRun) return answer(reply, { busy: true });
    const stop = live.slice({ instructions: 1, leave: true });
    return answer(reply, { reason: stop });
  }
  if (op === 'sim-run') {
    // Over: a call runs to its return; any other instruction is one step.
    const run = { breakpoints: data.breakpoints || [], realtime: !!data.realtime, clock: data.clock || 12000000, returnTo: -1, returnSp: 0 };
    if (data.over) {
      run.returnTo = live.callReturn();
      if (run.returnTo < 0) {
        const stop = live.slice({ instructions: 1, leave: true });
        return answer(reply, { reason: stop, kind: 'stopped' });
      }
      run.returnSp = live.state()[STATE.sfr + 1];
    }
    liveRun = run;
    reply({ started: true });
    runLive(run);
    return undefined;
  }
  return reply(undefined, [], `unknown request ${op}`);
}

// ---- window.kasm51.simulate ----------------------------------------------------

// A whole run of an object file's text, in slices with a turn of the event
// loop between them, on a machine of its own: the state it stops in.
// `labels` maps upper-case label names to addresses.
export async function simulate(M, object, labels, options) {
  const address = (what, v) => {
    if (typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 0xffff) return v;
    // Labels are kept under their first 8 characters.
    const name = typeof v === 'string' ? v.toUpperCase().slice(0, 8) : '';
    if (labels.has(name)) return labels.get(name);
    throw new Error(`${what}: ${JSON.stringify(v)} is no address from 0 to 0FFFFh and no label of the program`);
  };
  const count = (what, v) => {
    if (v === undefined) return 0;
    if (typeof v !== 'number' || !Number.isInteger(v) || v < 1 || v > Number.MAX_SAFE_INTEGER) throw new Error(`${what}: ${v} is no whole number above 0`);
    return v;
  };
  const steps = count('steps', options.steps);
  let cycles = count('cycles', options.cycles);
  const breakpoints = (options.breakpoints || []).map((b) => address('breakpoints', b));
  if (options.until !== undefined) breakpoints.push(address('until', options.until));
  const chip = options.chip === '8052' || options.chip === 8052 ? '8052' : '8051';
  if (!steps && !cycles) cycles = DEFAULT_CYCLES;

  const session = new Session(M);
  try {
    const fault = session.load(object, chip);
    if (fault) throw new Error(fault);
    for (const [pin, v] of Object.entries(options.pins || {})) {
      const m = /^P([0-3])(?:\.([0-7]))?$/i.exec(pin);
      if (!m) throw new Error(`pins: ${pin} is no port (P0 to P3) and no pin (P3.2)`);
      const port = Number(m[1]);
      const drive = session.state()[STATE.drive + port];
      if (m[2] === undefined) session.drive(port, Number(v));
      else session.drive(port, v ? drive | (1 << m[2]) : drive & ~(1 << m[2]));
    }
    if (options.serialIn !== undefined) {
      const input = typeof options.serialIn === 'string' ? new TextEncoder().encode(options.serialIn) : new Uint8Array(options.serialIn);
      session.feed(input);
    }
    // Counts left, as the state's counters run on.
    const counters = () => {
      const v = new DataView(session.state().buffer);
      return { cycles: Number(v.getBigUint64(STATE.cycles, true)), instructions: Number(v.getBigUint64(STATE.instructions, true)) };
    };
    const begin = counters();
    let budget = 50000;
    // The first slice leaves a breakpoint at the start, as one run does.
    let first = true;
    for (;;) {
      const now = counters();
      const stepsLeft = steps ? steps - (now.instructions - begin.instructions) : 0;
      const cyclesLeft = cycles ? cycles - (now.cycles - begin.cycles) : 0;
      const slice = steps ? Math.min(budget, stepsLeft) : budget;
      const t0 = performance.now();
      const stop = session.slice({ instructions: slice, cycles: cyclesLeft, breakpoints, leave: first });
      first = false;
      const took = performance.now() - t0;
      budget = Math.max(1000, Math.min(MAX_SLICE, Math.round(budget * (SLICE_MS / Math.max(took, 0.5)))));
      if (stop !== STOP.steps || (steps && slice === stepsLeft)) break;
      await turn();
    }
    return { state: session.state(), layout: STATE, message: session.message(), serial: session.serial(), xram: session.xram(), sfrNames: session.sfrNames() };
  } finally {
    session.free();
  }
}
