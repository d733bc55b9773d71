// The serial bytes the page's terminal keeps for Step back, and what the
// back buttons offer (web/src/sim/history.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SentBytes, backButtons } from '../../../web/src/sim/history.js';

const text = (s) => new TextDecoder().decode(s.bytes());
const bytes = (t) => new TextEncoder().encode(t);

test('the bytes sent are cut back to a count, past the bound too', () => {
  const s = new SentBytes(8);
  s.push(bytes('abc'));
  s.push(bytes('de'));
  s.cut(4);
  assert.equal(text(s), 'abcd');
  assert.equal(s.count, 4);
  s.cut(9);  // a count not behind the bytes: nothing cut
  assert.equal(text(s), 'abcd');
  // Past the bound the oldest go; the count still counts them.
  s.push(bytes('efghij'));
  assert.equal(s.count, 10);
  assert.equal(text(s), 'efghij');
  s.cut(7);
  assert.equal(text(s), 'efg');
  s.cut(2);  // back before the bytes kept: none left to show
  assert.equal(text(s), '');
  assert.equal(s.count, 2);
  s.push(bytes('0123456789'));  // more than the bound at once: its last bytes
  assert.equal(text(s), '23456789');
  assert.equal(s.count, 12);
  s.clear();
  assert.equal(s.count, 0);
  assert.equal(text(s), '');
});

test('the back buttons are offered while there is something to take back, and say why not', () => {
  const cases = [
    [null, false, true, /not run yet/],
    [{ left: 0, kept: true }, false, true, /oldest state kept/],
    [{ left: 0, kept: false }, false, true, /keeps no history yet/],
    [{ left: 7, kept: false, board: true }, false, true, /board's parts keep no history/],
    [{ left: 5, kept: true }, true, true, /running/],
    [{ left: 1, kept: true }, false, false, /1 instruction can/],
    [{ left: 1234, kept: true }, false, false, /1,234 instructions can/],
  ];
  for (const [history, running, disabled, title] of cases) {
    const b = backButtons(history, running);
    for (const k of ['back', 'runBack']) {
      assert.equal(b[k].disabled, disabled, `${JSON.stringify(history)} ${k}`);
      assert.match(b[k].title, title);
    }
  }
});
