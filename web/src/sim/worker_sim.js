// The simulator's side of the worker: the scheduling of slices. The
// program the page runs (one machine, stepped or run in slices of a few
// milliseconds, its state posted between slices, so that a Stop or an
// assembly is answered within one slice), and the runs of
// window.kasm51.simulate, each on a machine of its own. The machine, its
// runs and their limits, and the checking of simulate's options are the
// library's session (src/sim/session.h, src/tools/sim_command.h), reached
// through the exports of src/frontends/web/web_api.cpp.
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

const text = new TextDecoder('utf-8');
// sim::BackStop, by number: how a run backwards ended.
const BACK_STOPS = ['breakpoint', 'watch', 'oldest', 'steps'];
// A slice of a run backwards: at most so many instructions taken back
// between two turns of the event loop (a few milliseconds).
const BACK_SLICE = 20000;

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

  // The program's names for its expressions: the result's symbols text.
  names(symbols) {
    this.withText(symbols, (at, n) => this.M._kasm51_sim_names(this.s, at, n));
  }

  // An expression over the machine, asked of the library (written to its
  // place when `assign`): {ok, text}, the value in decimal or why not.
  evaluate(expression, assign = false) {
    const ok = this.withText(expression, (at, n) => this.M._kasm51_sim_evaluate(this.s, at, n, assign ? 1 : 0));
    return { ok: ok === 1, text: sessionText(this.M, this.s) };
  }

  // A value typed by hand written to a place (src/frontends/web/web_sim.h
  // write): {ok, text}.
  write(place, address, value) {
    const ok = this.withText(place, (p, pn) => this.withText(value, (v, vn) => this.M._kasm51_sim_write(this.s, p, pn, address, v, vn)));
    return { ok: ok === 1, text: sessionText(this.M, this.s) };
  }

  // Code memory around `pc`, disassembled by the library.
  disassembly(pc, count) {
    this.M._kasm51_sim_disassembly(this.s, pc, count);
    return sessionText(this.M, this.s);
  }

  withText(textIn, call) {
    const { M } = this;
    const bytes = new TextEncoder().encode(textIn || '');
    const at = M._kasm51_buffer(bytes.length);
    M.HEAPU8.set(bytes, at);
    const r = call(at, bytes.length);
    M._kasm51_buffer_free(at);
    return r;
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

  // A run from the state now (src/frontends/web/web_sim.h begin_run).
  begin(breakpoints = [], { over = false, steps = 0 } = {}) {
    this.withBreakpoints(breakpoints, (at, n) => this.M._kasm51_sim_begin(this.s, at, n, over ? 1 : 0, steps));
  }

  // The breakpoints of the run under way, changed while it goes on.
  breakpoints(list) {
    this.withBreakpoints(list, (at, n) => this.M._kasm51_sim_breakpoints(this.s, at, n));
  }

  withBreakpoints(list, call) {
    const { M } = this;
    const at = M._kasm51_buffer(list.length * 2);
    M.HEAPU8.set(new Uint8Array(new Uint16Array(list).buffer), at);
    call(at, list.length);
    M._kasm51_buffer_free(at);
  }

  // The machine's past (src/frontends/web/web_sim.h keep_history): kept
  // while on; turned on again it keeps what it holds, off it forgets.
  keepHistory(on) {
    this.M._kasm51_sim_keep_history(this.s, on ? 1 : 0);
    this.historyKept = on;
  }

  // The instructions that can be taken back.
  historyLeft() {
    return this.M._kasm51_sim_history_left(this.s);
  }

  // The newest instruction taken back; false when none is left.
  stepBack() {
    return this.M._kasm51_sim_step_back(this.s) === 1;
  }

  // Back to a breakpoint, the oldest state kept, or at most `steps`
  // instructions: the stop's name (BACK_STOPS).
  runBack(breakpoints, steps) {
    let stop = 0;
    this.withBreakpoints(breakpoints, (at, n) => { stop = this.M._kasm51_sim_run_back(this.s, at, n, steps); });
    return BACK_STOPS[stop];
  }

  // On with the run for a slice of at most so many instructions and cycles
  // (0: no limit): the stop, and whether the run goes on.
  resume(instructions = 0, cycles = 0) {
    const r = this.M._kasm51_sim_resume(this.s, instructions, cycles);
    return { stop: r & 0xff, running: (r & 0x100) !== 0 };
  }

  // One instruction, a breakpoint at PC passed.
  step() {
    this.begin([], { steps: 1 });
    return this.resume().stop;
  }

  cycles() {
    return this.M._kasm51_sim_cycles(this.s);
  }

  // window.kasm51.simulate's run begun: the source (bytes) and the
  // options as "NAME VALUE" lines; returns '' or why it cannot start.
  simulate(source, options) {
    const { M } = this;
    const bytes = new TextEncoder().encode(options);
    const at = M._kasm51_buffer(source.length);
    const opts = M._kasm51_buffer(bytes.length);
    M.HEAPU8.set(source, at);
    M.HEAPU8.set(bytes, opts);
    const ok = M._kasm51_sim_simulate(this.s, at, source.length, opts, bytes.length);
    M._kasm51_buffer_free(at);
    M._kasm51_buffer_free(opts);
    return ok ? '' : sessionText(M, this.s);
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

// `history`: how far back the machine can go, and whether it keeps its
// past at all (a Run at full speed does not).
function snapshot(extra = {}) {
  const history = { left: live.historyLeft(), kept: live.historyKept };
  return { state: live.state(), layout: STATE, serial: live.takeSerial(), message: live.message(), history, ...extra };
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
  const startCycles = live.cycles();
  let budget = 20000;
  let lastPost = started;
  live.begin(run.breakpoints, { over: run.over });
  while (liveRun === run) {
    let instructions = 0;
    let cycles = 0;
    if (run.realtime) {
      const due = Math.floor(((performance.now() - started) / 1000) * (run.clock / 12)) - (live.cycles() - startCycles);
      if (due <= 0) {
        await sleep(4);
        continue;
      }
      cycles = Math.min(due, (run.clock / 12) * 0.05);
    } else {
      instructions = budget;
    }
    const t0 = performance.now();
    const { stop, running } = live.resume(instructions, cycles);
    const took = performance.now() - t0;
    if (!run.realtime) budget = Math.max(1000, Math.min(MAX_SLICE, Math.round(budget * (SLICE_MS / Math.max(took, 0.5)))));
    let conditionFault;
    let goesOn = running;
    if (!running && stop === STOP.breakpoint && !run.over) {
      // A breakpoint with a condition: the library's answer decides; the
      // run goes on past it while the condition is 0.
      const st = live.state();
      const condition = (run.conditions || {})[st[STATE.pc] | (st[STATE.pc + 1] << 8)];
      const held = condition ? live.evaluate(condition) : null;
      if (held && held.ok && held.text === '0') {
        live.begin(run.breakpoints);
        goesOn = true;
      }
      if (held && !held.ok) conditionFault = held.text;
    }
    if (!goesOn) {
      liveRun = null;
      const v = snapshot({ kind: 'stopped', reason: stop, conditionFault });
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

// A run backwards through the machine's history, in slices, until a
// breakpoint whose condition holds (or has none), the oldest state kept or
// a Stop from the page. Its posts are marked `backward`: the page takes
// the serial bytes sent after the state reached back from its terminal.
async function runBackLive(run) {
  let lastPost = performance.now();
  while (liveRun === run) {
    const stop = live.runBack(run.breakpoints, BACK_SLICE);
    let conditionFault;
    let goesOn = stop === 'steps';
    if (stop === 'breakpoint') {
      const st = live.state();
      const condition = (run.conditions || {})[st[STATE.pc] | (st[STATE.pc + 1] << 8)];
      const held = condition ? live.evaluate(condition) : null;
      if (held && held.ok && held.text === '0') goesOn = true;
      if (held && !held.ok) conditionFault = held.text;
    }
    if (!goesOn) {
      liveRun = null;
      const v = snapshot({ kind: 'stopped', backward: true, back: stop, conditionFault });
      post(v, transferOf(v));
      return;
    }
    const now = performance.now();
    if (now - lastPost >= PROGRESS_MS) {
      lastPost = now;
      const v = snapshot({ kind: 'progress', backward: true });
      post(v, transferOf(v));
    }
    await turn();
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
    live.names(data.symbols);
    live.keepHistory(true);
    for (let p = 0; p < 4; ++p) if (data.drive) live.drive(p, data.drive[p]);
    return answer(reply, { fault, sfrNames: live.sfrNames() });
  }
  if (!live) return reply({ fault: 'no program loaded' });
  if (op === 'sim-stop') {
    const was = liveRun !== null;
    const backward = was && !!liveRun.backward;
    liveRun = null;
    return answer(reply, { stopped: was, backward });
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
    if (liveRun) {
      liveRun.breakpoints = data.breakpoints;
      liveRun.conditions = data.conditions || {};
      live.breakpoints(data.breakpoints);
    }
    return reply(true);
  }
  if (op === 'sim-eval') return reply((data.expressions || []).map((e) => live.evaluate(e)));
  if (op === 'sim-assign') {
    if (liveRun) return reply({ ok: false, text: 'the machine is running' });
    return answer(reply, live.evaluate(data.text, true));
  }
  if (op === 'sim-disassembly') return reply(live.disassembly(data.pc & 0xffff, Math.min(64, data.count | 0)));
  if (op === 'sim-write') {
    if (liveRun) return reply({ ok: false, text: 'the machine is running' });
    return answer(reply, live.write(data.place || '', data.address | 0, String(data.value)));
  }
  if (op === 'sim-xram') {
    const x = live.xram();
    return reply(x, [x.buffer]);
  }
  if (op === 'sim-step') {
    if (liveRun) return answer(reply, { busy: true });
    live.keepHistory(true);
    return answer(reply, { reason: live.step() });
  }
  if (op === 'sim-back') {
    if (liveRun) return answer(reply, { busy: true });
    return answer(reply, { backward: true, back: live.stepBack() ? 'steps' : 'oldest' });
  }
  if (op === 'sim-run-back') {
    if (liveRun) return answer(reply, { busy: true });
    const run = { backward: true, breakpoints: data.breakpoints || [], conditions: data.conditions || {} };
    liveRun = run;
    reply({ started: true });
    runBackLive(run);
    return undefined;
  }
  if (op === 'sim-run') {
    // Over: a call runs to its return; any other instruction is one step.
    const run = { breakpoints: data.breakpoints || [], conditions: data.conditions || {}, realtime: !!data.realtime, clock: data.clock || 12000000, over: !!data.over };
    // The history costs a run at full speed most of its speed (see
    // bench/README.md): such a Run goes without it, and forgets it. Step
    // over, Run to cursor and a run at the crystal's pace keep it.
    live.keepHistory(run.over || run.realtime || !!data.toCursor);
    if (run.over && live.callReturn() < 0) return answer(reply, { reason: live.step(), kind: 'stopped' });
    liveRun = run;
    reply({ started: true });
    runLive(run);
    return undefined;
  }
  return reply(undefined, [], `unknown request ${op}`);
}

// ---- window.kasm51.simulate ----------------------------------------------------

// The options as the library reads them: "NAME VALUE" lines (src/tools/
// sim_command.h parse_simulate_options checks them, as kasm51-sim's).
function optionLines(options) {
  const one = (v) => String(typeof v === 'boolean' ? Number(v) : v).replace(/\s/g, ' ');
  const lines = [];
  for (const name of ['steps', 'cycles', 'until', 'chip']) if (options[name] !== undefined) lines.push(`${name} ${one(options[name])}`);
  for (const b of options.breakpoints || []) lines.push(`breakpoint ${one(b)}`);
  for (const [pin, v] of Object.entries(options.pins || {})) lines.push(`pin ${one(pin)}=${one(v)}`);
  return lines.join('\n');
}

// A whole run of a source (its bytes), in slices with a turn of the event
// loop between them, on a machine of its own: the state it stops in.
export async function simulate(M, source, options) {
  const session = new Session(M);
  try {
    const fault = session.simulate(source, optionLines(options));
    if (fault) throw new Error(fault);
    if (options.serialIn !== undefined) {
      const input = typeof options.serialIn === 'string' ? new TextEncoder().encode(options.serialIn) : new Uint8Array(options.serialIn);
      session.feed(input);
    }
    let budget = 50000;
    for (;;) {
      const t0 = performance.now();
      const { running } = session.resume(budget);
      const took = performance.now() - t0;
      if (!running) break;
      budget = Math.max(1000, Math.min(MAX_SLICE, Math.round(budget * (SLICE_MS / Math.max(took, 0.5)))));
      await turn();
    }
    return { state: session.state(), layout: STATE, message: session.message(), serial: session.serial(), xram: session.xram(), sfrNames: session.sfrNames() };
  } finally {
    session.free();
  }
}
