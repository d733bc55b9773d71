// kasm51-dap with a board on the pins ("board" and "at" in the launch),
// driven by a real client (@vscode/debugadapter-testsupport): the Board
// scope's read-outs at each stop, the stimulus over time, the LCD's lost
// writes, a restart from power-on, the faults that fail the launch, and
// steps back refused with their reason.
//
//   node --test tests/dap/dap_board_test.js   (KASM51_DAP: the adapter's path)
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const adapter = process.env.KASM51_DAP;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kasm51-dap-board-'));

// The shipped example: "hello" and "8051" on the default board's LCD.
const lcd = path.join(__dirname, '..', '..', 'examples', 'lcd.asm');
const lcdDone = fs.readFileSync(lcd, 'latin1').split('\n').findIndex((l) => l.startsWith('done:')) + 1;

function fixture(name, lines) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, lines.join('\n') + '\n');
  return [file, (text) => lines.findIndex((l) => l.includes(text)) + 1];
}
// The LEDs lit once the button on P3.2 is pressed.
const [button, buttonLine] = fixture('button.asm', ['WAIT:   JB P3.2,WAIT', '        MOV P1,#0F0H', 'DONE:   SJMP DONE', '        END']);
// E pulsed during the controller's 10 ms reset after power-on: a lost write.
const [early, earlyLine] = fixture('early.asm', ['        CLR P3.7', '        SETB P3.7', '        CLR P3.7', 'DONE:   SJMP DONE', '        END']);
const [ledsOnly] = fixture('leds.toml', ['clock_hz = 6000000', '[[part]]', 'type = "leds"', 'pins = "P1"']);
const [badBoard] = fixture('bad.toml', ['[[part]]', 'type = "leds"', 'pins = "P9"']);

async function client() {
  const dc = new DebugClient('env', adapter, 'kasm51');
  dc.defaultTimeout = 60000;
  await dc.start();
  return dc;
}

// Launched with `args`, a breakpoint on `at`, stopped there.
async function stoppedAt(dc, program, at, args) {
  const [, , event] = await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: program }, breakpoints: [{ line: at }] }))
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program, ...args }),
    dc.waitForEvent('stopped'),
  ]);
  return event;
}

// The Board scope's variables, name to value.
async function boardView(dc) {
  const scopes = (await dc.scopesRequest({ frameId: 1 })).body.scopes;
  const scope = scopes.find((s) => s.name === 'Board');
  assert.ok(scope, 'a Board scope: ' + scopes.map((s) => s.name).join(', '));
  const vars = (await dc.variablesRequest({ variablesReference: scope.variablesReference })).body.variables;
  return Object.fromEntries(vars.map((v) => [v.name, v.value]));
}

async function evaluate(dc, expression) {
  return (await dc.evaluateRequest({ expression, context: 'watch' })).body.result;
}

test('the default board: the Board scope at each stop, from power-on again after a restart', async () => {
  const dc = await client();
  try {
    await Promise.all([
      dc.waitForEvent('initialized').then(() => dc.configurationDoneRequest()),
      dc.launch({ program: lcd, board: 'default', stopOnEntry: true }),
      dc.waitForEvent('stopped'),
    ]);
    // At reset: the glass blank, nothing lost, every part listed.
    assert.deepStrictEqual(await boardView(dc), {
      leds: '00h', buttons: '00h', seg: '"    "', 'lcd.line1': '""', 'lcd.line2': '""', 'lcd.lost': '0',
    });
    await dc.setBreakpointsRequest({ source: { path: lcd }, breakpoints: [{ line: lcdDone }] });
    const [event] = await Promise.all([dc.waitForEvent('stopped'), dc.continueRequest({ threadId: 1 })]);
    assert.strictEqual(event.body.reason, 'breakpoint');
    const view = await boardView(dc);
    assert.deepStrictEqual([view['lcd.line1'], view['lcd.line2'], view['lcd.lost']], ['"hello"', '"8051"', '0']);
    // A restart puts a new board on the pins: the glass blank again.
    await Promise.all([dc.waitForEvent('stopped'), dc.send('restart', {})]);
    assert.strictEqual(await evaluate(dc, 'pc'), '0000h');
    assert.strictEqual((await boardView(dc))['lcd.line1'], '""');
  } finally {
    await dc.stop();
  }
});

test('stimulus over time: a button pressed at 2 ms lights the LEDs; a pin pulled low without a board', async () => {
  const dc = await client();
  try {
    const event = await stoppedAt(dc, button, buttonLine('DONE'), { board: 'default', at: ['2ms:press=P3.2'] });
    assert.strictEqual(event.body.reason, 'breakpoint');
    assert.strictEqual((await boardView(dc)).leds, '0Fh');
    const cycles = await evaluate(dc, 'cycles');  // 07D5h, or in decimal above 0FFFFh
    assert.ok((cycles.endsWith('h') ? parseInt(cycles, 16) : Number(cycles)) >= 2000, cycles);
  } finally {
    await dc.stop();
  }
  // Without a board: the pin pulled low from outside, a board without parts.
  const bare = await client();
  try {
    const event = await stoppedAt(bare, button, buttonLine('DONE'), { at: ['1500c:P3.2=0'] });
    assert.strictEqual(event.body.reason, 'breakpoint');
    assert.deepStrictEqual(await boardView(bare), {});
    assert.strictEqual(await evaluate(bare, 'p1'), '0F0h');
  } finally {
    await bare.stop();
  }
});

test('a write while the LCD is busy is counted, with its note', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, early, earlyLine('DONE'), { board: 'default' });
    assert.match((await boardView(dc))['lcd.lost'], /^1 \(the last: .* is lost: the controller is busy until cycle \d+ with the reset at power-on\)$/);
  } finally {
    await dc.stop();
  }
});

test('a board file: its parts and its clock', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, button, buttonLine('DONE'), { board: ledsOnly, pins: ['P3.2=0'] });
    assert.deepStrictEqual(await boardView(dc), { leds: '0Fh' });
    // The board file's clock: 6 MHz, 2 us a machine cycle.
    const output = [];
    dc.on('output', (e) => output.push(e.body.output));
    await Promise.all([dc.waitForEvent('stopped'), dc.nextRequest({ threadId: 1 })]);
    assert.ok(output.some((o) => / at 6000000 Hz/.test(o)), output.join(''));
  } finally {
    await dc.stop();
  }
});

test('the digits as the eye sees them, a motor in per cent', async () => {
  const example = (name) => path.join(__dirname, '..', '..', 'examples', name);
  const doneOf = (file) => fs.readFileSync(file, 'latin1').split('\n').findIndex((l) => l.startsWith('done:')) + 1;
  const dc = await client();
  try {
    // The counter's four digits lit one at a time: the eye sees them all.
    await stoppedAt(dc, example('counter.asm'), doneOf(example('counter.asm')), { board: 'default' });
    assert.strictEqual((await boardView(dc)).seg, '"0025"');
  } finally {
    await dc.stop();
  }
  const motor = await client();
  try {
    await stoppedAt(motor, example('motor.asm'), doneOf(example('motor.asm')), { board: example('motor.toml') });
    assert.match((await boardView(motor)).motor, /^7[4-6]%$/);
  } finally {
    await motor.stop();
  }
});

test('faults fail the launch with the file, the line and the reason', async () => {
  const dc = await client();
  try {
    await assert.rejects(dc.launch({ program: button, board: badBoard }), new RegExp(`${badBoard.replace(/[.\\/]/g, '\\$&')}:3: `));
    await assert.rejects(dc.launch({ program: button, board: path.join(dir, 'none.toml') }), /none\.toml: No such file/);
    await assert.rejects(dc.launch({ program: button, board: 'default', at: ['5xs:press=5'] }), /bad time/);
    await assert.rejects(dc.launch({ program: button, board: ledsOnly, at: ['1ms:press=5'] }), /no key or button "5" on the board/);
    await assert.rejects(dc.launch({ program: button, board: 7 }), /bad arguments of 'launch'/);
  } finally {
    await dc.stop();
  }
});

test('no steps back with a board on the pins, and why', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, button, buttonLine('MOV P1'), { board: 'default', at: ['1ms:press=P3.2'] });
    await assert.rejects(dc.stepBackRequest({ threadId: 1 }), /no steps back with a board on the pins: the board's parts .* keep no history/);
    await assert.rejects(dc.reverseContinueRequest({ threadId: 1 }), /no steps back with a board/);
  } finally {
    await dc.stop();
  }
});
