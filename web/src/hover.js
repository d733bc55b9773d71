// A hover on a name or a mnemonic in the source: what the library says of
// the word under the pointer (the language server's hover), or nothing.
import { forEachDiagnostic } from '@codemirror/lint';
import { renderMarkdown } from './markdown.js';

// Whether an error's mark covers pos: its own tooltip explains it, and a
// second one with the same explanation is not shown over it.
function marked(state, pos) {
  let found = false;
  forEachDiagnostic(state, (d, from, to) => {
    if (pos >= from && pos <= to) found = true;
  });
  return found;
}

// assembler: the worker's side; assembled(): the page's last result, with
// the editor text it is of (doc) and its number in the worker (serial).
// The answer is only about that text.
export function sourceHover(assembler, assembled) {
  // side: CodeMirror's, or 'tap' for a touch (which shows no mark's tooltip).
  return async (view, pos, side) => {
    const result = assembled();
    if (!result || result.doc !== view.state.doc || (side !== 'tap' && marked(view.state, pos))) return null;
    const line = view.state.doc.lineAt(pos);
    let markdown = '';
    try {
      markdown = await assembler.hover(result.r.serial, line.number - 1, pos - line.from);
    } catch {
      return null;
    }
    if (!markdown || assembled() !== result || result.doc !== view.state.doc) return null;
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
  };
}
