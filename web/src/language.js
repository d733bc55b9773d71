// Syntax highlighting of kasm51's language for CodeMirror: comments from
// ';', a label before ':', mnemonics, directives and the two definition
// words, the built-in register and bit names, numbers (decimal, h, b),
// '#' immediates and '@' indirect operands. Case does not matter.
import { StreamLanguage, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';

const words = (text) => new Set(text.split(/\s+/));

export const MNEMONICS = words(`acall add addc ajmp anl cjne clr cpl da dec div djnz inc jb jbc jc jmp
  jnb jnc jnz jz lcall ljmp mov movc movx mul nop orl pop push ret reti rl rlc rr rrc setb sjmp subb
  swap xch xchd xrl`);
export const DIRECTIVES = words('org end db dw ds equ data');
export const REGISTERS = words(`a ab c dptr pc r0 r1 r2 r3 r4 r5 r6 r7
  ipc iec sbuf th0 th1 tl0 tl1 tmod pcon dpl dph sp b acc psw ip p3 ie p2 scon p1 tcon p0 p ov
  rs0 rs1 f0 ac cy px0 pt0 px1 pt1 ps ex0 et0 ex1 et1 es ea ri ti tb8 rb8 ren sm2 sm1 it0 it1 sm0
  tf0 ie0 ie1 tr0 tr1 tf1`);

const kasm51Mode = {
  name: 'kasm51',
  startState: () => ({ first: true }),
  token(stream, state) {
    if (stream.sol()) state.first = true;
    if (stream.sol() && stream.peek() === ';') {
      stream.skipToEnd();
      return 'lineComment';
    }
    if (stream.eatSpace()) return null;
    const ch = stream.peek();
    if (ch === ';') {
      stream.skipToEnd();
      return 'comment';
    }
    if (ch === ',' || ch === '+' || ch === '-') {
      stream.next();
      return 'punctuation';
    }
    if (ch === '#') {
      stream.next();
      return 'operator';
    }
    if (ch === '@') {
      stream.next();
      stream.match(/^[a-z0-9+]*/i);
      return 'variableName.special';
    }
    if (stream.match(/^[0-9][0-9a-f]*h\b/i) || stream.match(/^[01]+b\b/i) || stream.match(/^[0-9]+\b/)) {
      return 'number';
    }
    const word = stream.match(/^[a-z_?][a-z0-9_?]*/i);
    if (word) {
      const w = word[0].toLowerCase();
      if (stream.peek() === ':') {
        stream.next();
        state.first = false;
        return 'labelName';
      }
      const first = state.first;
      state.first = false;
      if (MNEMONICS.has(w)) return 'keyword';
      if (DIRECTIVES.has(w)) return 'definitionKeyword';
      if (REGISTERS.has(w)) return 'variableName.special';
      return first ? 'variableName.definition' : 'variableName';
    }
    stream.next();
    return 'invalid';
  },
  languageData: { commentTokens: { line: ';' } },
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
