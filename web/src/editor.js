// The source editor: CodeMirror with kasm51's highlighting, keys that
// suit assembly (Tab puts a tab at the cursor, Enter leaves no blank line
// behind, Esc then Tab leaves the editor, F8 and Shift+F8 go to the next
// and the previous error, F9 and Enter on the line numbers set or clear a
// breakpoint; an editor reached by Tab lets Tab go on until
// another key is pressed, so that Tab alone walks through the page), the error marks, the lit lines, the line about
// to run and clicks on the line numbers.
import { EditorState, EditorSelection, StateEffect, StateField } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection, hoverTooltip,
  showTooltip, ViewPlugin,
} from '@codemirror/view';
import { defaultKeymap, history as undoHistory, historyKeymap, insertTab, indentLess } from '@codemirror/commands';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { kasm51Language, kasm51Highlighting } from './language.js';
import { LANGUAGE } from './language_data.js';
import { textBase, lineClassField } from './views.js';
import { enterEdit } from './editing.js';

let view = null;
const gutterClicks = [];
const current = lineClassField('cm-current');

// What a hover shows, for a tap: a touch has no pointer resting on a
// word. Gone with the next edit or tap.
const setTap = StateEffect.define();
const tapField = StateField.define({
  create: () => null,
  update(tip, tr) {
    for (const e of tr.effects) if (e.is(setTap)) return e.value;
    return tr.docChanged ? null : tip;
  },
  provide: (f) => showTooltip.from(f),
});

// Enter: a new line, without blanks left behind on either line.
function enter({ state, dispatch }) {
  if (state.readOnly) return false;
  const changes = state.changeByRange((range) => {
    const line = state.doc.lineAt(range.from);
    const e = enterEdit(LANGUAGE, line.text.slice(0, range.from - line.from), line.text.slice(range.to - line.from));
    const from = range.from - e.back;
    return {
      changes: { from, to: range.to + e.ahead, insert: e.insert },
      range: EditorSelection.cursor(from + e.insert.length),
    };
  });
  dispatch(state.update(changes, { scrollIntoView: true, userEvent: 'input' }));
  return true;
}

// A toggle of the breakpoint on the cursor's line, for F9 and for Enter
// on the line numbers.
function toggleAtCursor(v) {
  if (!gutterClicks.length) return false;
  const line = v.state.doc.lineAt(v.state.selection.main.head).number - 1;
  for (const f of gutterClicks) f(line);
  return true;
}

// The line numbers reached by the keyboard: one stop of Tab, before the
// text (Esc, then Shift+Tab from it); Enter, Space or F9 toggles the breakpoint on the cursor's line, the
// arrow keys move that line, and the cursor's line number is ringed.
const reachableNumbers = ViewPlugin.fromClass(class {
  constructor(v) {
    this.gutter = null;
    this.keydown = (e) => {
      const doc = v.state.doc;
      const at = doc.lineAt(v.state.selection.main.head).number;
      const moves = { ArrowUp: -1, ArrowDown: 1 };
      if (e.key === 'Enter' || e.key === ' ' || e.key === 'F9') {
        e.preventDefault();
        toggleAtCursor(v);
      } else if (e.key in moves) {
        e.preventDefault();
        const to = doc.line(Math.max(1, Math.min(doc.lines, at + moves[e.key])));
        v.dispatch({ selection: { anchor: to.from }, scrollIntoView: true });
      }
    };
    this.attach(v);
  }

  update(u) {
    this.attach(u.view);
  }

  attach(v) {
    const gutter = v.dom.querySelector('.cm-lineNumbers');
    if (!gutter || gutter === this.gutter) return;
    if (this.gutter) this.gutter.removeEventListener('keydown', this.keydown);
    this.gutter = gutter;
    // The gutters are hidden from screen readers, and a control there
    // would be too: the line numbers alone are told, as this button.
    const gutters = gutter.parentElement;
    gutters.removeAttribute('aria-hidden');
    for (const g of gutters.children) if (g !== gutter) g.setAttribute('aria-hidden', 'true');
    gutter.tabIndex = 0;
    gutter.setAttribute('role', 'group');
    gutter.setAttribute('aria-label', "line numbers: Enter or F9 sets or clears a breakpoint on the cursor's line, the arrow keys move the cursor");
    gutter.addEventListener('keydown', this.keydown);
  }
});

// When the last Tab was pressed: the editor entered by Tab lets Tab go
// on through the page until another key is pressed in it.
let tabbedAt = 0;
document.addEventListener('keydown', (e) => {
  if (e.key === 'Tab') tabbedAt = Date.now();
}, true);
const PASS_TAB_MS = 10 * 60 * 1000;

// hooks: onChange(update), onPointerLine(line | -1), hover(view, pos),
// onNextError(direction), onWholeReplaced() for a text typed or pasted
// over all of the old one (or all of it deleted), onCursor() when the
// cursor or the focus moves.
export function createEditor(parent, hooks) {
  view = new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        ...textBase,
        lineNumbers({
          domEventHandlers: {
            mousedown(v, block) {
              const line = v.state.doc.lineAt(block.from).number - 1;
              for (const f of gutterClicks) f(line);
              return gutterClicks.length > 0;
            },
          },
        }),
        reachableNumbers,
        current.field,
        highlightActiveLineGutter(),
        highlightActiveLine(),
        drawSelection(),
        undoHistory(),
        highlightSelectionMatches(),
        kasm51Language,
        kasm51Highlighting,
        lintGutter(),
        keymap.of([
          { key: 'Tab', run: insertTab, shift: indentLess },
          { key: 'Enter', run: enter },
          { key: 'F8', run: () => hooks.onNextError(1), shift: () => hooks.onNextError(-1) },
          { key: 'F9', run: toggleAtCursor },
          ...defaultKeymap, ...historyKeymap, ...searchKeymap,
        ]),
        EditorView.contentAttributes.of({ 'aria-label': 'source', 'aria-describedby': 'editor-hint', tabindex: '0' }),
        EditorView.updateListener.of((u) => {
          if (u.focusChanged) document.body.classList.toggle('editing', u.view.hasFocus);
          const head = u.state.doc.lineAt(u.state.selection.main.head).number;
          if (u.transactions.some((tr) => tr.docChanged && (tr.isUserEvent('input') || tr.isUserEvent('delete')))) typedLine = head;
          else if (head !== typedLine) typedLine = 0;
          if (u.focusChanged || u.selectionSet) hooks.onCursor();
          if (!u.docChanged) return;
          for (const tr of u.transactions) {
            if (!tr.docChanged || !(tr.isUserEvent('input') || tr.isUserEvent('paste') || tr.isUserEvent('drop') || tr.isUserEvent('delete'))) continue;
            let whole = false;
            tr.changes.iterChanges((fromA, toA) => {
              if (fromA === 0 && toA === tr.startState.doc.length && toA > 0) whole = true;
            });
            if (whole) hooks.onWholeReplaced();
          }
          hooks.onChange(u);
        }),
        EditorView.domEventHandlers({
          mousemove: (event, v) => {
            const pos = v.posAtCoords({ x: event.clientX, y: event.clientY });
            hooks.onPointerLine(pos == null ? -1 : v.state.doc.lineAt(pos).number - 1);
          },
          mouseleave: () => hooks.onPointerLine(-1),
        }),
        hoverTooltip(hooks.hover),
        tapField,
        EditorView.domEventHandlers({
          pointerup: (event, v) => {
            if (event.pointerType !== 'touch') return false;
            const pos = v.posAtCoords({ x: event.clientX, y: event.clientY });
            if (pos == null) return false;
            Promise.resolve(hooks.hover(v, pos, 'tap')).then((tip) => v.dispatch({ effects: setTap.of(tip || null) }), () => {});
            return false;
          },
        }),
      ],
    }),
  });
  view.contentDOM.addEventListener('focus', () => {
    if (Date.now() - tabbedAt < 500) view.setTabFocusMode(PASS_TAB_MS);
  });
  return view;
}

export function editorView() {
  return view;
}

// Replaces the whole text (undo brings the old one back).
export function replaceText(text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: 0 }, scrollIntoView: true });
}

// Makes the edits of a fix: [{from: [line, char], to: [line, char], text}]
// (lines from 0), as one change that undo takes back; the focus in the
// editor, the cursor behind the first edit.
export function applyEdits(edits) {
  const doc = view.state.doc;
  const pos = ([line, char]) => {
    const l = doc.line(Math.min(line + 1, doc.lines));
    return Math.min(l.from + char, l.to);
  };
  const changes = edits.map((e) => ({ from: pos(e.from), to: pos(e.to), insert: e.text }));
  if (!changes.length) return;
  const first = changes.reduce((a, b) => (a.from <= b.from ? a : b));
  view.dispatch({ changes, selection: { anchor: first.from + first.insert.length }, scrollIntoView: true, userEvent: 'input.fix' });
  view.focus();
}

// Puts the cursor at a line and column (from 0) and the focus in the editor.
export function jumpTo(line, column = 0) {
  if (line < 0) return;
  const doc = view.state.doc;
  const l = doc.line(Math.min(line + 1, doc.lines));
  const pos = Math.min(l.from + column, l.to);
  view.dispatch({ selection: { anchor: pos }, effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
  view.focus();
}

// The line (from 1) that the last keystroke typed (or deleted) left the
// cursor on, 0 once the cursor has moved off it.
let typedLine = 0;

// The line (from 0) that the cursor stands on while it is empty and being
// typed (a keystroke made it so, the editor has the focus, the selection
// is empty), or -1: an error on it is not shown before the cursor leaves
// it. A line the cursor was moved to (F8, a click) is not held back.
export function typingLine() {
  const range = view.state.selection.main;
  if (!view.hasFocus || !range.empty) return -1;
  const line = view.state.doc.lineAt(range.head);
  return line.number === typedLine && /^[ \t]*$/.test(line.text) ? line.number - 1 : -1;
}

// The cursor's line and column (from 0).
export function cursor() {
  const pos = view.state.selection.main.head;
  const line = view.state.doc.lineAt(pos);
  return { line: line.number - 1, column: pos - line.from };
}

// The marks: [{line, from, toLine, to, severity, message, render?}], placed
// on the current text (lines past its end on the last line).
export function setMarks(marks) {
  const doc = view.state.doc;
  const out = [];
  for (const m of marks) {
    const first = doc.line(Math.min(m.line + 1, doc.lines));
    const last = doc.line(Math.min(Math.max(m.toLine, m.line) + 1, doc.lines));
    const from = Math.min(first.from + m.from, first.to);
    const to = Math.max(from, Math.min(last.from + m.to, last.to));
    out.push({
      from, to: to > from ? to : first.to > from ? first.to : from,
      severity: m.severity, message: m.message, renderMessage: m.render, source: 'kasm51',
    });
  }
  view.dispatch(setDiagnostics(view.state, out));
}

// Lights the line about to run (from 0), or none; the editor follows it.
export function setCurrentLine(line) {
  const doc = view.state.doc;
  const effects = [current.set.of(line == null || line < 0 ? [] : [line + 1])];
  if (line != null && line >= 0 && line < doc.lines) effects.push(EditorView.scrollIntoView(doc.line(line + 1).from, { y: 'nearest' }));
  view.dispatch({ effects });
}

// Calls callback(line) (from 0) for a click on a line's number.
export function onGutterClick(callback) {
  gutterClicks.push(callback);
}
