// The editor's keys on a line, the print view's sheets, the hover's
// Markdown and the share link (web/src/editing.js, print_pages.js,
// markdown.js, keeping.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { enterEdit } from '../../../web/src/editing.js';
import { parseLanguage } from '../../../web/src/language_rules.js';
import { programName } from '../../../web/src/files.js';
import { sheetsOf } from '../../../web/src/print_pages.js';
import { parseMarkdown } from '../../../web/src/markdown.js';
import { shareLink, sharedProgram, MAX_LINK } from '../../../web/src/keeping.js';

// An answer of the library's form (src/lang/language.h language_text,
// tested there against the assembler), cut down to what these tests use.
const ANSWER = ['mnemonics\tmov nop', 'directives\tend', 'keywords\ta r1', 'indirect\t@r0', 'names\tacc',
  'number\t[0-9]+', 'name\t[a-z][a-z0-9_]*', 'blank\t[ \\t]', 'separator\t,', 'immediate\t#', 'sign\t+-',
  'comment\t;', 'label\t:', 'labelLength\t8', ''].join('\n');

test("the library's language is read into word sets and rules, and an answer without a rule refused", () => {
  const L = parseLanguage(ANSWER);
  assert.deepEqual([...L.mnemonics], ['mov', 'nop']);
  assert.ok(L.indirect.has('@r0') && L.names.has('acc') && !L.keywords.has('acc'));
  assert.ok(L.number.test('42,') && !L.number.test('42x') && L.name.test('Loop_1'));
  assert.ok(L.blankLine.test(' \t') && !L.blankLine.test(' x'));
  assert.equal(L.labelLength, 8);
  assert.throws(() => parseLanguage(ANSWER.replace('blank\t[ \\t]\n', '')), /no blank/);
  assert.throws(() => parseLanguage('mnemonics'), /no value/);
});

test('Enter leaves no line of blanks behind and starts the new line empty', () => {
  const L = parseLanguage(ANSWER);
  const apply = (before, after) => {
    const e = enterEdit(L, before, after);
    return before.slice(0, before.length - e.back) + e.insert + after.slice(e.ahead);
  };
  const cases = [
    ['\tmov a,#1', '', '\tmov a,#1\n'],
    ['\t', '', '\n'],
    ['  \t ', '', '\n'],
    ['\tnop  ', '', '\tnop\n'],
    ['', '', '\n'],
    ['start:', '\tnop', 'start:\n\tnop'],
    ['\t', '\tnop', '\n\tnop'],
    ['\tnop', '   ', '\tnop\n'],
  ];
  for (const [before, after, want] of cases) assert.equal(apply(before, after), want, JSON.stringify([before, after]));
});

test('a program is named after its file', () => {
  const cases = [['blink.asm', 'blink'], ['C:\\work\\timer.A51', 'timer'], ['/tmp/x/a.b.asm', 'a.b'], ['', 'program'], ['.asm', 'program'], [undefined, 'program']];
  for (const [file, want] of cases) assert.equal(programName(file), want, String(file));
});

test('the printer copy is cut into sheets after each page footer', () => {
  const footer = (n) => `\n${' '.repeat(71)}page:   ${n}\n${'\n'.repeat(10)}`;
  const one = `    1: a${footer(1)}`;
  const two = `    2: b${footer(2)}`;
  assert.deepEqual(sheetsOf(one + two), [one, two]);
  assert.deepEqual(sheetsOf(`${one}    2: tail\n`), [one, '    2: tail\n']);
  assert.deepEqual(sheetsOf(''), ['']);
  assert.deepEqual(sheetsOf('no footer\n'), ['no footer\n']);
  // The same copy twice gives the same sheets (the pattern keeps no state).
  assert.deepEqual(sheetsOf(one + two), sheetsOf(one + two));
});

test('the hover\'s Markdown: paragraphs, fenced code, bold and code spans', () => {
  const blocks = parseMarkdown('**MOV**: move `A`\n\n```\n0000  7401  mov a,#1\n```\nlast **x** y');
  assert.deepEqual(blocks, [
    { spans: [{ text: 'MOV', bold: true }, { text: ': move ' }, { text: 'A', code: true }] },
    { code: '0000  7401  mov a,#1' },
    { spans: [{ text: 'last ' }, { text: 'x', bold: true }, { text: ' y' }] },
  ]);
  assert.deepEqual(parseMarkdown('a ** b'), [{ spans: [{ text: 'a ** b' }] }]);
});

test('a share link carries the program and its board; a broken or cut link says so; a long one is refused', async () => {
  const text = '; caf\u00e9\n\tmov a,#12h\n\tend\n';
  const made = await shareLink(text, 'http://127.0.0.1:8051/?x#old');
  assert.ok(made.link.startsWith('http://127.0.0.1:8051/?x#z='));
  const hash = made.link.slice(made.link.indexOf('#'));
  assert.deepEqual(await sharedProgram(hash), { text });
  assert.equal(await sharedProgram(''), null);
  assert.equal(await sharedProgram('#section'), null);
  assert.ok((await sharedProgram(hash.slice(0, -4))).broken);
  assert.ok((await sharedProgram('#z=a b')).broken);
  assert.ok((await sharedProgram('#z=////')).broken);
  // The board on the pins travels behind the program.
  const board = '[[part]]\ntype = "motor"\nforward = "P1.0"\nreverse = "P1.1"\n';
  for (const [b, tail] of [['default', /&board=default$/], [board, /&bz=[A-Za-z0-9_-]+$/]]) {
    const withBoard = await shareLink(text, 'http://h/', b);
    assert.match(withBoard.link, tail);
    assert.deepEqual(await sharedProgram(withBoard.link.slice(withBoard.link.indexOf('#'))), { text, board: b });
  }
  assert.ok((await sharedProgram(`${hash}&bz=`)).broken);
  assert.ok((await sharedProgram(`${hash}&board=mine`)).broken);
  let seed = 7;
  const noise = Array.from({ length: 40000 }, () => {
    seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
    return String.fromCharCode(40 + ((seed >> 16) % 80));
  }).join('');
  const long = await shareLink(noise, 'http://h/');
  assert.ok(long.tooLong > MAX_LINK && !long.link, JSON.stringify(long).slice(0, 80));
});
