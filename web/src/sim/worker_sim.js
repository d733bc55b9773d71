// The simulator's side of the worker: the scheduling of slices. The
// program the page runs (one machine, stepped or run in slices of a few
// milliseconds, its state posted between slices, so that a Stop or an
// assembly is answered within one slice), and the runs of
// window.kasm51.simulate, each on a machine of its own. The machine, its
// runs and their limits, and the checking of simulate's options are the
// library's session (src/sim/session.h, src/tools/sim_command.h), reached
// through the exports of src/frontends/web/web_api.cpp.
import { STOPS, parseLayout } from './state.js';
import { analyzerLoaded, analyzerRequest } from './analyzer_worker.js';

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
    // With a board on the pins the machine keeps no past: the board's parts
    // keep none of theirs, and their time cannot go back with the machine's.
    on = on && !this.hasBoard;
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

  // The board on the pins ("default", a board file's text, '' for none)
  // at a crystal of `clock` Hz: '' or its fault, "LINE: reason".
  board(textIn, clock) {
    const ok = this.withText(textIn, (at, n) => this.M._kasm51_board_set(this.s, at, n, clock));
    this.hasBoard = ok === 1 && !!textIn;
    if (this.hasBoard && this.historyKept) this.keepHistory(false);
    return ok ? '' : sessionText(this.M, this.s);
  }

  // The stimulus of the run, an item a line: '' or the item's fault.
  stimulus(lines) {
    const ok = this.withText(lines, (at, n) => this.M._kasm51_board_stimulus(this.s, at, n));
    if (ok && lines) this.hasBoard = true;
    if (this.hasBoard && this.historyKept) this.keepHistory(false);
    return ok ? '' : sessionText(this.M, this.s);
  }

  // A key or a button ("5", "P3.2") pressed or released now: '' or why not.
  press(key, down) {
    const ok = this.withText(key, (at, n) => this.M._kasm51_board_press(this.s, at, n, down ? 1 : 0));
    return ok ? '' : sessionText(this.M, this.s);
  }

  // The board as data (src/frontends/web/web_board.h): 'parts', 'view'
  // (what the eye sees now) or 'readouts' (as kasm51-sim --dump).
  boardData(what) {
    this.M._kasm51_board_json(this.s, { parts: 0, view: 1, readouts: 2 }[what]);
    return JSON.parse(sessionText(this.M, this.s));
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
// A run waiting on the board (see runLive): resolved by a key or button
// pressed, and by whatever ends the run.
let boardWaiter = null;

function wakeBoardWaiter() {
  const w = boardWaiter;
  boardWaiter = null;
  if (w) w();
}

// A halt or idle the board may end: a program waiting in a loop or in
// idle mode for an interrupt (EA set), with a board whose keys and
// buttons the page presses at any time.
function waitsOnBoard(stop) {
  if (!live.hasBoard || (stop !== STOP.halt && stop !== STOP.idle)) return false;
  const st = live.state();
  return (st[STATE.sfr + (0xa8 - 0x80)] & 0x80) !== 0;
}

// The board's view goes with every state the page is sent: once a slice
// at most, never on each instruction. `history`: how far back the machine
// can go, and whether it keeps its past at all (a Run at full speed does
// not).
function snapshot(extra = {}) {
  const board = live.hasBoard ? live.boardData('view') : null;
  const history = { left: live.historyLeft(), kept: live.historyKept, board: !!live.hasBoard };
  return { state: live.state(), layout: STATE, serial: live.takeSerial(), message: live.message(), board, history, ...extra };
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
  let started = performance.now();
  let startCycles = live.cycles();
  let budget = 20000;
  let lastPost = started;
  if (!run.begun) live.begin(run.breakpoints, { over: run.over });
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
    if (!goesOn && !run.over && waitsOnBoard(stop)) {
      // Nothing the program does ends it, but a key or a button pressed on
      // the board may: the run waits for one (or for Stop).
      const v = snapshot({ kind: 'progress', reason: stop, waiting: true });
      post(v, transferOf(v));
      await new Promise((resolve) => { boardWaiter = resolve; });
      if (liveRun !== run) return;
      live.begin(run.breakpoints);
      // Real time counts on from the wake, not from the halt.
      started = performance.now();
      startCycles = live.cycles();
      lastPost = 0;
      continue;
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
    wakeBoardWaiter();
    if (live) live.free();
    live = new Session(M);
    const fault = live.load(data.object, data.chip);
    live.names(data.symbols);
    live.keepHistory(true);
    for (let p = 0; p < 4; ++p) if (data.drive) live.drive(p, data.drive[p]);
    analyzerLoaded(M, live);
    const boardFault = data.board ? live.board(data.board, data.clock || 12000000) : '';
    return answer(reply, { fault, boardFault, boardParts: live.boardData('parts'), sfrNames: live.sfrNames() });
  }
  if (op === 'sim-board-check') {
    // A board file read on a machine of its own: its parts, or its fault.
    const trial = new Session(M);
    try {
      const fault = trial.board(data.board, data.clock || 12000000);
      return reply({ fault, parts: fault ? [] : trial.boardData('parts') });
    } finally {
      trial.free();
    }
  }
  if (!live) return reply({ fault: 'no program loaded' });
  if (op === 'sim-stop') {
    const was = liveRun !== null;
    const backward = was && !!liveRun.backward;
    liveRun = null;
    wakeBoardWaiter();
    return answer(reply, { stopped: was, backward });
  }
  if (op === 'sim-reset') {
    liveRun = null;
    wakeBoardWaiter();
    live.reset();
    return answer(reply);
  }
  if (op === 'sim-board') {
    // Another board: the machine starts again from reset with it.
    liveRun = null;
    wakeBoardWaiter();
    live.reset();
    const boardFault = live.board(data.board || '', data.clock || 12000000);
    return answer(reply, { boardFault, boardParts: live.boardData('parts') });
  }
  if (op === 'sim-press') {
    const fault = live.press(String(data.key), !!data.down);
    wakeBoardWaiter();
    return answer(reply, { pressFault: fault });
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
    // A test's run stops where the test ends, not at the page's breakpoints.
    if (liveRun && !liveRun.begun) {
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
  if (op === 'sim-analyzer') return reply(...analyzerRequest(M, live, data));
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
    // Every run keeps the history: checkpoints and re-runs cost a run at
    // full speed next to nothing (see bench/README.md).
    live.keepHistory(true);
    if (run.over && live.callReturn() < 0) return answer(reply, { reason: live.step(), kind: 'stopped' });
    liveRun = run;
    reply({ started: true });
    runLive(run);
    return undefined;
  }
  if (op === 'sim-test') {
    // A test of an exercise set up by the library and its run begun
    // (src/frontends/web/web_exercise.h); the slices as for a run.
    liveRun = null;
    const a = exerciseAnswer(M, data.request, live);
    if (!a.ok) return reply({ fault: a.fault });
    // The test's board (or none) is on the pins now, in place of the page's.
    live.hasBoard = !!a.board;
    if (live.hasBoard && live.historyKept) live.keepHistory(false);
    const boardParts = a.boardParts || [];
    if (!a.begun) return answer(reply, { kind: 'stopped', reason: STOP.breakpoint, boardParts });
    const run = { breakpoints: [], conditions: {}, realtime: false, clock: data.clock || 12000000, over: false, begun: true };
    liveRun = run;
    reply({ started: true, boardParts });
    runLive(run);
    return undefined;
  }
  return reply(undefined, [], `unknown request ${op}`);
}

// ---- exercises ------------------------------------------------------------------

// The library's JSON answer to a request on an exercise, on `session`'s
// machine (a test set up), else on a machine of its own.
export function exerciseAnswer(M, request, session = null) {
  const own = session ? null : new Session(M);
  const s = session || own;
  try {
    s.withText(JSON.stringify(request), (at, n) => M._kasm51_exercise(s.s, at, n));
    return JSON.parse(sessionText(M, s.s));
  } finally {
    if (own) own.free();
  }
}

// ---- window.kasm51.simulate ----------------------------------------------------

// A run that cannot start (its source, an option, the board): told to the
// script that asked, the module unharmed and the page's machine running on.
export class Refused extends Error {}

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

// The stimulus as the library reads it: an item a line.
function stimulusLines(at) {
  return (Array.isArray(at) ? at : [at]).map((item) => String(item).replace(/\s/g, ' ')).join('\n');
}

// A whole run of a source (its bytes), in slices with a turn of the event
// loop between them, on a machine of its own: the state it stops in.
export async function simulate(M, source, options) {
  const session = new Session(M);
  try {
    const fault = session.simulate(source, optionLines(options));
    if (fault) throw new Refused(fault);
    // The board, read as kasm51-sim --board reads it, at the default crystal.
    if (options.board !== undefined || options.at !== undefined) {
      const boardFault = session.board(options.board === undefined ? '' : String(options.board), 12000000);
      if (boardFault) throw new Refused(`board: ${boardFault}`);
      const atFault = options.at === undefined ? '' : session.stimulus(stimulusLines(options.at));
      if (atFault) throw new Refused(atFault);
    }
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
    const board = session.hasBoard ? session.boardData('readouts') : undefined;
    return { state: session.state(), layout: STATE, message: session.message(), serial: session.serial(), xram: session.xram(), sfrNames: session.sfrNames(), board };
  } finally {
    session.free();
  }
}
