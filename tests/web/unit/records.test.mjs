// The page's records, marks, names and memory zoom (web/src/records.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  indexBy, rowsOf, parseSymbols, parseNames, parseMarks, errorRow, nextMark, labelsOf, nearestLabel, zoomOf,
} from '../../../web/src/records.js';

test('records by line: the first row of each line and the run of rows behind it', () => {
  // Rows of [line, address]: line 0 has two rows, line 1 none, line 2 one.
  const R = Int32Array.from([0, 16, 0, 17, 2, 18, -1, 19]);
  const first = indexBy(R, 2, 0);
  assert.deepEqual([...first], [0, -1, 2, -1]);
  assert.deepEqual(rowsOf(R, 2, first, 0, 0), [0, 1]);
  assert.deepEqual(rowsOf(R, 2, first, 0, 1), []);
  assert.deepEqual(rowsOf(R, 2, first, 0, 2), [2]);
  assert.deepEqual(rowsOf(R, 2, first, 0, -1), []);
  assert.deepEqual(rowsOf(R, 2, first, 0, 9), []);
});

test('symbols, labels and the nearest label before an address', () => {
  const symbols = parseSymbols('BAUD\t253\t0\nSTART\t48\t1\nLOOP\t52\t1\nAGAIN\t52\t1\n');
  assert.deepEqual(symbols[0], { name: 'BAUD', value: 253, label: false });
  const { labels, addresses } = labelsOf(symbols);
  assert.deepEqual(addresses, [48, 52]);
  assert.deepEqual(labels.get(52), ['LOOP', 'AGAIN']);
  const cases = [[47, ''], [48, 'START+0'], [51, 'START+3'], [52, 'LOOP+0'], [65535, 'LOOP+65483']];
  for (const [address, want] of cases) assert.equal(nearestLabel(addresses, labels, address), want, `at ${address}`);
  assert.equal(nearestLabel([], new Map(), 5), '');
});

test('names: kinds, definitions and uses; an EQU name apart from a label of the same name', () => {
  const names = parseNames('XLONGLAB\tl\t20\t3,0,10\t4,6,14;7,6,14\nLED\te\t0\t1,0,3\t\nNOWHERE\tu\t0\t-1,0,0\t2,6,13\nLED\tl\t5\t9,0,3\t\n');
  assert.deepEqual(names.get('XLONGLAB'), {
    name: 'XLONGLAB', kind: 'label', value: 20, definition: { line: 3, from: 0, to: 10 },
    uses: [{ line: 4, from: 6, to: 14 }, { line: 7, from: 6, to: 14 }],
  });
  assert.equal(names.get('NOWHERE').definition, null);
  assert.equal(names.get('NOWHERE').kind, 'undefined');
  assert.equal(names.get('=LED').kind, 'equ');
  assert.equal(names.get('LED').value, 5);
});

test('marks and their rows: the editor\'s line, and kasm51\'s where it differs', () => {
  const layout = { stride: 8, line: 0, from: 1, toLine: 2, to: 3, severity: 4, code: 5, kasm51Line: 6, explanation: 7 };
  const ints = Int32Array.from([0, 0, 0, 4, 1, 4, 2, 0, 4, 1, 4, 5, 1, 4, 5, 0, 6, 0, 6, 3, 2, -1, 7, 1]);
  const marks = parseMarks(ints, layout, 'bad operation\nbad operation\nno END statement\n', 'what it means\x1ewhy END\x1e');
  assert.equal(marks.length, 3);
  assert.equal(marks[0].explanation, 'what it means');
  assert.equal(marks[2].explanation, 'why END');
  assert.equal(marks[2].severity, 'warning');
  assert.deepEqual(marks.map(errorRow), [
    'line 1 (kasm51 line 2): bad operation', 'line 5: bad operation', 'line 7: no END statement (a warning)',
  ]);
  assert.equal(errorRow({ line: 3, kasm51Line: -1, message: 'x', severity: 'error' }), 'line 4: x');
  assert.equal(errorRow({ line: 0, kasm51Line: 1, message: 'a mark', severity: 'hint' }), 'line 1: a mark (a hint)');
  assert.equal(parseMarks(Int32Array.from([0, 0, 0, 1, 4, -1, 1, 0]), layout, 'm\n', 'e\x1e')[0].severity, 'hint');
});

test('the next and the previous mark from the cursor, around the ends', () => {
  const marks = [{ line: 1, from: 0 }, { line: 3, from: 4 }, { line: 3, from: 9 }, { line: 6, from: 0 }];
  const cases = [
    [0, 0, 1, 0], [1, 0, 1, 1], [3, 4, 1, 2], [3, 9, 1, 3], [6, 0, 1, 0], [9, 0, 1, 0],
    [0, 0, -1, 3], [1, 0, -1, 3], [3, 9, -1, 1], [3, 5, -1, 1], [7, 0, -1, 3],
  ];
  for (const [line, column, direction, want] of cases) assert.equal(nextMark(marks, line, column, direction), want, `${line}:${column} ${direction}`);
  assert.equal(nextMark([], 0, 0, 1), -1);
});

test('the memory picture zooms to the smallest aligned square that holds the program', () => {
  const cells = (...ranges) => {
    const c = new Uint8Array(65536);
    for (const [from, to] of ranges) c.fill(2, from, to + 1);
    return c;
  };
  const cases = [
    [[[0, 0x121]], { start: 0, columns: 32, span: 1024 }],
    [[[0, 0xff]], { start: 0, columns: 16, span: 256 }],
    [[[0x130, 0x140]], { start: 0x100, columns: 16, span: 256 }],
    [[[0xf0, 0x110]], { start: 0, columns: 32, span: 1024 }],  // across a square's edge
    [[[0, 2], [0x800, 0x810]], { start: 0, columns: 64, span: 4096 }],
    [[[0, 2], [0xfff0, 0xffff]], { start: 0, columns: 256, span: 65536 }],
  ];
  for (const [ranges, want] of cases) assert.deepEqual(zoomOf(cells(...ranges)), want, JSON.stringify(ranges));
  assert.deepEqual(zoomOf(null), { start: 0, columns: 256, span: 65536 });
  assert.deepEqual(zoomOf(new Uint8Array(65536)), { start: 0, columns: 256, span: 65536 });
});
