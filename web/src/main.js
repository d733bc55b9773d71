// The kasm51 page: the editor, the outputs of the last run in view, the
// code-memory picture, the links between source, listing and memory, the
// downloads, the print view, the examples, the kept text and the share
// link. Every assembly goes through window.kasm51.assemble, which runs in
// a worker.
import { EditorState, StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import {
  EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  highlightSpecialChars, drawSelection, hoverTooltip,
} from '@codemirror/view';
import { defaultKeymap, history as undoHistory, historyKeymap, indentWithTab } from '@codemirror/commands';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { kasm51Language, kasm51Highlighting } from './language.js';
import { Assembler, sourceBytes, outputsOf } from './assembler.js';
import { VirtualList } from './virtual_list.js';
import { MemoryPicture, CELL_NAMES } from './memory.js';
import { loadKept, keep, keepPrevious, takePrevious, shareLink, sharedProgram } from './keeping.js';
import { Machine } from './sim/machine.js';
import { simulationOptions, simulationResult } from './sim/script.js';
import { EXAMPLES } from 'kasm51:examples';
import './style.css';

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder('utf-8');
const hex4 = (v) => v.toString(16).toUpperCase().padStart(4, '0');
const hex2 = (v) => v.toString(16).toUpperCase().padStart(2, '0');

// Marks in the editor: at most this many error lines (the list has all).
const MAX_MARKS = 5000;
// The delay after a keystroke before the source is assembled again.
const TYPING_PAUSE_MS = 40;

// ---- the script interface -------------------------------------------------

const assembler = new Assembler('worker.js');

window.kasm51 = {
  // A whole run of `source` (a string: its UTF-8 bytes; a Uint8Array: its
  // bytes): {console, listing, object, errors, status}, each output the
  // bytes that `kasm51 s.asm s.lst s.obj` writes (error file s.err) with
  // the printer question answered "n". With {details: true}, also all the
  // page shows of it.
  assemble(source, options = {}) {
    let bytes;
    try {
      bytes = sourceBytes(source);
    } catch (e) {
      return Promise.reject(e);
    }
    return assembler.run(bytes).then((r) => (options.details ? r : outputsOf(r)));
  },
  // The program in `source` run from reset until it stops (sim/script.js):
  // a promise of {stop, pc, a, b, psw, sp, dptr, r, iram, xram, sfr, pins,
  // cycles, serialOut}, the state kasm51-sim reaches with the same stops.
  simulate(source, options = {}) {
    let bytes;
    let opts;
    try {
      bytes = new Uint8Array(sourceBytes(source));
      opts = simulationOptions(options);
    } catch (e) {
      return Promise.reject(e);
    }
    return assembler.request({ op: 'simulate', source: bytes, options: opts }, [bytes.buffer], 0).then(simulationResult);
  },
};

// ---- lit lines in an editor view -----------------------------------------

const setLit = StateEffect.define();
const litField = StateField.define({
  create: () => Decoration.none,
  update(deco, tr) {
    deco = deco.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(setLit)) continue;
      const builder = new RangeSetBuilder();
      const doc = tr.state.doc;
      for (const n of [...new Set(e.value)].sort((a, b) => a - b))
        if (n >= 1 && n <= doc.lines) builder.add(doc.line(n).from, doc.line(n).from, Decoration.line({ class: 'cm-lit' }));
      deco = builder.finish();
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// Lights lines (from 0) of a view; scrolls the first into view when asked.
function light(view, lines, scroll) {
  const effects = [setLit.of(lines.map((l) => l + 1))];
  if (scroll && lines.length && lines[0] + 1 <= view.state.doc.lines) {
    effects.push(EditorView.scrollIntoView(view.state.doc.line(lines[0] + 1).from, { y: 'nearest' }));
  }
  view.dispatch({ effects });
}

const textBase = [
  EditorState.lineSeparator.of('\n'),
  EditorState.tabSize.of(8),
  lineNumbers(),
  highlightSpecialChars(),
  litField,
];

function outputView(parent, label) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [...textBase, EditorState.readOnly.of(true), EditorView.contentAttributes.of({ 'aria-label': label })],
    }),
  });
}

function setText(view, text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

// ---- the page's state -------------------------------------------------------

let last = null;  // the last result shown, with its maps
let machine = null;  // the program running (sim/machine.js)
let marked = false;  // whether the editor shows error marks
let name = 'program';

const editor = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: '',
    extensions: [
      ...textBase,
      highlightActiveLineGutter(),
      highlightActiveLine(),
      drawSelection(),
      undoHistory(),
      highlightSelectionMatches(),
      kasm51Language,
      kasm51Highlighting,
      lintGutter(),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab]),
      EditorView.contentAttributes.of({ 'aria-label': 'source' }),
      EditorView.updateListener.of((u) => {
        if (u.docChanged) {
          if (machine) machine.textEdited();
          scheduleRun();
          keepSoon();
        }
      }),
      EditorView.domEventHandlers({
        mousemove: (event, view) => {
          const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
          linkSource(pos == null ? -1 : view.state.doc.lineAt(pos).number - 1);
        },
        mouseleave: () => linkSource(-1),
      }),
      hoverTooltip(languageHover),
    ],
  }),
});

const consoleView = outputView($('console'), 'console');
const listingView = new EditorView({
  parent: $('listing'),
  state: EditorState.create({
    doc: '',
    extensions: [
      ...textBase,
      EditorState.readOnly.of(true),
      EditorView.contentAttributes.of({ 'aria-label': 'listing' }),
      EditorView.domEventHandlers({
        mousemove: (event, view) => {
          const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
          linkListing(pos == null ? -1 : view.state.doc.lineAt(pos).number - 1);
        },
        mouseleave: () => linkListing(-1),
      }),
    ],
  }),
});

// The object file: one long line, shown wrapped at the box's width; only
// the rows in view are in the document, so a 128 KB line lays out fast.
class WrappedLine {
  constructor(box) {
    this.box = box;
    this.text = '';
    this.columns = 80;
    this.list = new VirtualList(box, {
      rowHeight: 16,
      render: (i, row) => {
        row.classList.add('object-row');
        row.textContent = this.text.slice(i * this.columns, (i + 1) * this.columns);
      },
    });
    new ResizeObserver(() => this.fit()).observe(box);
  }

  fit() {
    const probe = document.createElement('span');
    probe.className = 'object-row';
    probe.textContent = '0'.repeat(64);
    this.box.appendChild(probe);
    const width = probe.getBoundingClientRect().width / 64;
    probe.remove();
    const columns = Math.max(8, Math.floor((this.box.clientWidth - 20) / (width || 7)));
    if (columns !== this.columns) {
      this.columns = columns;
      this.list.setCount(Math.ceil(this.text.length / this.columns));
    }
  }

  setText(text) {
    this.text = text;
    this.list.setCount(Math.ceil(text.length / this.columns));
  }
}
const objectView = new WrappedLine($('object'));

const memory = new MemoryPicture({
  overview: $('memory'), overviewLit: $('memory-lit'), detail: $('memory-detail'), detailLit: $('memory-detail-lit'),
  onHover: linkAddress,
});
memory.onMagnify = (row) => {
  $('memory-row').textContent = `magnified: ${hex4(row * 256)}h to ${hex4(row * 256 + 255)}h`;
};

const errorList = new VirtualList($('errors'), {
  render(i, row) {
    row.textContent = last ? last.errorLines[i] : '';
    row.classList.add('error-row');
  },
  onPick: pickError,
});

const symbolList = new VirtualList($('symbols'), {
  render(i, row) {
    const s = last.symbols[i];
    const name = document.createElement('span');
    name.className = 'sym-name';
    name.textContent = s.name;
    const value = document.createElement('span');
    value.className = 'sym-value';
    value.textContent = hex4(s.value);
    const kind = document.createElement('span');
    kind.className = 'sym-kind';
    kind.textContent = s.label ? 'label' : 'data';
    row.append(name, value, kind);
  },
  onPick: (i) => jumpTo(definitionLine(last.symbols[i])),
  onHover: (i) => {
    if (i < 0 || !last) return linkSource(-1);
    linked = `symbol ${i}`;
    const s = last.symbols[i];
    if (s.label) memory.light([[s.value, 1]]);
    const line = definitionLine(s);
    light(editor, line >= 0 ? [line] : [], false);
  },
});

// ---- the runs ----------------------------------------------------------------

let typingTimer = 0;
let running = false;
let again = false;
let shown = [];  // promises waiting for the next result in view

function scheduleRun() {
  clearTimeout(typingTimer);
  typingTimer = setTimeout(run, TYPING_PAUSE_MS);
}

// Assembles the editor's text; while a run is out, the next one waits and
// only the newest text is assembled after it.
async function run() {
  if (running) {
    again = true;
    return;
  }
  running = true;
  const requested = performance.now();
  const doc = editor.state.doc;
  const source = doc.toString();
  setBusy(true);
  try {
    const r = await window.kasm51.assemble(source, { details: true });
    if (!again) show(r, requested, doc);
  } catch (e) {
    failed(e);
  } finally {
    running = false;
    setBusy(false);
    if (again) {
      again = false;
      run();
    }
  }
}

function setBusy(busy) {
  document.body.classList.toggle('busy', busy);
}

function failed(error) {
  $('status').textContent = `the assembly could not be run: ${error.message}`;
  $('status').className = 'status fault';
  for (const w of shown.splice(0)) w.reject(error);
}

// Puts a run's outputs in view; `doc` is the text assembled.
function show(r, requested, doc) {
  const started = performance.now();
  const stages = {};
  let mark = started;
  const stage = (name) => {
    const now = performance.now();
    stages[name] = now - mark;
    mark = now;
  };
  last = prepare(r);
  last.doc = doc;
  linked = '';
  stage('prepare');

  setText(consoleView, decoder.decode(r.console));
  stage('console');
  setText(listingView, decoder.decode(r.listing));
  stage('listing');
  objectView.setText(decoder.decode(r.object));
  stage('object');

  const now = editor.state.doc;
  const marks = [];
  for (let i = 0; i < last.diagnostics.length && marks.length < MAX_MARKS; ++i) {
    const d = last.diagnostics[i];
    const line = now.line(Math.min(d.sourceLine + 1, now.lines));
    marks.push({ from: line.from, to: line.to, severity: 'error', message: last.errorLines[i] || '', source: 'kasm51' });
  }
  // Diagnostics are set again only when there are some to set or to clear.
  if (marks.length || marked) editor.dispatch(setDiagnostics(editor.state, marks));
  marked = marks.length > 0;
  stage('marks');

  errorList.setCount(last.errorLines.length);
  $('errors').classList.toggle('none', last.errorLines.length === 0);
  $('errors-count').textContent = last.errorLines.length ? String(last.errorLines.length) : '';
  $('errors-note').textContent = last.diagnostics.length > MAX_MARKS ? `the first ${MAX_MARKS} marked in the editor` : '';
  symbolList.setCount(last.symbols.length);
  $('symbols-count').textContent = last.symbols.length ? String(last.symbols.length) : '';

  stage('lists');
  memory.draw(r.cells.length ? r.cells : null, r.memory, last.labelAddresses);
  stage('memory');
  $('memory-range').textContent = r.cells.length
    ? `image ${hex4(r.imageStart)}h to ${hex4((r.imageStart + r.binary.length - 1) & 0xffff)}h, ${r.binary.length} bytes`
    : r.hexFault;

  for (const [id, ok] of [['dl-obj', true], ['dl-lst', true], ['dl-hex', !r.hexFault], ['dl-bin', !r.hexFault]]) {
    $(id).disabled = !ok;
    $(id).title = ok ? '' : r.hexFault;
  }

  const errors = last.errorLines.length;
  $('status').textContent = `exit status ${r.status} · ${errors ? `${errors} error${errors > 1 ? 's' : ''}` : 'no error'}`;
  $('status').className = `status ${r.status ? 'fault' : 'ok'}`;
  document.body.dataset.status = String(r.status);

  if ($('print-view').open) fillPrintView();

  stage('rest');
  const timing = { requested, received: started, shown: performance.now(), assembleMs: r.assembleMs, stages };
  window.kasm51.page.timing = timing;
  $('timing').textContent = `assembled in ${r.assembleMs.toFixed(1)} ms, in view ${(timing.shown - requested).toFixed(0)} ms after the request`;
  // Those waiting for the outputs of the text in the editor.
  if (doc === editor.state.doc) {
    for (const w of shown.splice(0)) w.resolve(timing);
    if (machine) machine.shown();
  }
}

// A result's records (six integers each, see web_api.cpp) by source line,
// listing line and address. Records come in source order, and so in
// listing order: the records of one line are a run of neighbours.
const REC = 6;
const [LINE_NUMBER, SOURCE_LINE, LISTING_LINE, ADDRESS, LENGTH, BYTES] = [0, 1, 2, 3, 4, 5];

function firstOf(R, field) {
  const n = R.length / REC;
  let lines = 0;
  for (let k = 0; k < n; ++k) lines = Math.max(lines, R[k * REC + field] + 1);
  const first = new Int32Array(lines + 1).fill(-1);
  for (let k = n - 1; k >= 0; --k) {
    const l = R[k * REC + field];
    if (l >= 0) first[l] = k;
  }
  return first;
}

// The records of a line (from 0) by the index firstOf made for `field`.
function recordsOf(R, first, field, line) {
  const out = [];
  if (line < 0 || line >= first.length) return out;
  for (let k = first[line]; k >= 0 && k < R.length / REC && R[k * REC + field] === line; ++k) out.push(k);
  return out;
}

function prepare(r) {
  const R = r.records;
  const owner = new Int32Array(65536).fill(-1);
  for (let k = 0, n = R.length / REC; k < n; ++k) {
    const at = R[k * REC + ADDRESS];
    for (let b = 0; b < R[k * REC + BYTES]; ++b) owner[(at + b) & 0xffff] = k;
  }
  const D = r.diagnostics;
  const diagnostics = [];
  for (let i = 0; i + 3 < D.length; i += 4) diagnostics.push({ lineNumber: D[i], sourceLine: D[i + 1], code: D[i + 2], pass: D[i + 3] });
  const symbols = r.symbols.split('\n').filter(Boolean).map((row) => {
    const [n, value, label] = row.split('\t');
    return { name: n, value: Number(value), label: label === '1' };
  });
  const labels = new Map();
  for (const s of symbols) {
    if (!s.label) continue;
    if (!labels.has(s.value)) labels.set(s.value, []);
    labels.get(s.value).push(s.name);
  }
  const labelAddresses = [...labels.keys()].sort((a, b) => a - b);
  const errorLines = decoder.decode(r.errors).split('\n');
  if (errorLines[errorLines.length - 1] === '') errorLines.pop();
  const undefinedNames = r.undefined.split('\n').filter(Boolean);
  return {
    r, R, owner, diagnostics, symbols, labels, labelAddresses, errorLines, undefinedNames,
    bySource: firstOf(R, SOURCE_LINE),
    byListing: firstOf(R, LISTING_LINE),
  };
}

const field = (k, f) => last.R[k * REC + f];

// ---- links between source, listing and memory ---------------------------------

function rangesOf(ks) {
  return ks.filter((k) => field(k, BYTES) > 0).map((k) => [field(k, ADDRESS), field(k, BYTES)]);
}

// What the pointer last lit, so that a move within the same line or
// address does nothing; a new result forgets it.
let linked = '';
function once(key) {
  if (key === linked) return false;
  linked = key;
  return true;
}

function linkSource(line) {
  if (!once(`source ${line}`)) return;
  if (!last || line < 0) {
    light(editor, [], false);
    light(listingView, [], false);
    memory.light([]);
    return;
  }
  const ks = recordsOf(last.R, last.bySource, SOURCE_LINE, line);
  light(editor, [line], false);
  light(listingView, ks.map((k) => field(k, LISTING_LINE)).filter((l) => l >= 0), true);
  memory.light(rangesOf(ks));
}

function linkListing(line) {
  if (line < 0) return linkSource(-1);
  if (!once(`listing ${line}`) || !last) return;
  const ks = recordsOf(last.R, last.byListing, LISTING_LINE, line);
  light(listingView, [line], false);
  light(editor, ks.map((k) => field(k, SOURCE_LINE)), true);
  memory.light(rangesOf(ks));
}

function linkAddress(address) {
  const info = $('memory-info');
  if (!last || address < 0) {
    info.textContent = 'point at the picture to see an address';
    linkSource(-1);
    return;
  }
  if (!once(`address ${address}`)) return;
  const cells = last.r.cells;
  const kind = cells.length ? cells[address] : 0;
  let text = `${hex4(address)}h`;
  if (kind >= 1 && kind <= 3) text += `: ${hex2(last.r.memory[address])}h`;
  text += ` · ${CELL_NAMES[kind]}`;
  const here = last.labels.get(address);
  if (here) text += ` · label ${here.join(', ')}`;
  else {
    const before = nearestLabel(address);
    if (before) text += ` · ${before}`;
  }
  const k = last.owner[address];
  if (k >= 0) {
    text += ` · line ${field(k, SOURCE_LINE) + 1}`;
    light(editor, [field(k, SOURCE_LINE)], true);
    light(listingView, field(k, LISTING_LINE) >= 0 ? [field(k, LISTING_LINE)] : [], true);
    memory.light([[field(k, ADDRESS), field(k, BYTES)]]);
  } else {
    light(editor, [], false);
    light(listingView, [], false);
    memory.light([[address, 1]]);
  }
  info.textContent = text;
}

function nearestLabel(address) {
  const a = last.labelAddresses;
  let lo = 0;
  let hi = a.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (a[mid] <= address) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  if (found < 0) return '';
  return `${last.labels.get(a[found])[0]}+${address - a[found]}`;
}

// ---- errors and symbols --------------------------------------------------------

function jumpTo(line, column = 0) {
  if (line < 0) return;
  const doc = editor.state.doc;
  const l = doc.line(Math.min(line + 1, doc.lines));
  const pos = Math.min(l.from + column, l.to);
  editor.dispatch({ selection: { anchor: pos }, effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
  editor.focus();
}

function pickError(i) {
  if (!last) return;
  if (i < last.diagnostics.length) return jumpTo(last.diagnostics[i].sourceLine);
  const n = last.undefinedNames[i - last.diagnostics.length];
  if (n) {
    const at = findWord(n);
    if (at) jumpTo(at.line, at.column);
  }
}

function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// The first use of a name in the source, as a line and column.
function findWord(word) {
  const re = new RegExp(`(^|[^a-z0-9_?])(${escape(word)})(?![a-z0-9_?])`, 'i');
  const doc = editor.state.doc;
  for (let n = 1; n <= doc.lines; ++n) {
    const text = doc.line(n).text;
    const semicolon = text.indexOf(';');
    const m = re.exec(semicolon >= 0 ? text.slice(0, semicolon) : text);
    if (m) return { line: n - 1, column: m.index + m[1].length };
  }
  return null;
}

// The line that defines a symbol: its label, or its DATA statement; found
// once for each result.
function definitionLine(symbol) {
  if (!last.definitions) last.definitions = new Map();
  if (!last.definitions.has(symbol.name)) last.definitions.set(symbol.name, findDefinition(symbol));
  return last.definitions.get(symbol.name);
}

function findDefinition(symbol) {
  const w = escape(symbol.name);
  const re = symbol.label ? new RegExp(`^[\\s,]*${w}[\\s,]*:`, 'i') : new RegExp(`^[\\s,]*${w}[\\s,]+data\\b`, 'i');
  const doc = editor.state.doc;
  for (let n = 1; n <= doc.lines; ++n) if (re.test(doc.line(n).text)) return n - 1;
  return -1;
}

// ---- hover on a name or a mnemonic ------------------------------------------------

// What the library says of the word under the pointer (the language
// server's hover); nothing when it has nothing to say. The text must be
// the one last assembled, or the answer would be about another text.
async function languageHover(view, pos) {
  if (!last || last.doc !== view.state.doc) return null;
  const line = view.state.doc.lineAt(pos);
  let markdown = '';
  try {
    markdown = await assembler.hover(line.number - 1, pos - line.from);
  } catch {
    return null;
  }
  if (!markdown || last.doc !== view.state.doc) return null;
  const word = view.state.wordAt(pos);
  return {
    pos: word ? word.from : pos,
    end: word ? word.to : pos,
    above: true,
    create() {
      const dom = document.createElement('div');
      dom.className = 'hover-text';
      dom.append(...renderMarkdown(markdown));
      return { dom };
    },
  };
}

// The little Markdown a hover holds: paragraphs, fenced code, **bold** and
// `code`; built as elements, never as HTML text.
function renderMarkdown(markdown) {
  const blocks = [];
  const parts = markdown.split(/^```[^\n]*\n?/m);
  parts.forEach((part, i) => {
    if (i % 2 === 1) {
      const pre = document.createElement('pre');
      pre.textContent = part.replace(/\n$/, '');
      blocks.push(pre);
      return;
    }
    for (const para of part.split(/\n{2,}/)) {
      if (!para.trim()) continue;
      const p = document.createElement('p');
      for (const piece of para.split(/(\*\*[^*]+\*\*|`[^`]+`)/)) {
        if (!piece) continue;
        if (piece.startsWith('**') && piece.endsWith('**') && piece.length > 4) {
          const b = document.createElement('strong');
          b.textContent = piece.slice(2, -2);
          p.appendChild(b);
        } else if (piece.startsWith('`') && piece.endsWith('`') && piece.length > 2) {
          const c = document.createElement('code');
          c.textContent = piece.slice(1, -1);
          p.appendChild(c);
        } else {
          p.appendChild(document.createTextNode(piece));
        }
      }
      blocks.push(p);
    }
  });
  return blocks;
}

// ---- downloads -----------------------------------------------------------------

function download(bytes, filename) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

const downloads = { 'dl-obj': ['object', 'obj'], 'dl-hex': ['intelHex', 'hex'], 'dl-bin': ['binary', 'bin'], 'dl-lst': ['listing', 'lst'] };
for (const [id, [part, ext]] of Object.entries(downloads)) {
  $(id).addEventListener('click', () => last && download(last.r[part], `${name}.${ext}`));
}

// ---- the print view ------------------------------------------------------------------

// The printer copy, one sheet per page as kasm51 pages it: a page ends
// after its footer, the "page:" line and the ten empty lines behind it.
async function fillPrintView() {
  const pages = $('print-pages');
  let copy;
  try {
    copy = decoder.decode(await assembler.printerCopy());
  } catch (e) {
    pages.textContent = `no printer copy: ${e.message}`;
    return;
  }
  const sheets = [];
  const footer = /\n {71}page: *\d+\n\n\n\n\n\n\n\n\n\n\n/g;
  let start = 0;
  for (let m; (m = footer.exec(copy));) {
    sheets.push(copy.slice(start, m.index + m[0].length));
    start = m.index + m[0].length;
  }
  if (start < copy.length || !sheets.length) sheets.push(copy.slice(start));
  pages.replaceChildren(...sheets.map((text) => {
    const pre = document.createElement('pre');
    pre.className = 'sheet';
    pre.textContent = text;
    return pre;
  }));
  $('print-pages-count').textContent = `${sheets.length} page${sheets.length > 1 ? 's' : ''}`;
}

$('print-open').addEventListener('click', () => {
  $('print-view').showModal();
  fillPrintView();
});
$('print-close').addEventListener('click', () => $('print-view').close());
$('print-now').addEventListener('click', () => window.print());

// ---- the text: examples, keeping, sharing ----------------------------------------

let keepTimer = 0;
function keepSoon() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keepNow, 300);
}
function keepNow() {
  clearTimeout(keepTimer);
  const fault = keep(editor.state.doc.toString(), name);
  $('kept').textContent = fault ? `not kept across reloads: ${fault}` : '';
}
addEventListener('pagehide', keepNow);
document.addEventListener('visibilitychange', () => document.visibilityState === 'hidden' && keepNow());

// Replaces the editor's text (undo brings the old one back).
function setSource(text, newName) {
  name = newName || 'program';
  $('source-name').textContent = `${name}.asm`;
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text }, selection: { anchor: 0 }, scrollIntoView: true });
  keepNow();
  updatePreviousOption();
}

const examplesMenu = $('examples');
for (const ex of EXAMPLES) {
  const option = document.createElement('option');
  option.value = ex.name;
  option.textContent = `${ex.name}.asm`;
  examplesMenu.appendChild(option);
}
const previousOption = document.createElement('option');
previousOption.value = '\u0000previous';
previousOption.textContent = 'the text before';
examplesMenu.appendChild(previousOption);
function updatePreviousOption() {
  previousOption.hidden = takePrevious(false) == null;
}
examplesMenu.addEventListener('change', () => {
  const choice = examplesMenu.value;
  examplesMenu.value = '';
  const current = editor.state.doc.toString();
  if (choice === previousOption.value) {
    const previous = takePrevious(true);
    if (previous != null) {
      keepPrevious(current, name);
      setSource(previous.text, previous.name);
    }
    return;
  }
  const ex = EXAMPLES.find((e) => e.name === choice);
  if (!ex) return;
  if (current !== ex.text) keepPrevious(current, name);
  setSource(ex.text, ex.name);
});

$('share').addEventListener('click', async () => {
  const link = await shareLink(editor.state.doc.toString(), location.href);
  history.replaceState(null, '', link);
  const field = $('share-link');
  field.value = link;
  field.hidden = false;
  field.select();
  try {
    await navigator.clipboard.writeText(link);
    $('kept').textContent = 'link copied';
  } catch {
    $('kept').textContent = 'link in the address bar';
  }
});

// ---- the program running ---------------------------------------------------------

// The last result in view as the machine's panes run it.
function runnableProgram() {
  const l = last;
  if (!l) return { ok: false, reason: 'the program is not assembled yet' };
  if (l.r.status !== 0) return { ok: false, reason: 'the program has errors (see Errors)' };
  if (l.r.hexFault) return { ok: false, reason: l.r.hexFault };
  const f = (k, which) => l.R[k * REC + which];
  return {
    ok: true,
    object: l.r.object,
    doc: l.doc,
    lineOf(address) {
      const k = l.owner[address & 0xffff];
      return k >= 0 ? { source: f(k, SOURCE_LINE), listing: f(k, LISTING_LINE) } : null;
    },
    addressOf(line) {
      const k = recordsOf(l.R, l.bySource, SOURCE_LINE, line).find((i) => f(i, LENGTH) > 0 && f(i, BYTES) > 0);
      return k === undefined ? -1 : f(k, ADDRESS);
    },
  };
}

machine = new Machine($('machine'), {
  assembler, editor, listing: listingView,
  memoryFrames: [$('memory').parentElement, $('memory-detail').parentElement],
  magnifiedRow: () => memory.row,
  program: runnableProgram,
  ready: () => (last && last.doc === editor.state.doc ? Promise.resolve() : window.kasm51.page.nextShown()),
});

// ---- start ---------------------------------------------------------------------------

window.kasm51.page = {
  editor,
  objectText: () => objectView.text,
  listing: listingView,
  console: consoleView,
  timing: null,
  // A promise of the timing of the next result put in view that belongs
  // to the text then in the editor.
  nextShown() {
    return new Promise((resolve, reject) => shown.push({ resolve, reject }));
  },
  // Puts `text` in the editor and resolves once its outputs are in view
  // and painted, with the time from the assembly's request to then.
  async measure(text) {
    if (editor.state.doc.toString() !== text) {
      const first = this.nextShown();
      setSource(text);
      await first;
    }
    const next = this.nextShown();
    clearTimeout(typingTimer);
    run();
    const timing = await next;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return { ...timing, painted: performance.now(), ms: performance.now() - timing.requested };
  },
  setSource,
  machine,
};

async function start() {
  const shared = await sharedProgram(location.hash);
  const kept = loadKept();
  if (shared != null) {
    if (kept && kept.text !== shared) keepPrevious(kept.text, kept.name);
    setSource(shared, 'shared');
  } else if (kept) {
    setSource(kept.text, kept.name);
  } else {
    const demo = EXAMPLES.find((e) => e.name === 'demo') || EXAMPLES[0];
    setSource(demo ? demo.text : '', demo ? demo.name : 'program');
  }
  updatePreviousOption();
  clearTimeout(typingTimer);
  run();
}

start();
