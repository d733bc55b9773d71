// The program running in the page: the controls (Run, Stop, Step, Step
// back, Step over, Run to cursor, Run back, Reset, the chip, the speed and
// the crystal), the machine's
// panes, the breakpoints in the editor's gutter and the instruction about
// to run lit in the source, the listing and the memory picture. The
// machine itself runs in the assembler's worker (worker_sim.js).
//
// The page (the host) gives:
//   assembler          the worker's requests (assembler.js)
//   editor, listing    the source and listing views
//   memory             the code-memory picture (memory.js), for the PC's mark
//   memoryFrames       the frames of its overview and of its magnified row
//   setCurrentLine(l)  lights the source line about to run (editor.js)
//   onGutterClick(f)   f(line) hears a click on a line number (editor.js)
//   program()          the last result: {ok, reason, object,
//                      lineOf(address) -> {source, listing} | null,
//                      addressOf(line) -> address | -1}
//   ready()            a promise of the result of the text now in the editor
import { RegistersPane, RamPane, SfrPane, PortsPane, Terminal, XramPane, WatchPane, BreakpointsPane, DisassemblyPane, el } from './panes.js';
import { breakpointMarks, breakpointLines, toggleBreakpoint, addCurrentLine, markCurrent } from './editor_marks.js';
import { decodeState, STOPS, hex4 } from './state.js';
import { Analyzer } from './analyzer.js';
import { BoardPane } from './board_pane.js';
import { BoardEditor, keptBoard } from './board_editor.js';
import { backButtons } from './history.js';
import { StateEffect } from '@codemirror/state';
import './sim.css';

const STOP = Object.fromEntries(STOPS.map((s, i) => [s, i]));
// The watch expressions across reloads.
const WATCHES = 'kasm51.watches';

function keptWatches() {
  try {
    const v = JSON.parse(localStorage.getItem(WATCHES) || '[]');
    return Array.isArray(v) ? v.filter((e) => typeof e === 'string') : [];
  } catch {
    return [];
  }
}

const CLOCKS = [[12000000, '12 MHz'], [11059200, '11.0592 MHz']];

export class Machine {
  constructor(root, host) {
    this.root = root;
    this.host = host;
    this.loaded = null;     // the object file's bytes the machine holds
    this.loadedChip = '';   // the chip they were loaded on
    this.program = null;    // the host's program that was loaded
    this.running = false;
    this.prev = null;       // the state shown before
    this.state = null;
    this.drive = new Uint8Array([255, 255, 255, 255]);
    this.edited = false;
    this.build();
    host.editor.dispatch({ effects: StateEffect.appendConfig.of(breakpointMarks) });
    host.onGutterClick((line) => {
      toggleBreakpoint(host.editor, line);
      this.breakpointsChanged();
    });
    addCurrentLine(host.listing);
    host.assembler.onEvent = (kind, result) => kind === 'sim' && this.heard(result);
    host.assembler.onRestart = () => this.lost();
  }

  // ---- the elements ----------------------------------------------------------

  build() {
    const button = (id, text, title, action) => {
      const b = el('button', { type: 'button', id, title, text });
      b.addEventListener('click', () => {
        this.expand(true);
        action().catch((e) => this.say(`the simulator failed: ${e.message}`, 'fault'));
      });
      return b;
    };
    this.buttons = {
      run: button('sim-run', 'Run', 'run until a breakpoint or Stop (F5)', () => this.run({})),
      stop: button('sim-stop', 'Stop', 'stop the run (Shift+F5)', () => this.stop()),
      step: button('sim-step', 'Step', 'run one instruction (F11)', () => this.step()),
      back: button('sim-back', 'Step back', '', () => this.stepBack()),
      over: button('sim-over', 'Step over', 'run one instruction; a call (ACALL, LCALL) runs until it returns (F10)', () => this.run({ over: true })),
      cursor: button('sim-cursor', 'Run to cursor', 'run until the instruction on the cursor\'s line', () => this.runToCursor()),
      runBack: button('sim-run-back', 'Run back', '', () => this.runBack()),
      reset: button('sim-reset', 'Reset', 'reset the machine and load the program again', () => this.reset()),
    };
    this.chip = el('select', { id: 'sim-chip', 'aria-label': 'chip', title: 'the 8052 has 256 bytes of internal RAM and timer 2' },
      el('option', { value: '8051', text: '8051' }), el('option', { value: '8052', text: '8052' }));
    this.chip.addEventListener('change', () => this.chipChanged().catch((e) => this.say(`the simulator failed: ${e.message}`, 'fault')));
    this.speed = el('select', { id: 'sim-speed', 'aria-label': 'speed' },
      el('option', { value: 'fast', text: 'full speed' }), el('option', { value: 'real', text: 'real time' }));
    this.clock = el('select', { id: 'sim-clock', 'aria-label': 'crystal' },
      ...CLOCKS.map(([hz, name]) => el('option', { value: String(hz), text: name })));
    this.clock.addEventListener('change', () => {
      if (this.state) this.panes.registers.show(this.state, null, this.hz());
      // The board's times (the LCD's, a stimulus's) go by the crystal: it is made again for it.
      if (this.boardEditor.choice.text && !this.boardEditor.choice.fault) this.boardChanged(this.boardEditor.choice).catch(() => {});
    });
    this.fold = el('button', { type: 'button', id: 'sim-fold', class: 'sim-fold', 'aria-expanded': 'false', title: 'show or hide the machine: registers, RAM, SFRs, ports, serial terminal' });
    this.fold.addEventListener('click', () => this.expand(this.root.classList.contains('folded')));
    this.status = el('span', { id: 'sim-status', class: 'sim-status', role: 'status', text: 'not started: Run or Step loads the program' });
    const bar = el('div', { class: 'sim-bar' }, this.fold, ...Object.values(this.buttons),
      el('label', {}, 'chip ', this.chip), el('label', {}, 'speed ', this.speed), el('label', {}, 'crystal ', this.clock),
      this.status);

    const box = (title, cls) => {
      const body = el('div', { class: 'sim-body' });
      const pane = el('div', { class: `sim-pane ${cls}` }, el('h3', { text: title }), body);
      return { pane, body };
    };
    const regs = box('Registers', 'regs-pane');
    const ram = box('Internal RAM', 'ram-pane');
    const sfr = box('SFRs', 'sfr-pane');
    const ports = box('Ports', 'ports-pane');
    const term = box('Serial terminal', 'term-pane');
    const board = box('Board', 'board-pane');
    const edit = (place, address, value) => this.write(place, address, value);
    this.panes = {
      registers: new RegistersPane(regs.body, edit),
      ram: new RamPane(ram.body, edit),
      sfr: new SfrPane(sfr.body, edit),
      ports: new PortsPane(ports.body, (p, b) => this.toggleDrive(p, b)),
      terminal: new Terminal(term.body, (bytes) => this.type(bytes)),
    };
    this.boardEditor = new BoardEditor(board.body, {
      check: (text) => this.host.assembler.request({ op: 'sim-board-check', board: text, clock: this.hz() }),
      changed: (choice) => this.boardChanged(choice),
      head: board.pane.querySelector('h3'),
    });
    this.panes.board = new BoardPane(board.body, (key, down) => this.press(key, down).catch((e) => this.say(`the simulator failed: ${e.message}`, 'fault')));
    board.pane.querySelector('h3').append(this.boardEditor.details);  // beside the choice
    this.panes.xram = new XramPane(ram.body, () => this.readXram());
    this.panes.disassembly = new DisassemblyPane(ram.body, () => this.readDisassembly());
    this.panes.watch = new WatchPane(regs.body, (list) => {
      try {
        localStorage.setItem(WATCHES, JSON.stringify(list));
      } catch { /* not kept: the list still works on this page */ }
      this.refreshWatches();
    });
    this.panes.watch.set(keptWatches());
    this.conditions = new Map();  // a breakpoint's line -> its condition
    this.panes.breakpoints = new BreakpointsPane(regs.body, {
      condition: (line, text) => {
        if (text) this.conditions.set(line, text);
        else this.conditions.delete(line);
        this.breakpointsChanged();
      },
      remove: (line) => {
        toggleBreakpoint(this.host.editor, line);
        this.conditions.delete(line);
        this.breakpointsChanged();
      },
    });
    this.root.append(bar, el('div', { class: 'sim-panes' }, regs.pane, ram.pane, sfr.pane, ports.pane, board.pane, term.pane));
    this.root.hidden = false;
    this.expand(false);
    this.pcMark = el('div', { class: 'pc-mark', hidden: '' });
    this.pcDetail = el('div', { class: 'pc-mark detail', hidden: '' });
    this.host.memoryFrames[0].append(this.pcMark);
    this.host.memoryFrames[1].append(this.pcDetail);
    this.root.addEventListener('keydown', (e) => this.key(e));
    this.host.editor.dom.addEventListener('keydown', (e) => this.key(e));
    // The logic analyzer, in its tab among the outputs.
    const analyzerPane = document.getElementById('analyzer-pane');
    if (analyzerPane) this.analyzer = new Analyzer(analyzerPane, this);
    this.buttonsFor();
    const kept = keptBoard();
    this.boardReady = kept.text ? this.boardEditor.set(kept).catch(() => {}) : Promise.resolve();
  }

  // Shows (or hides) the machine's panes below its bar.
  expand(open) {
    this.root.classList.toggle('folded', !open);
    document.body.classList.toggle('machine-open', open);
    this.fold.setAttribute('aria-expanded', String(open));
    this.fold.textContent = open ? '\u25be Machine' : '\u25b8 Machine';
  }

  key(e) {
    const keys = { F5: e.shiftKey ? 'stop' : 'run', F10: e.shiftKey ? 'runBack' : 'over', F11: e.shiftKey ? 'back' : 'step' };
    const which = keys[e.key];
    if (!which) return;
    e.preventDefault();
    this.buttons[which].click();
  }

  hz() {
    return Number(this.clock.value);
  }

  buttonsFor() {
    const { running } = this;
    for (const k of ['run', 'step', 'over', 'cursor']) this.buttons[k].disabled = running;
    this.buttons.stop.disabled = !running;
    // Back: while the worker's history holds an instruction to take back.
    const back = backButtons(this.loaded && !this.lostMachine ? this.history : null, running);
    for (const k of ['back', 'runBack']) {
      this.buttons[k].disabled = back[k].disabled;
      this.buttons[k].title = back[k].title;
    }
    this.root.classList.toggle('running', running);
  }

  say(text, kind = '') {
    this.status.textContent = text;
    this.status.className = `sim-status ${kind}`;
  }

  // ---- the program loaded ------------------------------------------------------

  // Loads the program in view unless the machine holds its bytes already;
  // false (and why, in the status) when there is none to run. One load at
  // a time.
  // `quietly`: the panes show the reset state, the source and the
  // listing stay as they are (a load as the text is typed).
  ensureLoaded(quietly = false) {
    this.loading = (this.loading || Promise.resolve()).then(() => this.loadNow(quietly), () => this.loadNow(quietly));
    return this.loading;
  }

  async loadNow(quietly) {
    await this.host.ready();
    const p = this.host.program();
    if (!p.ok) {
      this.say(`nothing to run: ${p.reason}`, 'fault');
      return false;
    }
    const board = this.boardEditor.choice;
    if (board.fault) {
      this.say('nothing runs: the board file has a fault (see the board)', 'fault');
      return false;
    }
    const same = this.loaded && this.loadedChip === this.chip.value && this.loaded.length === p.object.length &&
      this.loaded.every((b, i) => b === p.object[i]);
    this.program = p;
    if (same && !this.lostMachine) {
      if (this.edited) this.say('the text changed, the bytes did not: the machine goes on', '');
      this.edited = false;
      return true;
    }
    const object = new Uint8Array(p.object);
    const chip = this.chip.value;
    const r = await this.host.assembler.request({ op: 'sim-load', object, chip, drive: [...this.drive], symbols: p.symbols || '', board: board.text, clock: this.hz() });
    if (r.fault) {
      this.say(`the program cannot be loaded: ${r.fault}`, 'fault');
      return false;
    }
    this.panes.board.setParts(r.boardParts || []);
    this.testBoard = false;
    this.loaded = object;
    this.loadedChip = chip;
    this.lostMachine = false;
    this.panes.sfr.setNames(r.sfrNames);
    this.panes.ram.setNames(r.sfrNames);
    this.panes.terminal.clear();
    this.panes.ram.reset();
    this.prev = null;
    this.show(r, !quietly);
    if (this.edited) this.say('the edited program is loaded, from reset', '');
    else this.say('loaded, from reset', '');
    this.edited = false;
    return true;
  }

  breakpointAddresses(extra = []) {
    const p = this.program || this.host.program();
    const out = new Set(extra);
    if (p && p.ok) for (const line of breakpointLines(this.host.editor)) {
      const a = p.addressOf(line);
      if (a >= 0) out.add(a);
    }
    return [...out];
  }

  // The conditions by address: the library checks each at a stop there.
  conditionsByAddress() {
    const p = this.program || this.host.program();
    const out = {};
    if (p && p.ok) for (const line of breakpointLines(this.host.editor)) {
      const a = p.addressOf(line);
      if (a >= 0 && this.conditions.has(line)) out[a] = this.conditions.get(line);
    }
    return out;
  }

  listBreakpoints() {
    const p = this.program || this.host.program();
    const lines = breakpointLines(this.host.editor);
    for (const line of [...this.conditions.keys()]) if (!lines.includes(line)) this.conditions.delete(line);
    this.panes.breakpoints.show(lines.map((line) => ({
      line, address: p && p.ok ? p.addressOf(line) : -1, condition: this.conditions.get(line) || '',
    })));
  }

  breakpointsChanged() {
    this.listBreakpoints();
    if (this.running) {
      this.host.assembler.request({
        op: 'sim-breakpoints', breakpoints: this.breakpointAddresses(this.extra || []), conditions: this.conditionsByAddress(),
      }).catch(() => {});
    }
  }

  // ---- the controls ------------------------------------------------------------

  async run({ over = false, extra = [] }) {
    if (this.running || !(await this.ensureLoaded())) return;
    this.extra = extra;
    const r = await this.host.assembler.request({
      op: 'sim-run', over, toCursor: extra.length > 0, breakpoints: this.breakpointAddresses(extra), conditions: this.conditionsByAddress(), realtime: this.speed.value === 'real', clock: this.hz(),
    });
    if (r.kind === 'stopped') {
      this.show(r, true);
      this.tell(r);
      return;
    }
    this.running = true;
    this.runStarted = performance.now();
    this.buttonsFor();
    if (this.analyzer) this.analyzer.ask();
    this.say(over ? 'running the call…' : `running at ${this.speed.value === 'real' ? 'the crystal\'s speed' : 'full speed'}…`, 'busy');
  }

  // A test of an exercise on the machine (exercise.js): the program set up
  // by the library as the grader sets it up (from reset, pins, setup,
  // serial bytes) and run to where the test ends (its label, a stop, or
  // its budget), for the student to step on from there. False when it
  // cannot start.
  async runTest(request, name) {
    if (this.running) await this.stop();
    if (!(await this.ensureLoaded())) return false;
    this.expand(true);
    const r = await this.host.assembler.request({ op: 'sim-test', request, clock: this.hz() });
    if (r.fault) {
      this.say(`test '${name}' cannot be set up: ${r.fault}`, 'fault');
      return false;
    }
    // The test's board (or none) is on the pins until the next reset,
    // which puts the board chosen back.
    this.testBoard = true;
    this.panes.board.setParts(r.boardParts || []);
    this.panes.terminal.clear();
    this.panes.ram.reset();
    this.prev = null;
    this.extra = [];
    this.testName = name;
    if (r.kind === 'stopped') {
      this.show(r, true);
      this.tell(r);
      return true;
    }
    this.running = true;
    this.buttonsFor();
    this.say(`running test '${name}'…`, 'busy');
    return true;
  }

  async runToCursor() {
    await this.host.ready();
    const p = this.host.program();
    if (!p.ok) return this.say(`nothing to run: ${p.reason}`, 'fault');
    const { editor } = this.host;
    const line = editor.state.doc.lineAt(editor.state.selection.main.head).number - 1;
    const a = p.addressOf(line);
    if (a < 0) return this.say(`line ${line + 1} holds no instruction to run to`, 'fault');
    return this.run({ extra: [a] });
  }

  async stop(why = '') {
    if (!this.running) return;
    const r = await this.host.assembler.request({ op: 'sim-stop' });
    this.running = false;
    this.buttonsFor();
    this.drawPending();
    if (r.state) this.show(r, true);
    this.say(why || `stopped at ${this.where(this.state.pc)}${r.backward ? `, running back: cycle ${this.state.cycles.toLocaleString('en')}` : ''}`, why ? 'fault' : '');
  }

  // The newest instruction taken back, from the worker's history.
  async stepBack() {
    if (this.running || !this.loaded || this.lostMachine) return;
    const r = await this.host.assembler.request({ op: 'sim-back' });
    if (r.busy) return;
    this.show(r, true);
    this.tellBack(r);
  }

  // Back through the history to the last breakpoint passed (its
  // condition held), or to the oldest state kept.
  async runBack() {
    if (this.running || !this.loaded || this.lostMachine) return;
    const r = await this.host.assembler.request({
      op: 'sim-run-back', breakpoints: this.breakpointAddresses(), conditions: this.conditionsByAddress(),
    });
    if (!r.started) return;
    this.running = true;
    this.buttonsFor();
    this.say('running back…', 'busy');
  }

  async step() {
    if (this.running || !(await this.ensureLoaded())) return;
    const r = await this.host.assembler.request({ op: 'sim-step' });
    this.show(r, true);
    this.tell(r);
  }

  async reset() {
    if (this.running) await this.stop();
    if (this.loaded && !this.edited && !this.lostMachine) {
      const r = await this.host.assembler.request(this.testBoard
        ? { op: 'sim-board', board: this.boardEditor.choice.text, clock: this.hz() }
        : { op: 'sim-reset' });
      if (this.testBoard) this.panes.board.setParts(r.boardParts || []);
      this.testBoard = false;
      this.panes.terminal.clear();
      this.panes.ram.reset();
      this.prev = null;
      this.show(r, true);
      this.say('reset', '');
      return;
    }
    this.loaded = null;
    await this.ensureLoaded();
  }

  // Another chip: the text is assembled for it (the 8052 knows timer 2's
  // names) and the machine is made again, from reset. A load under way
  // (made for the chip before) ends first; with no program loaded yet, the
  // next load takes the chip chosen.
  async chipChanged() {
    if (this.running) await this.stop();
    if (this.loading) await this.loading.catch(() => {});
    await this.host.assembleAgain();
    if (!this.loaded) return;
    this.loaded = null;
    if (await this.ensureLoaded(true)) this.say(`now an ${this.chip.value}: loaded, from reset`, '');
  }

  // Another board chosen in the board's editor: a running machine stops;
  // one loaded starts again from reset with the board on its pins.
  async boardChanged(choice) {
    if (this.running) await this.stop();
    if (choice.fault) {
      this.panes.board.setParts([]);
      this.say('nothing runs: the board file has a fault (see the board)', 'fault');
      return;
    }
    if (!this.loaded || this.lostMachine) {
      this.panes.board.setParts(choice.parts);
      return;
    }
    const r = await this.host.assembler.request({ op: 'sim-board', board: choice.text, clock: this.hz() });
    this.panes.board.setParts(r.boardParts || []);
    this.panes.terminal.clear();
    this.panes.ram.reset();
    this.prev = null;
    this.show(r, true);
    this.say(choice.text ? 'the board is on the pins: from reset' : 'no board: from reset', '');
  }

  // A key or a button of the board pressed or released in its pane.
  async press(key, down) {
    if (!this.loaded && !(await this.ensureLoaded())) return;
    const r = await this.host.assembler.request({ op: 'sim-press', key, down });
    if (r.pressFault) this.say(`${key}: ${r.pressFault}`, 'fault');
    if (this.running) this.queueSerial(r.serial);
    else this.show(r, false);
  }

  async toggleDrive(port, bit) {
    this.drive[port] ^= 1 << bit;
    if (this.state) {
      const shown = { ...this.state, drive: new Uint8Array(this.drive) };
      this.panes.ports.show(shown);
    }
    if (!this.loaded || this.lostMachine) return;
    const r = await this.host.assembler.request({ op: 'sim-drive', port, value: this.drive[port] });
    if (!this.running) this.show(r, false);
    else this.queueSerial(r.serial);
  }

  async type(bytes) {
    if (!this.loaded && !(await this.ensureLoaded())) return;
    const r = await this.host.assembler.request({ op: 'sim-feed', bytes });
    // The reply carries what the program sent since the last one; the
    // bytes not yet read are counted below the terminal.
    if (this.running) this.queueSerial(r.serial);
    else this.show(r, false);
  }

  async readXram() {
    if (!this.loaded || this.lostMachine) return;
    this.panes.xram.set(await this.host.assembler.request({ op: 'sim-xram' }));
  }

  // A value typed by hand written to a place while the machine is
  // stopped: {ok, text}, the value written or why not.
  async write(place, address, value) {
    if (this.running) return { ok: false, text: 'stop the machine to change it' };
    if (!(await this.ensureLoaded())) return { ok: false, text: 'no program loaded' };
    const r = await this.host.assembler.request({ op: 'sim-write', place, address, value });
    // A refusal wrote nothing: the field stays open with its reason.
    if (r.ok && r.state) this.show(r, false);
    const what = place || `iram ${hex4(address).slice(2)}`;
    this.say(r.ok ? `${what} set to ${r.text}` : `${what} not set: ${r.text}`, r.ok ? 'ok' : 'fault');
    return r;
  }

  // The instructions around the PC, while the machine is stopped.
  async readDisassembly() {
    if (this.running || !this.loaded || this.lostMachine || !this.state) return;
    const { pc } = this.state;
    const text = await this.host.assembler.request({ op: 'sim-disassembly', pc, count: 16 });
    if (typeof text === 'string') this.panes.disassembly.show(text, pc);
  }

  // The watch expressions' values, asked of the library while the
  // machine is stopped.
  async refreshWatches() {
    const list = this.panes.watch.expressions;
    if (this.running || !this.loaded || this.lostMachine || !list.length) return;
    const answers = await this.host.assembler.request({ op: 'sim-eval', expressions: list });
    if (Array.isArray(answers) && list === this.panes.watch.expressions) this.panes.watch.show(answers);
  }

  // A new result is in view: a machine not yet used shows the program's
  // reset state at once.
  async shown() {
    const fresh = !this.loaded || (this.state && this.state.instructions === 0 && !this.running);
    if (!fresh || this.running || !this.host.program().ok) return;
    this.edited = false;
    await this.ensureLoaded(true);
    this.say('ready: Run or Step; a click on a line number sets a breakpoint', '');
  }

  // The text was edited: a run stops, and says so.
  textEdited() {
    this.edited = true;
    if (this.running) this.stop('stopped: the program was edited (Run or Step goes on with the new text when its bytes are the same, else from reset)');
  }

  lost() {
    this.running = false;
    this.lostMachine = true;
    if (this.analyzer) this.analyzer.lost();
    this.buttonsFor();
    this.say('the worker was restarted: Run or Step loads the program again', 'fault');
  }

  // ---- what the worker tells -----------------------------------------------------

  // A run's progress is put in view once a frame, the newest state with
  // all the serial bytes of the posts before it.
  heard(r) {
    if (!this.running) return;
    if (r.kind === 'stopped') {
      this.running = false;
      this.buttonsFor();
      this.drawPending();
      this.show(r, true);
      if (r.backward) this.tellBack(r);
      else this.tell(r);
      return;
    }
    if (r.waiting) this.say('waiting: a key or a button of the board may wake the program (an interrupt is enabled)', 'busy');
    else if (this.waiting) this.say(`running at ${this.speed.value === 'real' ? 'the crystal\'s speed' : 'full speed'}…`, 'busy');
    this.waiting = !!r.waiting;
    if (this.pending) {
      this.pending.serials.push(r.serial);
      this.pending.r = r;
      return;
    }
    this.pending = { r, serials: [r.serial] };
    requestAnimationFrame(() => this.drawPending());
  }

  drawPending() {
    const p = this.pending;
    if (!p) return;
    this.pending = null;
    for (const bytes of p.serials) this.panes.terminal.append(bytes);
    this.show({ ...p.r, serial: [] }, false);
  }

  // Serial bytes of a reply during a run, in order with those of the
  // progress not yet in view.
  queueSerial(bytes) {
    if (this.pending) this.pending.serials.push(bytes);
    else this.panes.terminal.append(bytes);
  }

  where(pc) {
    const at = this.program ? this.program.lineOf(pc) : null;
    return at ? `${hex4(pc)}, line ${at.source + 1}` : hex4(pc);
  }

  // The status for the way a step back or a run back ended: where, and
  // the machine cycle it is back at.
  tellBack(r) {
    const s = this.state;
    const left = this.history ? this.history.left : 0;
    const more = `cycle ${s.cycles.toLocaleString('en')}, ${left ? `${left.toLocaleString('en')} more can be taken back` : 'the oldest state kept'}`;
    if (r.conditionFault) this.say(`back at a breakpoint whose condition has no value: ${r.conditionFault}`, 'fault');
    else if (r.back === 'breakpoint') this.say(`ran back to a breakpoint: ${this.where(s.pc)}, ${more}`, 'ok');
    else if (r.back === 'oldest' && r.kind === 'stopped') this.say(`ran back to the oldest state kept: ${this.where(s.pc)}, cycle ${s.cycles.toLocaleString('en')}`, 'ok');
    else if (r.back === 'oldest') this.say(`nothing to take back: ${this.where(s.pc)}, cycle ${s.cycles.toLocaleString('en')}`, '');
    else this.say(`stepped back to ${this.where(s.pc)}: ${more}`, 'ok');
  }

  // The status for the way a step or a run ended.
  tell(r) {
    const s = this.state;
    const test = this.testName;
    this.testName = '';
    if (test) {
      // Where a test's run ended: its label, the machine's own stop, or its budget.
      const where = r.reason === STOP.breakpoint ? `at its label, ${this.where(s.pc)}`
        : r.reason === STOP.cycles ? `its budget of cycles spent, at ${this.where(s.pc)}` : `${r.message} (${this.where(s.pc)})`;
      this.say(`test '${test}' set up and run: ${where}`, 'ok');
    } else if (r.conditionFault) {
      this.say(`at a breakpoint whose condition has no value: ${r.conditionFault}`, 'fault');
    } else if (r.reason === STOP.breakpoint) {
      const extra = this.extra && this.extra.includes(s.pc) && !this.breakpointAddresses().includes(s.pc);
      this.say(`${extra ? 'at the cursor' : 'at a breakpoint'}: ${this.where(s.pc)}`, 'ok');
    } else if (r.reason === STOP.steps || r.reason === STOP.none) {
      this.say(`about to run ${this.where(s.pc)}`, 'ok');
    } else {
      this.say(`${r.message}${this.program && this.program.lineOf(s.pc) ? ` (line ${this.program.lineOf(s.pc).source + 1})` : ''}`, 'fault');
    }
    this.extra = [];
  }

  show(r, final) {
    const s = decodeState(r.state, r.layout);
    const prev = this.state;
    this.state = s;
    if (r.history) this.history = r.history;
    this.panes.registers.show(s, prev, this.hz());
    this.panes.ram.show(s, prev);
    this.panes.sfr.show(s, prev);
    this.panes.ports.show(s);
    this.panes.board.show(r.board);
    this.panes.terminal.append(r.serial || []);
    // Back in the past: the bytes sent after this state leave the terminal.
    if (r.backward) this.panes.terminal.takeBackTo(s.serialOut);
    this.panes.terminal.show(s);
    if (r.backward && this.running) this.say(`running back: cycle ${s.cycles.toLocaleString('en')}`, 'busy');
    this.buttonsFor();
    if (this.panes.xram.open && (final || performance.now() - (this.xramAt || 0) > 250)) {
      this.xramAt = performance.now();
      this.readXram();
    }
    this.light(s.pc, final);
    if (!this.running) this.refreshWatches().catch(() => {});
    if (final) this.listBreakpoints();
    if (!this.running && this.panes.disassembly.open) this.readDisassembly().catch(() => {});
    if (this.analyzer) this.analyzer.shown(s);
  }

  // The instruction about to run, lit in the source, the listing and the
  // memory picture; the editor follows it. While a run goes on, only the
  // memory picture shows where it is.
  light(pc, follow) {
    const at = this.program ? this.program.lineOf(pc) : null;
    if (follow) {
      this.host.setCurrentLine(at ? at.source : null);
      markCurrent(this.host.listing, at && at.listing >= 0 ? at.listing : -1, true);
    } else if (this.lit) {
      this.host.setCurrentLine(null);
      markCurrent(this.host.listing, -1, false);
    }
    this.lit = follow;
    const { memory } = this.host;
    if (follow && pc >> 8 !== memory.row) memory.magnify(pc >> 8);
    // The picture shows `columns` x `columns` addresses from `start`.
    const { start, columns, span } = memory.zoom;
    const i = (pc - start) & 0xffff;
    const percent = (cells, of) => `${((cells + 0.5) / of) * 100}%`;
    this.pcMark.hidden = i >= span;
    this.pcMark.style.left = percent(i % columns, columns);
    this.pcMark.style.top = percent(Math.floor(i / columns), columns);
    this.pcMark.style.width = this.pcMark.style.height = `max(5px, ${100 / columns}%)`;
    this.pcDetail.hidden = memory.row !== pc >> 8;
    this.pcDetail.style.left = percent(pc & 15, 16);
    this.pcDetail.style.top = percent((pc >> 4) & 15, 16);
  }
}
