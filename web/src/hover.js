// A hover on a name or a mnemonic in the source: what the library says of
// the word under the pointer (the language server's hover), or nothing.
import { renderMarkdown } from './markdown.js';

// assembler: the worker's side; assembled(): the page's last result, with
// the editor text it is of (doc) and its number in the worker (serial).
// The answer is only about that text.
export function sourceHover(assembler, assembled) {
  return async (view, pos) => {
    const result = assembled();
    if (!result || result.doc !== view.state.doc) return null;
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
