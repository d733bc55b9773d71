// The read-only text views of the page (listing, console) and the
// object file's wrapped line, with the lit lines that the links between
// source, listing and memory set; shared with the source editor.
import { EditorState, StateEffect, StateField, RangeSetBuilder } from '@codemirror/state';
import { EditorView, Decoration, lineNumbers, highlightSpecialChars } from '@codemirror/view';
import { VirtualList } from './virtual_list.js';

// Lines lit with a class, set all at once (line numbers from 1).
export function lineClassField(className) {
  const set = StateEffect.define();
  const field = StateField.define({
    create: () => Decoration.none,
    update(deco, tr) {
      deco = deco.map(tr.changes);
      for (const e of tr.effects) {
        if (!e.is(set)) continue;
        const builder = new RangeSetBuilder();
        const doc = tr.state.doc;
        for (const n of [...new Set(e.value)].sort((a, b) => a - b))
          if (n >= 1 && n <= doc.lines) builder.add(doc.line(n).from, doc.line(n).from, Decoration.line({ class: className }));
        deco = builder.finish();
      }
      return deco;
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  return { set, field };
}

const lit = lineClassField('cm-lit');

// Lights lines (from 0) of a view; scrolls the first into view when asked.
export function light(view, lines, scroll) {
  const effects = [lit.set.of(lines.map((l) => l + 1))];
  if (scroll && lines.length && lines[0] + 1 <= view.state.doc.lines) {
    effects.push(EditorView.scrollIntoView(view.state.doc.line(lines[0] + 1).from, { y: 'nearest' }));
  }
  view.dispatch({ effects });
}

export const textBase = [
  EditorState.lineSeparator.of('\n'),
  EditorState.tabSize.of(8),
  highlightSpecialChars(),
  lit.field,
];

// A read-only view with line numbers; `extensions` add to it.
export function outputView(parent, label, extensions = []) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [...textBase, lineNumbers(), EditorState.readOnly.of(true),
        EditorView.contentAttributes.of({ 'aria-label': label, tabindex: '0' }), ...extensions],
    }),
  });
}

// Replaces a view's text, keeping its scroll: only the part that differs
// is changed (so CodeMirror keeps the lines in view where they were), and
// a scroll snapshot taken before the change goes with it.
export function setText(view, text) {
  const old = view.state.doc.toString();
  if (old === text) return;
  const { from, to, insert } = difference(old, text);
  view.dispatch({ effects: view.scrollSnapshot() }, { changes: { from, to, insert }, sequential: true });
}

// The one change that turns `a` into `b`: the part between their common
// start and their common end.
export function difference(a, b) {
  const shorter = Math.min(a.length, b.length);
  let start = 0;
  while (start < shorter && a.charCodeAt(start) === b.charCodeAt(start)) ++start;
  let end = 0;
  while (end < shorter - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end)) ++end;
  return { from: start, to: a.length - end, insert: b.slice(start, b.length - end) };
}

// The pointer's line in a view (from 0), -1 outside; for mousemove.
export function pointerLine(view, event) {
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
  return pos == null ? -1 : view.state.doc.lineAt(pos).number - 1;
}

// The object file: one long line, shown wrapped at the box's width; only
// the rows in view are in the document, so a 128 KB line lays out fast.
export class WrappedLine {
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
