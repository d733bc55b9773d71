// The generated grammar, run by vscode-textmate with the Oniguruma engine
// VS Code uses: a table of lines and their tokens; every word of the
// library's language, in upper and lower case, highlighted as its kind;
// and every example tokenized whole.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { language, loadGrammar, tokenize, short, examples } = require('./support.js');
const { SCOPES } = require('../src/grammar.js');

// Each line's tokens that have a scope, as [text, scope].
async function scoped(line) {
  const [tokens] = tokenize(await loadGrammar(), [line]);
  return tokens.filter(([, scope]) => scope).map(([text, scope]) => [text, short(scope)]);
}

const S = SCOPES;
const cases = [
  ['START:  MOV A,#30H ; set', [['START', S.label], [':', S.labelEnd], ['MOV', S.mnemonics], ['A', S.keywords],
    [',', S.separator], ['#', S.immediate], ['30H', S.number], [';', S.commentStart], [' set', S.comment]]],
  ['; a comment line: MOV A,#1', [[';', S.commentStart], [' a comment line: MOV A,#1', S.comment]]],
  ['COUNT   DATA 30H', [['COUNT', S.definition], ['DATA', S.directives], ['30H', S.number]]],
  ['five equ 5', [['five', S.definition], ['equ', S.directives], ['5', S.number]]],
  ['loop : djnz r7,loop', [['loop', S.label], [':', S.labelEnd], ['djnz', S.mnemonics], ['r7', S.keywords],
    [',', S.separator], ['loop', S.name]]],
  // The longest indirect operand, not @a or @dptr cut short.
  ['        JMP @A+DPTR', [['JMP', S.mnemonics], ['@A+DPTR', S.indirect]]],
  ['        movc a,@a+pc', [['movc', S.mnemonics], ['a', S.keywords], [',', S.separator], ['@a+pc', S.indirect]]],
  ['        MOVX @DPTR,A', [['MOVX', S.mnemonics], ['@DPTR', S.indirect], [',', S.separator], ['A', S.keywords]]],
  ['        mov @r1,#0', [['mov', S.mnemonics], ['@r1', S.indirect], [',', S.separator], ['#', S.immediate], ['0', S.number]]],
  // A built-in bit, a byte's bit, a name used.
  ['        JB P1.0,START', [['JB', S.mnemonics], ['P1', S.names], ['0', S.number], [',', S.separator], ['START', S.name]]],
  ['        SETB TR1', [['SETB', S.mnemonics], ['TR1', S.names]]],
  ['        MOV SBUF,A', [['MOV', S.mnemonics], ['SBUF', S.names], [',', S.separator], ['A', S.keywords]]],
  // Numbers as the assembler reads them; a word that only begins like one is a name.
  ['        DB 0FFH,101b,255,0a5h', [['DB', S.directives], ['0FFH', S.number], [',', S.separator], ['101b', S.number],
    [',', S.separator], ['255', S.number], [',', S.separator], ['0a5h', S.number]]],
  ['        DW tail_1,head2', [['DW', S.directives], ['tail_1', S.name], [',', S.separator], ['head2', S.name]]],
  // A quoted character whole, the letter no register; '$' the jump's own address.
  ["        DB 'a',''',':'", [['DB', S.directives], ["'a'", S.character], [',', S.separator], ["'''", S.character],
    [',', S.separator]]],
  ['        SJMP $', [['SJMP', S.mnemonics], ['$', S.here]]],
  ['        djnz r7,$-2', [['djnz', S.mnemonics], ['r7', S.keywords], [',', S.separator], ['$', S.here], ['-', S.sign],
    ['2', S.number]]],
  ['        sjmp -5', [['sjmp', S.mnemonics], ['-', S.sign], ['5', S.number]]],
  ['        add a,#tab+1', [['add', S.mnemonics], ['a', S.keywords], [',', S.separator], ['#', S.immediate], ['tab', S.name],
    ['+', S.sign], ['1', S.number]]],
  // A word that holds a shorter one is not cut: acc is no a, movx no mov, r10 no r1.
  ['        push acc', [['push', S.mnemonics], ['acc', S.names]]],
  ['        mov r10,a', [['mov', S.mnemonics], ['r10', S.name], [',', S.separator], ['a', S.keywords]]],
  ['        movxy', [['movxy', S.definition]]],
  // A name of the language in a label's place is still a label.
  ['acc1:   ret', [['acc1', S.label], [':', S.labelEnd], ['ret', S.mnemonics]]],
  ['        ORG 0', [['ORG', S.directives], ['0', S.number]]],
  ['        END', [['END', S.directives]]],
];

test('lines of each kind give their tokens', async () => {
  for (const [line, want] of cases) assert.deepStrictEqual(await scoped(line), want, line);
});

// The words as the library lists them, each where the language puts such a
// word: a mnemonic or directive in the mnemonic field, an operand keyword,
// indirect operand or built-in name as an operand.
test('every word of the library is highlighted as its kind', async () => {
  const places = {
    mnemonics: (w) => `        ${w} x`,
    directives: (w) => `        ${w} 1`,
    keywords: (w) => `        mov ${w},x`,
    indirect: (w) => `        mov ${w},x`,
    names: (w) => `        mov x,${w}`,
  };
  const kinds = Object.keys(places);
  for (const kind of kinds) {
    assert.ok(language[kind].length > 0, kind);
    // A name that is also an operand keyword (a: the accumulator) is the keyword.
    const words = language[kind].filter((w) => kinds.indexOf(kind) <= kinds.findIndex((k) => language[k].includes(w)));
    for (const word of words) {
      for (const w of [word, word.toUpperCase()]) {
        const got = (await scoped(places[kind](w))).find(([text]) => text === w);
        assert.deepStrictEqual(got, [w, S[kind]], `${kind}: ${w}`);
      }
    }
  }
});

test('every example is tokenized whole, each comment line as a comment', async () => {
  const grammar = await loadGrammar();
  const files = examples();
  assert.ok(files.length >= 5);
  for (const file of files) {
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    tokenize(grammar, lines).forEach((tokens, i) => {
      assert.strictEqual(tokens.map(([t]) => t).join(''), lines[i], `${file}:${i + 1}`);
      if (lines[i].startsWith(language.comment)) assert.ok(tokens.every(([, s]) => s.startsWith('comment') || s.startsWith('punctuation.definition.comment')), `${file}:${i + 1}`);
    });
  }
});
