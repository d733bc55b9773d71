// Syntax highlighting of kasm51's language for CodeMirror: comments, a
// label before its end, mnemonics, directives, the operand keywords and
// the built-in register and bit names, numbers, '#' immediates and '@'
// indirect operands. Every word and rule is the library's (LANGUAGE, from
// src/lang/language.h); case does not matter.
import { StreamLanguage, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import { LANGUAGE } from './language_data.js';

const L = LANGUAGE;

// The longest indirect operand at the stream ('@r0', '@a+dptr'), or null.
function indirectAt(stream) {
  let best = null;
  for (const w of L.indirect) {
    if ((!best || w.length > best.length) && stream.match(w, false, true)) best = w;
  }
  return best;
}

const kasm51Mode = {
  name: 'kasm51',
  startState: () => ({ first: true }),
  token(stream, state) {
    if (stream.sol()) state.first = true;
    if (stream.sol() && stream.peek() === L.comment) {
      stream.skipToEnd();
      return 'lineComment';
    }
    if (stream.match(L.blankRun)) return null;
    const ch = stream.peek();
    if (ch === L.comment) {
      stream.skipToEnd();
      return 'comment';
    }
    if (ch === L.separator || L.sign.includes(ch)) {
      stream.next();
      return 'punctuation';
    }
    if (ch === L.immediate) {
      stream.next();
      return 'operator';
    }
    const indirect = indirectAt(stream);
    if (indirect) {
      stream.pos += indirect.length;
      return 'variableName.special';
    }
    if (stream.match(L.number)) return 'number';
    const word = stream.match(L.name);
    if (word) {
      const w = word[0].toLowerCase();
      if (stream.peek() === L.label) {
        stream.next();
        state.first = false;
        return 'labelName';
      }
      const first = state.first;
      state.first = false;
      if (L.mnemonics.has(w)) return 'keyword';
      if (L.directives.has(w)) return 'definitionKeyword';
      if (L.keywords.has(w) || L.names.has(w)) return 'variableName.special';
      return first ? 'variableName.definition' : 'variableName';
    }
    stream.next();
    return 'invalid';
  },
  languageData: { commentTokens: { line: L.comment } },
};

export const kasm51Language = StreamLanguage.define(kasm51Mode);

const style = HighlightStyle.define([
  { tag: tags.keyword, color: '#0b5cad', fontWeight: 'bold' },
  { tag: tags.definitionKeyword, color: '#8a3ab9', fontWeight: 'bold' },
  { tag: tags.special(tags.variableName), color: '#9a5b00' },
  { tag: tags.labelName, color: '#a31515' },
  { tag: tags.definition(tags.variableName), color: '#a31515' },
  { tag: tags.number, color: '#0a7d3b' },
  { tag: [tags.comment, tags.lineComment], color: '#6a737d', fontStyle: 'italic' },
  { tag: tags.operator, color: '#555' },
  { tag: tags.invalid, color: '#d00' },
]);

export const kasm51Highlighting = syntaxHighlighting(style);
