// The errors list: one row for each mark of the editor (the run's errors,
// each use of an undefined name, BAD ORG, a missing END as a warning),
// with the editor's line number and kasm51's where they differ; the
// explanation of the chosen one below it; the next and previous error.
import { VirtualList } from './virtual_list.js';
import { nextMark } from './records.js';

const $ = (id) => document.getElementById(id);

export class ErrorsPane {
  // editor: {jumpTo(line, column), cursor(), fixes(result, line): a
  // promise of the library's fixes of the errors on a line,
  // applyFix(result, fix)}; maxMarks: how many the editor marks.
  constructor(editor, maxMarks) {
    this.editor = editor;
    this.maxMarks = maxMarks;
    this.result = null;
    this.list = new VirtualList($('errors'), {
      render: (i, row) => {
        const m = this.result && this.result.marks[i];
        row.textContent = m ? this.result.errorRows[i] : '';
        row.classList.add(m && m.severity !== 'error' ? 'warning-row' : 'error-row');
      },
      onPick: (i) => this.pick(i),
      onHover: (i) => i >= 0 && this.explain(i),
    });
  }

  show(result) {
    this.result = result;
    const marks = result.marks;
    const errors = marks.filter((m) => m.severity === 'error').length;
    this.list.setCount(marks.length);
    $('errors').classList.toggle('none', marks.length === 0);
    $('errors-count').textContent = errors ? String(errors) : '';
    $('errors-note').textContent = marks.length > this.maxMarks ? `the first ${this.maxMarks} marked in the editor` : '';
    this.explain(marks.length ? 0 : -1);
  }

  // Shows what mark i means.
  explain(i) {
    const box = $('error-explain');
    const m = this.result && this.result.marks[i];
    if (!m) {
      box.replaceChildren();
      box.hidden = true;
      return;
    }
    const head = document.createElement('strong');
    head.textContent = this.result.errorRows[i];
    const body = document.createElement('div');
    body.className = 'explain-text';
    body.textContent = m.explanation || 'kasm51 gives no more about this message.';
    box.replaceChildren(head, body);
    box.hidden = false;
    this.offerFixes(i);
  }

  // The fixes of mark i's line, as buttons below its explanation.
  async offerFixes(i) {
    const result = this.result;
    const m = result.marks[i];
    this.explained = m;
    let fixes = [];
    try {
      fixes = await this.editor.fixes(result, m.line);
    } catch {
      return;  // a newer result replaced this one
    }
    if (this.result !== result || this.explained !== m || !fixes.length) return;
    const row = document.createElement('div');
    row.className = 'fixes';
    for (const fix of fixes) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'fix';
      b.textContent = `Fix: ${fix.title}`;
      b.addEventListener('click', () => this.editor.applyFix(result, fix));
      row.appendChild(b);
    }
    $('error-explain').appendChild(row);
  }

  // Puts the cursor on mark i and tells what it means.
  pick(i) {
    const m = this.result && this.result.marks[i];
    if (!m) return;
    this.list.select(i, false);
    this.explain(i);
    this.editor.jumpTo(m.line, m.from);
  }

  // The next (1) or previous (-1) mark from the cursor; false when none.
  next(direction) {
    if (!this.result || !this.result.marks.length) return false;
    const { line, column } = this.editor.cursor();
    this.pick(nextMark(this.result.marks, line, column, direction));
    return true;
  }
}
