// What the simulator marks in the page's text views: breakpoints on the
// editor's line numbers (they move with the text as it is edited), and the
// line of the instruction about to run in the listing. Added to views that
// exist already, so the views' own setup stays as it is.
import { StateEffect, StateField, RangeSet } from '@codemirror/state';
import { GutterMarker, lineNumberMarkers } from '@codemirror/view';
import { lineClassField } from '../views.js';

const toggle = StateEffect.define();     // a line's start position

// A line number with a breakpoint: a red disc behind it.
class Breakpoint extends GutterMarker {
  get elementClass() {
    return 'cm-breakpoint';
  }
}
const dot = new Breakpoint();

const breakpoints = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    if (tr.docChanged) {
      // One breakpoint a line, at its start, as lines join and split.
      const starts = new Set();
      for (let it = set.iter(); it.value; it.next()) starts.add(tr.state.doc.lineAt(it.from).from);
      set = RangeSet.of([...starts].sort((a, b) => a - b).map((at) => dot.range(at)));
    }
    for (const e of tr.effects) {
      if (!e.is(toggle)) continue;
      let had = false;
      set.between(e.value, e.value, (from) => {
        if (from === e.value) had = true;
      });
      set = had ? set.update({ filter: (from) => from !== e.value }) : set.update({ add: [dot.range(e.value)], sort: true });
    }
    return set;
  },
});

// The lines (from 0) that hold a breakpoint.
export function breakpointLines(view) {
  const lines = new Set();
  const set = view.state.field(breakpoints, false);
  if (!set) return [];
  for (let it = set.iter(); it.value; it.next()) lines.add(view.state.doc.lineAt(it.from).number - 1);
  return [...lines].sort((a, b) => a - b);
}

// Sets or clears the breakpoint of a line (from 0).
export function toggleBreakpoint(view, line) {
  if (line < 0 || line >= view.state.doc.lines) return;
  view.dispatch({ effects: toggle.of(view.state.doc.line(line + 1).from) });
}

// The breakpoints' field and their marks on the line numbers.
export const breakpointMarks = [breakpoints, lineNumberMarkers.from(breakpoints)];

// The line about to run, lit as the editor's own (views.js).
const current = lineClassField('cm-current');

// Adds the mark of the instruction about to run to a view.
export function addCurrentLine(view) {
  view.dispatch({ effects: StateEffect.appendConfig.of(current.field) });
}

// Marks a line (from 0; -1 for none), scrolled into view when `follow`:
// within the view's own scroller, so that the page itself stays put.
export function markCurrent(view, line, follow) {
  view.dispatch({ effects: [current.set.of(line >= 0 ? [line + 1] : [])] });
  if (!follow || line < 0 || line >= view.state.doc.lines) return;
  view.requestMeasure({
    read: (v) => {
      const block = v.lineBlockAt(v.state.doc.line(line + 1).from);
      const box = v.scrollDOM;
      const top = block.top + v.documentPadding.top;
      if (top >= box.scrollTop && top + block.height <= box.scrollTop + box.clientHeight) return null;
      return Math.max(0, top - box.clientHeight / 3);
    },
    write: (to, v) => {
      if (to !== null) v.scrollDOM.scrollTop = to;
    },
  });
}
