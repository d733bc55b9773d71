// The kasm51 page: the runs of the editor's text and what each puts in
// view. The parts live in modules of their own: the editor (editor.js),
// the text views (views.js), the memory picture (memory.js), the errors
// and symbols lists, the links between source, listing and memory
// (links.js), the print view, the files, the text kept and shared
// (source_text.js), the program running (sim/machine.js), the script
// interface (api.js) and the hooks for the page's tests (test_hooks.js).
// Every assembly and every run of the program goes through the worker.
import { EditorView } from '@codemirror/view';
import { Assembler, sourceBytes } from './assembler.js';
import { installApi } from './api.js';
import { createEditor, setMarks, jumpTo, cursor, setCurrentLine, onGutterClick, typingLine, applyEdits } from './editor.js';
import { outputView, setText, pointerLine, WrappedLine } from './views.js';
import { MemoryPicture } from './memory.js';
import { ErrorsPane } from './errors_pane.js';
import { SymbolsPane } from './symbols_pane.js';
import { Links } from './links.js';
import { PrintView } from './print_view.js';
import { sourceHover } from './hover.js';
import { SourceText } from './source_text.js';
import { installTestHooks } from './test_hooks.js';
import { prepare, hex4, field, recordsOfSource } from './records.js';
import { Machine } from './sim/machine.js';
import { Exercises } from './exercise.js';
import { runTabs } from './run_tabs.js';
import './style.css';

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder('utf-8');

// Marks in the editor: at most this many (the list has all).
const MAX_MARKS = 5000;
// The delay after a keystroke before the source is assembled again.
const TYPING_PAUSE_MS = 40;

const assembler = new Assembler('worker.js');
installApi(assembler);

let current = null;  // the last result, prepared, with the text it is of
let machine = null;  // the program running (sim/machine.js)
let outputs = null;  // the result whose listing, object file and memory are in view
let heldLine = -1;   // the line whose error is held back (typingLine), or -1
let exercises = null;  // the exercise open (exercise.js)

// Another program in the editor: the outputs of the one before are no
// outputs of it, not even stale ones.
function replaced() {
  outputs = null;
}
const sourceText = new SourceText({
  onKeep: (note, warning = false) => {
    $('kept').textContent = note;
    $('kept').classList.toggle('warning', warning);
  },
  onReplaced: replaced,
  onChoice: (value) => exercises.chose(value),
  board: {
    get: () => (machine ? machine.boardEditor.choice : { text: '', name: '' }),
    set: (b) => machine && machine.boardReady.then(() => machine.boardEditor.set(b)),
  },
});

const editor = createEditor($('editor'), {
  onChange: () => {
    if (machine) machine.textEdited();
    scheduleRun();
    sourceText.keepSoon();
    exercises.edited();
  },
  onPointerLine: (line) => links.source(line),
  hover: sourceHover(assembler, () => current),
  onNextError: (direction) => errors.next(direction),
  onWholeReplaced: () => {
    replaced();
    sourceText.setName('untitled');
  },
  onCursor: () => {
    // The cursor left the empty line being typed (or came to one): the
    // marks of the result of this very text are shown again.
    if (current && current.doc === editor.state.doc && typingLine() !== heldLine) showMarks(current);
  },
});
sourceText.attach(editor);

const consoleView = outputView($('console'), 'console');
const listingView = outputView($('listing'), 'listing', [
  EditorView.domEventHandlers({
    mousemove: (event, view) => links.listingLine(pointerLine(view, event)),
    mouseleave: () => links.listingLine(-1),
  }),
]);
const objectView = new WrappedLine($('object'));

const memory = new MemoryPicture({
  overview: $('memory'), overviewLit: $('memory-lit'), detail: $('memory-detail'), detailLit: $('memory-detail-lit'),
  onHover: (address) => links.address(address),
});
memory.onMagnify = (row) => {
  $('memory-row').textContent = `magnified: ${hex4(row * 256)}h to ${hex4(row * 256 + 255)}h`;
};

const links = new Links({
  editor, listing: listingView, memory, info: $('memory-info'),
  outputs: () => outputs, fresh: () => outputs !== null && outputs === current,
});
const errors = new ErrorsPane({
  jumpTo,
  cursor,
  fixes: (result, line) => assembler.fixes(result.r.serial, line),
  // A fix is made on the text it was found for, not on one edited since.
  applyFix: (result, fix) => result.doc === editor.state.doc && applyEdits(fix.edits),
}, MAX_MARKS);
const symbols = new SymbolsPane({
  jumpTo, lightDefinition: (line, address) => links.definition(line, address), names: (result) => assembler.names(result.r.serial),
});
const printView = new PrintView(assembler, () => current);

// ---- the runs ----------------------------------------------------------------

let typingTimer = 0;
let running = false;
let again = false;
const waiting = [];  // promises waiting for the next result in view

function scheduleRun() {
  clearTimeout(typingTimer);
  typingTimer = setTimeout(run, TYPING_PAUSE_MS);
}

// Assembles the editor's text; while a run is out, the next one waits and
// only the newest text is assembled after it.
async function run() {
  clearTimeout(typingTimer);
  if (running) {
    again = true;
    return;
  }
  running = true;
  const requested = performance.now();
  const doc = editor.state.doc;
  document.body.classList.add('busy');
  try {
    // The machine's chip: a source for the 8052 may name timer 2.
    const chip = machine ? machine.chip.value : '8051';
    const r = await assembler.run(sourceBytes(doc.toString()), chip, true);
    if (!again) show(r, requested, doc);
  } catch (e) {
    $('status').textContent = `the assembly could not be run: ${e.message}`;
    $('status').className = 'status fault';
    for (const w of waiting.splice(0)) w.reject(e);
  } finally {
    running = false;
    document.body.classList.remove('busy');
    if (again) {
      again = false;
      run();
    }
  }
}

// An error's explanation in its mark's tooltip.
function renderMark(mark, row) {
  return () => {
    const box = document.createElement('div');
    box.className = 'mark-text';
    const head = document.createElement('strong');
    head.textContent = row;
    box.appendChild(head);
    if (mark.explanation) {
      const p = document.createElement('div');
      p.className = 'explain-text';
      p.textContent = mark.explanation;
      box.appendChild(p);
    }
    return box;
  };
}

// The marks of a result in the editor and the errors list, but for an
// error on the empty line being typed: Enter makes an empty line, which is
// an error in this dialect, and it is marked once the cursor leaves it.
function showMarks(p) {
  heldLine = typingLine();
  const shown = { ...p, marks: [], errorRows: [] };
  p.marks.forEach((m, i) => {
    if (m.line === heldLine && m.toLine <= heldLine) return;
    shown.marks.push(m);
    shown.errorRows.push(p.errorRows[i]);
  });
  setMarks(shown.marks.slice(0, MAX_MARKS).map((m, i) => ({ ...m, render: renderMark(m, shown.errorRows[i]) })));
  errors.show(shown);
}

// Puts the outputs of a result in view: the listing, the object file and
// the memory picture of a run without errors; while the text has errors,
// those of the last such run stay, dimmed and marked as stale.
function showOutputs(p) {
  outputs = p;
  setText(listingView, decoder.decode(p.r.listing));
  objectView.setText(decoder.decode(p.r.object));
  memory.draw(p.r.cells.length ? p.r.cells : null, p.r.memory, p.r.cells.length ? p.labelAddresses : [], p.zoom);
  const r = p.r;
  const z = p.zoom;
  if (r.cells.length) $('memory-range').textContent = `image ${hex4(r.image[0])}h to ${hex4((r.image[0] + r.binary.length - 1) & 0xffff)}h, ${r.binary.length} bytes`;
  else $('memory-range').textContent = p.good ? r.hexFault : 'no code: the program has errors';
  $('memory-shown').textContent = `${hex4(z.start)}h to ${hex4(z.start + z.span - 1)}h, ${z.columns} addresses a row`;
}

function show(r, requested, doc) {
  const started = performance.now();
  const stages = {};
  let mark = started;
  const stage = (name) => {
    const now = performance.now();
    stages[name] = now - mark;
    mark = now;
  };
  const p = prepare(r);
  p.doc = doc;
  current = p;
  links.forget();
  stage('prepare');

  setText(consoleView, decoder.decode(r.console));
  stage('console');
  const stale = !p.good && outputs !== null && outputs.good;
  if (!stale) showOutputs(p);
  document.body.classList.toggle('stale', stale);
  document.body.classList.toggle('no-outputs', !p.good && !stale);
  stage('outputs');

  showMarks(p);
  stage('marks');
  symbols.show(p);
  stage('lists');

  for (const [id, ok] of [['dl-obj', true], ['dl-lst', true], ['dl-hex', !r.hexFault], ['dl-bin', !r.hexFault]]) {
    $(id).disabled = !ok;
    $(id).title = ok ? '' : r.hexFault;
  }
  const count = (severity) => p.marks.filter((m) => m.severity === severity).length;
  const n = count('error');
  const w = count('warning');
  let status = `exit status ${r.status} · ${n ? `${n} error${n > 1 ? 's' : ''}` : 'no error'}`;
  if (w) status += ` · ${w} warning${w > 1 ? 's' : ''}`;
  $('status').textContent = status;
  $('status').className = `status ${r.status ? 'fault' : 'ok'}`;
  document.body.dataset.status = String(r.status);

  printView.update();

  stage('rest');
  const timing = { requested, received: started, shown: performance.now(), assembleMs: r.assembleMs, stages };
  page.timing = timing;
  $('timing').textContent = `assembled in ${r.assembleMs.toFixed(1)} ms, in view ${(timing.shown - requested).toFixed(0)} ms after the request`;
  // Those waiting for the outputs of the text in the editor.
  if (doc === editor.state.doc) {
    for (const wt of waiting.splice(0)) wt.resolve(timing);
    machine.shown();
  }
}

// ---- the program running ---------------------------------------------------------

// The last result as the machine runs it: its object file, and the lines
// of its addresses and the addresses of its lines.
function runnable() {
  const p = current;
  if (!p) return { ok: false, reason: 'the program is not assembled yet' };
  if (!p.good) return { ok: false, reason: 'the program has errors (see Errors)' };
  if (p.r.hexFault) return { ok: false, reason: p.r.hexFault };
  return {
    ok: true,
    object: p.r.object,
    symbols: p.r.symbols,
    lineOf(address) {
      const k = p.owner[address & 0xffff];
      return k >= 0 ? { source: field(p, k, 'sourceLine'), listing: field(p, k, 'listingLine') } : null;
    },
    addressOf(line) {
      const k = recordsOfSource(p, line).find((i) => field(p, i, 'length') > 0 && field(p, i, 'bytes') > 0);
      return k === undefined ? -1 : field(p, k, 'address');
    },
  };
}

machine = new Machine($('machine'), {
  assembler, editor, listing: listingView, memory, setCurrentLine, onGutterClick,
  memoryFrames: [$('memory').parentElement, $('memory-detail').parentElement],
  program: runnable,
  ready: () => (current && current.doc === editor.state.doc ? Promise.resolve() : page.nextShown()),
  // The text assembled again, for the chip now chosen.
  assembleAgain: () => {
    const shown = page.nextShown();
    run();
    return shown;
  },
});

exercises = new Exercises({
  assembler, machine, sourceText,
  say: (note, warning = false) => {
    $('kept').textContent = note;
    $('kept').classList.toggle('warning', warning);
  },
});
exercises.attach();

runTabs($('run-tabs'));

// ---- downloads -----------------------------------------------------------------

const downloads = { 'dl-obj': ['object', 'obj'], 'dl-hex': ['intelHex', 'hex'], 'dl-bin': ['binary', 'bin'], 'dl-lst': ['listing', 'lst'] };
for (const [id, [part, ext]] of Object.entries(downloads)) {
  $(id).addEventListener('click', () => current && sourceText.download(current.r[part], ext));
}

// ---- start ---------------------------------------------------------------------------

// What the page's own tests and benchmark reach (test_hooks.js).
const page = {
  editor,
  listing: listingView,
  console: consoleView,
  objectText: () => objectView.text,
  memory,
  result: () => current,
  timing: null,
  nextShown: () => new Promise((resolve, reject) => waiting.push({ resolve, reject })),
  run,
  assembler,
  setSource: (text, name) => sourceText.setSource(text, name),
  machine,
  exercises,
};
installTestHooks(page);

// An exercise link's fragment is read after the text kept, which its
// starter code replaces.
const startHash = location.hash;
sourceText.start().then(() => exercises.start(startHash)).catch((e) => {
  $('kept').textContent = `the exercise could not be opened: ${e.message}`;
  $('kept').classList.add('warning');
}).then(run);
