// kasm51-dap driven by a real client (@vscode/debugadapter-testsupport)
// through node's test runner: launch, breakpoints of each kind, steps
// forwards and back, variables, memory, disassembly, evaluate, the serial
// console and the stop reasons, on small fixtures; and raw malformed
// messages, answered and survived.
//
//   node --test tests/dap/dap_test.js   (KASM51_DAP: the adapter's path)
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const cp = require('node:child_process');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const adapter = process.env.KASM51_DAP;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kasm51-dap-'));

// A fixture's lines; line(text) is the number of the first line holding text.
const main = [
  'COUNT   DATA 30H',
  '; the program starts here',
  'START:  MOV SP,#40H',
  '        MOV TMOD,#20H',
  '        MOV TH1,#0FFH',
  '        SETB TR1',
  '        MOV SCON,#42H',
  '        MOV A,#5',
  '        LCALL SUB',
  '        INC COUNT',
  '        MOV A,#48H',
  '        LCALL PUT',
  '        MOV A,#69H',
  '        LCALL PUT',
  'DONE:   SJMP DONE',
  'SUB:    INC A',
  '        MOV R0,A',
  '        RET',
  'PUT:    JNB TI,PUT',
  '        CLR TI',
  '        MOV SBUF,A',
  '        RET',
  'TABLE:  DB 1,2,3',
  '        END',
];
const line = (text) => main.findIndex((l) => l.includes(text)) + 1;
const program = path.join(dir, 'main.asm');
fs.writeFileSync(program, main.join('\n') + '\n');
const loop = path.join(dir, 'loop.asm');
fs.writeFileSync(loop, 'LOOP:   INC A\n        SJMP LOOP\n        END\n');
const undefinedOpcode = path.join(dir, 'bad.asm');
fs.writeFileSync(undefinedOpcode, '        NOP\n        DB 0A5H\n        END\n');
const timer = [
  '        LJMP MAIN',
  '        ORG 0BH',
  'T0VEC:  LJMP T0ISR',
  '        ORG 30H',
  'MAIN:   MOV SP,#50H',
  '        MOV TMOD,#02H',
  '        MOV TH0,#0F0H',
  '        MOV TL0,#0F0H',
  '        SETB ET0',
  '        SETB EA',
  '        SETB TR0',
  'WAIT:   SJMP WAIT',
  'T0ISR:  LCALL TICK',
  '        RETI',
  'TICK:   INC 31H',
  '        RET',
  '        END',
];
const timerLine = (text) => timer.findIndex((l) => l.includes(text)) + 1;
const timerProgram = path.join(dir, 'timer.asm');
fs.writeFileSync(timerProgram, timer.join('\n') + '\n');
// Each kind of data access, one a line (bit 03h is 20h.3, bit 04h 20h.4).
const access = [
  'START:  MOV SP,#40H',
  '        MOV 30H,#7',
  '        MOV A,30H',
  '        MOV R0,#30H',
  '        INC @R0',
  '        MOV DPTR,#0100H',
  '        MOVX @DPTR,A',
  '        MOVX A,@DPTR',
  '        MOV A,P1',
  '        SETB 03H',
  '        MOV C,03H',
  '        MOV C,04H',
  '        PUSH 30H',
  '        POP B',
  '        MOVC A,@A+DPTR',
  'HALT:   SJMP HALT',
  '        END',
];
const accessLine = (text) => access.findIndex((l) => l.includes(text)) + 1;
const accessProgram = path.join(dir, 'access.asm');
fs.writeFileSync(accessProgram, access.join('\n') + '\n');
const broken = path.join(dir, 'broken.asm');
fs.writeFileSync(broken, '        MOVE A,#1\n        END\n');

async function client() {
  const dc = new DebugClient('env', adapter, 'kasm51');
  dc.defaultTimeout = 60000;
  await dc.start();
  return dc;
}

// Launched, breakpoints set on `lines` (a line, or a breakpoint's object), stopped at the first one.
async function stoppedAt(dc, lines, args = {}, source = program) {
  await Promise.all([
    dc.waitForEvent('initialized').then(() =>
      dc.setBreakpointsRequest({ source: { path: source }, breakpoints: lines.map((l) => (typeof l === 'number' ? { line: l } : l)) })
    ).then(() => dc.configurationDoneRequest()),
    dc.launch({ program: source, ...args }),
    dc.waitForEvent('stopped'),
  ]);
}

async function evaluate(dc, expression, context = 'watch') {
  return (await dc.evaluateRequest({ expression, context })).body.result;
}

async function stepAndWait(dc, request, reason = 'step') {
  const [event] = await Promise.all([dc.waitForEvent('stopped'), request]);
  assert.strictEqual(event.body.reason, reason);
  return (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames[0];
}

test('the call stack after a long continue with calls thick', async () => {
  // Timer 0's handler calls TICK every few instructions: past its first
  // slice a continue follows each instruction instead of stopping at each
  // call and return; the frames come out the same.
  const dc = await client();
  try {
    await stoppedAt(dc, [{ line: timerLine('SJMP WAIT'), hitCondition: '150000' }], {}, timerProgram);
    assert.ok(Number(await evaluate(dc, 'instructions')) > 250000);  // past the first slice
    assert.deepStrictEqual(await frames(dc), [['WAIT', timerLine('SJMP WAIT')]]);
    await dc.setBreakpointsRequest({ source: { path: timerProgram }, breakpoints: [{ line: timerLine('INC 31H') }] });
    await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    const expected = [
      ['TICK', timerLine('INC 31H')],
      ['Timer 0 interrupt (T0VEC)', timerLine('LCALL TICK')],
      ['WAIT', timerLine('SJMP WAIT')],
    ];
    assert.deepStrictEqual(await frames(dc), expected);
    await stepAndWait(dc, dc.stepOutRequest({ threadId: 1 }));
    assert.deepStrictEqual(await frames(dc), [[expected[1][0], timerLine('RETI')], expected[2]]);
  } finally {
    await dc.stop();
  }
});

test('line breakpoints: moved to the next instruction, refused on data and past the end', async () => {
  const dc = await client();
  try {
    await dc.launch({ program });
    const r = await dc.setBreakpointsRequest({
      source: { path: program },
      breakpoints: [{ line: 2 }, { line: line('INC COUNT') }, { line: line('TABLE') }, { line: main.length + 3 }],
    });
    const b = r.body.breakpoints;
    assert.deepStrictEqual([b[0].verified, b[0].line], [true, line('START')]);
    assert.deepStrictEqual([b[1].verified, b[1].line], [true, line('INC COUNT')]);
    assert.strictEqual(b[2].verified, false);
    assert.match(b[2].message, /holds data/);
    assert.strictEqual(b[3].verified, false);
    assert.match(b[3].message, /no instruction at or after/);
  } finally {
    await dc.stop();
  }
});

test('a source with errors fails the launch with the assembler\'s messages', async () => {
  const dc = await client();
  try {
    await assert.rejects(dc.launch({ program: broken }), /errors in the source[\s\S]*1:/);
    await assert.rejects(dc.launch({ program: path.join(dir, 'none.asm') }), /cannot read/);
    await assert.rejects(dc.launch({ program, chip: '8086' }), /chip/);
  } finally {
    await dc.stop();
  }
});

test('breakpoint, steps over, in and out, step back and reverse continue', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, [line('LCALL SUB')]);
    let frame = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames[0];
    assert.strictEqual(frame.line, line('LCALL SUB'));
    assert.strictEqual(await evaluate(dc, 'a'), '05h');
    // Into SUB, out of it, then over the next call.
    frame = await stepAndWait(dc, dc.stepInRequest({ threadId: 1 }));
    assert.strictEqual(frame.line, line('SUB:'));
    assert.strictEqual(frame.name, 'SUB');
    frame = await stepAndWait(dc, dc.stepOutRequest({ threadId: 1 }));
    assert.strictEqual(frame.line, line('INC COUNT'));
    assert.strictEqual(await evaluate(dc, 'a'), '06h');
    frame = await stepAndWait(dc, dc.nextRequest({ threadId: 1 }));
    assert.strictEqual(frame.line, line('MOV A,#48H'));
    assert.strictEqual(await evaluate(dc, 'count'), '01h');
    // Back over INC COUNT: the byte as it was.
    frame = await stepAndWait(dc, dc.stepBackRequest({ threadId: 1 }));
    assert.strictEqual(frame.line, line('INC COUNT'));
    assert.strictEqual(await evaluate(dc, 'count'), '00h');
    // Back to the breakpoint, the call not yet made.
    frame = await stepAndWait(dc, dc.reverseContinueRequest({ threadId: 1 }), 'breakpoint');
    assert.strictEqual(frame.line, line('LCALL SUB'));
    assert.strictEqual(await evaluate(dc, 'a'), '05h');
    assert.strictEqual(await evaluate(dc, 'sp'), '40h');
    // Back to the start: the oldest state.
    const [event] = await Promise.all([dc.waitForEvent('stopped'), dc.reverseContinueRequest({ threadId: 1 })]);
    assert.match(event.body.description, /oldest/);
    assert.strictEqual(await evaluate(dc, 'pc'), '0000h');
  } finally {
    await dc.stop();
  }
});

async function frames(dc) {
  return (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames.map((f) => [f.name, f.line]);
}

test('the call stack: calls and interrupts as frames, taken back by steps back', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, [line('MOV R0,A')]);
    assert.deepStrictEqual(await frames(dc), [['SUB', line('MOV R0,A')], ['START+16', line('LCALL SUB')]]);
    await stepAndWait(dc, dc.stepBackRequest({ threadId: 1 }));
    assert.deepStrictEqual((await frames(dc))[0], ['SUB', line('SUB:')]);
    await stepAndWait(dc, dc.stepBackRequest({ threadId: 1 }));
    assert.deepStrictEqual(await frames(dc), [['START+16', line('LCALL SUB')]]);
    // Out of SUB again: one frame.
    await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    await stepAndWait(dc, dc.stepOutRequest({ threadId: 1 }));
    assert.deepStrictEqual(await frames(dc), [['START+19', line('INC COUNT')]]);
  } finally {
    await dc.stop();
  }
  const timed = await client();
  try {
    await stoppedAt(timed, [timerLine('INC 31H')], {}, timerProgram);
    const expected = [
      ['TICK', timerLine('INC 31H')],
      ['Timer 0 interrupt (T0VEC)', timerLine('LCALL TICK')],
      ['WAIT', timerLine('SJMP WAIT')],
    ];
    assert.deepStrictEqual(await frames(timed), expected);
    // A page of the frames.
    const page = await timed.stackTraceRequest({ threadId: 1, startFrame: 1, levels: 1 });
    assert.deepStrictEqual([page.body.totalFrames, page.body.stackFrames[0].name], [3, expected[1][0]]);
    // Back over the call, the jump at the vector, the instruction the interrupt came after.
    await stepAndWait(timed, timed.stepBackRequest({ threadId: 1 }));
    assert.deepStrictEqual(await frames(timed), expected.slice(1));
    await stepAndWait(timed, timed.stepBackRequest({ threadId: 1 }));
    assert.deepStrictEqual(await frames(timed), [[expected[1][0], timerLine('T0VEC')], expected[2]]);
    await stepAndWait(timed, timed.stepBackRequest({ threadId: 1 }));
    assert.deepStrictEqual(await frames(timed), expected.slice(2));
    // Forwards into the handler again.
    await stepAndWait(timed, timed.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.deepStrictEqual(await frames(timed), expected);
    // A continue from a breakpoint on the call itself follows the call it
    // starts with; the RET and RETI between two interrupts end their frames.
    await timed.setBreakpointsRequest({ source: { path: timerProgram }, breakpoints: [{ line: timerLine('LCALL TICK') }, { line: timerLine('INC 31H') }] });
    for (let i = 0; i < 2; ++i) {
      await stepAndWait(timed, timed.continueRequest({ threadId: 1 }), 'breakpoint');
      assert.deepStrictEqual(await frames(timed), [[expected[1][0], timerLine('LCALL TICK')], expected[2]]);
      await stepAndWait(timed, timed.continueRequest({ threadId: 1 }), 'breakpoint');
      assert.deepStrictEqual(await frames(timed), expected);
    }
  } finally {
    await timed.stop();
  }
  // Without the history the frames are followed all the same.
  const fast = await client();
  try {
    await stoppedAt(fast, [timerLine('INC 31H')], { history: false }, timerProgram);
    assert.deepStrictEqual((await frames(fast)).map((f) => f[0]), ['TICK', 'Timer 0 interrupt (T0VEC)', 'WAIT']);
    await stepAndWait(fast, fast.stepOutRequest({ threadId: 1 }));
    assert.deepStrictEqual((await frames(fast)).map((f) => f[0]), ['Timer 0 interrupt (T0VEC)', 'WAIT']);
  } finally {
    await fast.stop();
  }
});

test('variables, setVariable, evaluate and the console', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, [line('INC COUNT')]);
    const scopes = (await dc.scopesRequest({ frameId: 1 })).body.scopes;
    const ref = (name) => scopes.find((s) => s.name.startsWith(name)).variablesReference;
    const registers = (await dc.variablesRequest({ variablesReference: ref('Registers') })).body.variables;
    assert.strictEqual(registers.find((v) => v.name === 'A').value, '06h');
    const psw = registers.find((v) => v.name === 'PSW');
    const flags = (await dc.variablesRequest({ variablesReference: psw.variablesReference })).body.variables;
    assert.deepStrictEqual(flags.map((f) => f.name), ['CY', 'AC', 'F0', 'RS1', 'RS0', 'OV', 'P']);
    const bank = (await dc.variablesRequest({ variablesReference: ref('R0-R7') })).body.variables;
    assert.strictEqual(bank.find((v) => v.name === 'R0').value, '06h');
    const units = (await dc.variablesRequest({ variablesReference: ref('SFRs') })).body.variables;
    const timers = units.find((u) => u.name === 'Timers 0 and 1').variablesReference;
    const sfrs = (await dc.variablesRequest({ variablesReference: timers })).body.variables;
    assert.strictEqual(sfrs.find((v) => v.name === 'TMOD').value, '20h');
    const names = (await dc.variablesRequest({ variablesReference: ref('Program') })).body.variables;
    assert.strictEqual(names.find((v) => v.name === 'SUB').value, '0021h');
    assert.strictEqual(names.find((v) => v.name === 'COUNT').value, '00h');
    // Writes.
    const set = await dc.setVariableRequest({ variablesReference: ref('Registers'), name: 'A', value: '2Ah' });
    assert.strictEqual(set.body.value, '2Ah');
    await dc.setVariableRequest({ variablesReference: psw.variablesReference, name: 'CY', value: '1' });
    assert.strictEqual(await evaluate(dc, 'cy && psw.7'), '0001h');
    await dc.setVariableRequest({ variablesReference: ref('Bit area'), name: '21h', value: '0FFh' });
    assert.strictEqual(await evaluate(dc, '21h.0 + iram[21h]'), '0100h');
    await assert.rejects(
      dc.setVariableRequest({ variablesReference: ref('Registers'), name: 'A', value: '300' }),
      /out of range/
    );
    // Expressions: names, @R0, bits, the console's assignment and serial.
    assert.strictEqual(await evaluate(dc, '@r0'), '00h');
    assert.strictEqual(await evaluate(dc, 'dptr+1'), '0001h');
    assert.strictEqual(await evaluate(dc, 'sub', 'hover'), '0021h');
    assert.strictEqual(await evaluate(dc, 'iram[30h] = 7', 'repl'), '07h');
    assert.strictEqual(await evaluate(dc, 'count'), '07h');
    await assert.rejects(evaluate(dc, 'a = 1', 'hover'), /cannot write/);
    await assert.rejects(evaluate(dc, 'nosuch'), /unknown name 'nosuch'/);
    assert.match(await evaluate(dc, 'serial "ab\\n"', 'repl'), /3 bytes/);
  } finally {
    await dc.stop();
  }
});

// The variables under a path of names from a scope: [['SFRs', 'Timers 0 and 1', 'TMOD'], ...].
async function variablesAt(dc, names) {
  const scopes = (await dc.scopesRequest({ frameId: 1 })).body.scopes;
  let ref = scopes.find((s) => s.name.startsWith(names[0])).variablesReference;
  for (const name of names.slice(1)) {
    const list = (await dc.variablesRequest({ variablesReference: ref })).body.variables;
    ref = list.find((v) => v.name === name).variablesReference;
  }
  return { ref, list: (await dc.variablesRequest({ variablesReference: ref })).body.variables };
}

test('the SFRs by unit with their bits and fields, the four banks, each writable', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, [line('INC COUNT')]);
    const units = (await variablesAt(dc, ['SFRs'])).list.map((u) => u.name);
    assert.deepStrictEqual(units, ['Ports', 'Timers 0 and 1', 'Serial port', 'Interrupts', 'Power', 'Core']);
    // What each register decodes into, and its values here (TMOD 20h, TR1 set, SCON 42h).
    const decoded = [
      [['SFRs', 'Timers 0 and 1', 'TMOD'], [['T1 GATE', '0'], ['T1 C/T', '0'], ['T1 mode', '2'], ['T0 GATE', '0'], ['T0 C/T', '0'], ['T0 mode', '0']]],
      [['SFRs', 'Timers 0 and 1', 'TCON'], [['TF1', '0'], ['TR1', '1'], ['TF0', '0'], ['TR0', '0'], ['IE1', '0'], ['IT1', '0'], ['IE0', '0'], ['IT0', '0']]],
      [['SFRs', 'Serial port', 'SCON'], [['SM0', '0'], ['SM1', '1'], ['SM2', '0'], ['REN', '0'], ['TB8', '0'], ['RB8', '0'], ['TI', '1'], ['RI', '0']]],
      [['SFRs', 'Interrupts', 'IE'], [['EA', '0'], ['ES', '0'], ['ET1', '0'], ['EX1', '0'], ['ET0', '0'], ['EX0', '0']]],
      [['SFRs', 'Interrupts', 'IP'], [['PS', '0'], ['PT1', '0'], ['PX1', '0'], ['PT0', '0'], ['PX0', '0']]],
      [['SFRs', 'Power', 'PCON'], [['SMOD', '0'], ['GF1', '0'], ['GF0', '0'], ['PD', '0'], ['IDL', '0']]],
    ];
    for (const [names, fields] of decoded)
      assert.deepStrictEqual((await variablesAt(dc, names)).list.map((v) => [v.name, v.value]), fields, names.join(' > '));
    // A field written: TMOD's other bits kept.
    const tmod = await variablesAt(dc, ['SFRs', 'Timers 0 and 1', 'TMOD']);
    const set = await dc.setVariableRequest({ variablesReference: tmod.ref, name: 'T0 mode', value: '1' });
    assert.strictEqual(set.body.value, '1');
    assert.strictEqual(await evaluate(dc, 'tmod'), '21h');
    await assert.rejects(dc.setVariableRequest({ variablesReference: tmod.ref, name: 'T0 GATE', value: '2' }), /0-1/);
    const tcon = await variablesAt(dc, ['SFRs', 'Timers 0 and 1', 'TCON']);
    await dc.setVariableRequest({ variablesReference: tcon.ref, name: 'TR0', value: '1' });
    assert.strictEqual(await evaluate(dc, 'tcon'), '50h');
    const ports = await variablesAt(dc, ['SFRs', 'Ports']);
    await dc.setVariableRequest({ variablesReference: ports.ref, name: 'P1', value: '0Fh' });
    assert.strictEqual(await evaluate(dc, 'p1'), '0Fh');
    // The four banks, each register at its own address.
    for (const [bank, register, address] of [['Bank 0', 'R0', '00h'], ['Bank 2', 'R5', '15h'], ['Bank 3', 'R7', '1Fh']]) {
      const b = await variablesAt(dc, ['Register banks', bank]);
      await dc.setVariableRequest({ variablesReference: b.ref, name: register, value: '5Ah' });
      assert.strictEqual(await evaluate(dc, `iram[${address}]`), '5Ah', `${bank} ${register}`);
      assert.strictEqual((await variablesAt(dc, ['Register banks', bank])).list.find((v) => v.name === register).value, '5Ah');
    }
  } finally {
    await dc.stop();
  }
  // Timer 2 on the 8052.
  const big = await client();
  try {
    await stoppedAt(big, [line('INC COUNT')], { chip: '8052' });
    const t2 = await variablesAt(big, ['SFRs', 'Timer 2']);
    assert.deepStrictEqual(t2.list.map((v) => v.name), ['T2CON', 'RCAP2L', 'RCAP2H', 'TL2', 'TH2']);
    const t2con = await variablesAt(big, ['SFRs', 'Timer 2', 'T2CON']);
    assert.deepStrictEqual(t2con.list.map((v) => v.name), ['TF2', 'EXF2', 'RCLK', 'TCLK', 'EXEN2', 'TR2', 'C_T2', 'CP_RL2']);
    assert.ok((await variablesAt(big, ['SFRs', 'Interrupts', 'IE'])).list.some((v) => v.name === 'ET2'));
  } finally {
    await big.stop();
  }
});

test('goto: PC set to a line, the line\'s first instruction, refused on data and during a run', async () => {
  const dc = await client();
  try {
    const [init] = await Promise.all([dc.initializeRequest(), dc.launch({ program })]);
    assert.strictEqual(init.body.supportsGotoTargetsRequest, true);
    await dc.setBreakpointsRequest({ source: { path: program }, breakpoints: [{ line: line('INC COUNT') }] });
    await Promise.all([dc.configurationDoneRequest(), dc.waitForEvent('stopped')]);
    // A comment's line goes to the instruction after it; a line of data is refused.
    for (const [asked, reached] of [[line('MOV A,#69H'), line('MOV A,#69H')], [2, line('START')]]) {
      const targets = (await dc.gotoTargetsRequest({ source: { path: program }, line: asked })).body.targets;
      assert.deepStrictEqual(targets.map((t) => t.line), [reached]);
      const frame = await stepAndWait(dc, dc.gotoRequest({ threadId: 1, targetId: targets[0].id }), 'goto');
      assert.strictEqual(frame.line, reached);
    }
    await assert.rejects(dc.gotoTargetsRequest({ source: { path: program }, line: line('TABLE') }), /holds data/);
    await assert.rejects(dc.gotoRequest({ threadId: 1, targetId: 0 }), /no goto target/);
    // From the start again: the run goes on from there to the breakpoint.
    const frame = await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.strictEqual(frame.line, line('INC COUNT'));
  } finally {
    await dc.stop();
  }
});

test('reverse continue honours conditions and hit counts, and passes logpoints', async () => {
  const dc = await client();
  try {
    // CLR TI is hit once for each character sent: A = 48h, then A = 69h.
    const clr = { line: line('CLR TI'), hitCondition: '2' };
    await stoppedAt(dc, [clr, { line: line('DONE:') }]);
    assert.strictEqual(await evaluate(dc, 'a'), '69h');
    await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    assert.strictEqual(await evaluate(dc, 'pc'), await evaluate(dc, 'done'));
    // Back: the second hit stops again, the first does not reach the count.
    await stepAndWait(dc, dc.reverseContinueRequest({ threadId: 1 }), 'breakpoint');
    assert.strictEqual(await evaluate(dc, 'a'), '69h');
    const [oldest] = await Promise.all([dc.waitForEvent('stopped'), dc.reverseContinueRequest({ threadId: 1 })]);
    assert.match(oldest.body.description, /oldest/);
    // Forwards to DONE again, then back to the hit whose condition holds, past a logpoint.
    await dc.setBreakpointsRequest({ source: { path: program }, breakpoints: [{ line: line('DONE:') }] });
    await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    await dc.setBreakpointsRequest({
      source: { path: program },
      breakpoints: [{ line: line('CLR TI'), condition: 'a == 48h' }, { line: line('MOV SBUF'), logMessage: 'A is {a}' }],
    });
    await stepAndWait(dc, dc.reverseContinueRequest({ threadId: 1 }), 'breakpoint');
    assert.strictEqual(await evaluate(dc, 'a'), '48h');
  } finally {
    await dc.stop();
  }
});

test('memory, disassembly, the serial output and the halt', async () => {
  const dc = await client();
  try {
    await stoppedAt(dc, [line('INC COUNT')]);
    const read = await dc.customRequest('readMemory', { memoryReference: 'code', offset: 0, count: 3 });
    assert.strictEqual(Buffer.from(read.body.data, 'base64').toString('hex'), '758140');
    await dc.customRequest('writeMemory', { memoryReference: 'iram', offset: 0x30, data: Buffer.from([9, 8]).toString('base64') });
    assert.strictEqual(await evaluate(dc, 'iram[31h] * 16 + count'), '0089h');
    const past = await dc.customRequest('readMemory', { memoryReference: 'iram', offset: 0x7E, count: 4 });
    assert.strictEqual(past.body.unreadableBytes, 2);
    await assert.rejects(dc.customRequest('readMemory', { memoryReference: 'eeprom', offset: 0, count: 1 }), /no memory/);
    const dis = await dc.customRequest('disassemble', {
      memoryReference: '0x0021', instructionOffset: -2, instructionCount: 5,
    });
    const ins = dis.body.instructions;
    assert.strictEqual(ins.length, 5);
    assert.deepStrictEqual(ins.map((i) => i.instruction).slice(1, 4), ['SJMP 001Fh', 'INC A', 'MOV R0,A']);
    assert.strictEqual(ins[2].symbol, 'SUB');
    const before = await dc.customRequest('disassemble', {
      memoryReference: 'code', instructionOffset: -2, instructionCount: 3,
    });
    assert.deepStrictEqual(before.body.instructions.map((i) => i.presentationHint || 'normal'),
      ['invalid', 'invalid', 'normal']);
    // On to the end: "Hi" on the line, then the halt.
    const output = dc.assertOutput('stdout', 'Hi');
    const [event] = await Promise.all([dc.waitForEvent('stopped'), dc.continueRequest({ threadId: 1 })]);
    await output;
    assert.strictEqual(event.body.reason, 'pause');
    assert.match(event.body.description, /^halted at 001Fh$/);
  } finally {
    await dc.stop();
  }
});

test('conditions, hit counts, logpoints, function and instruction breakpoints', async () => {
  const dc = await client();
  try {
    await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program, stopOnEntry: true })]);
    const entry = dc.waitForEvent('stopped');
    await dc.configurationDoneRequest();
    assert.strictEqual((await entry).body.reason, 'entry');
    await dc.setBreakpointsRequest({
      source: { path: program },
      breakpoints: [
        { line: line('MOV SBUF,A'), condition: 'a == 69h' },
        { line: line('CLR TI'), logMessage: 'A is {a}' },
      ],
    });
    const log = dc.assertOutput('console', 'A is 48h\n');
    let frame = await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'breakpoint');
    await log;
    assert.strictEqual(frame.line, line('MOV SBUF,A'));
    assert.strictEqual(await evaluate(dc, 'a'), '69h');
    // A function breakpoint by label, hit the second time.
    await dc.setBreakpointsRequest({ source: { path: program }, breakpoints: [] });
    await Promise.all([dc.waitForEvent('stopped'), dc.restartRequest({})]);
    await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'put', hitCondition: '2' }, { name: 'nosuch' }] })
      .then((r) => assert.deepStrictEqual(r.body.breakpoints.map((b) => b.verified), [true, false]));
    frame = await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'function breakpoint');
    assert.strictEqual(frame.line, line('PUT:'));
    assert.strictEqual(await evaluate(dc, 'a'), '69h');
    await dc.setFunctionBreakpointsRequest({ breakpoints: [] });
    // An instruction breakpoint, from the disassembly's address.
    await dc.customRequest('setInstructionBreakpoints', { breakpoints: [{ instructionReference: '0x0023' }] });
    await Promise.all([dc.waitForEvent('stopped'), dc.restartRequest({})]);
    frame = await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'instruction breakpoint');
    assert.strictEqual(frame.instructionPointerReference, '0x0023');
  } finally {
    await dc.stop();
  }
});

test('data breakpoints: forwards after the write, backwards to the same state', async () => {
  const dc = await client();
  try {
    await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program, stopOnEntry: true })]);
    await Promise.all([dc.waitForEvent('stopped'), dc.configurationDoneRequest()]);
    const info = (await dc.customRequest('dataBreakpointInfo', { name: 'count' })).body;
    assert.strictEqual(info.dataId, 'iram 30h');
    assert.deepStrictEqual(info.accessTypes, ['write', 'read', 'readWrite']);
    assert.strictEqual((await dc.customRequest('dataBreakpointInfo', { name: 'a + 1' })).body.dataId, null);
    assert.strictEqual((await dc.customRequest('dataBreakpointInfo', { name: 'tcon.4' })).body.dataId, 'sfr 88h.4');
    const set = await dc.customRequest('setDataBreakpoints', {
      breakpoints: [{ dataId: info.dataId, accessType: 'write' }, { dataId: 'rom 1' }],
    });
    assert.deepStrictEqual(set.body.breakpoints.map((b) => b.verified), [true, false]);
    // Stopped after INC COUNT, at the next instruction, as a watchpoint stops.
    let frame = await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'data breakpoint');
    assert.strictEqual(frame.line, line('MOV A,#48H'));
    assert.strictEqual(await evaluate(dc, 'count'), '01h');
    const cycles = await evaluate(dc, 'cycles');
    // On to the halt, and back to the newest write: the same state.
    const [halt] = await Promise.all([dc.waitForEvent('stopped'), dc.continueRequest({ threadId: 1 })]);
    assert.strictEqual(halt.body.reason, 'pause');
    frame = await stepAndWait(dc, dc.reverseContinueRequest({ threadId: 1 }), 'data breakpoint');
    assert.strictEqual(frame.line, line('MOV A,#48H'));
    assert.strictEqual(await evaluate(dc, 'count'), '01h');
    assert.strictEqual(await evaluate(dc, 'cycles'), cycles);
  } finally {
    await dc.stop();
  }
});

// A data breakpoint of each space and access type on the access fixture:
// the watched place (an expression, or a dataId as given), the access
// type, and the lines after the instructions that stop a run forwards
// (each the line of the instruction after the access).
const after = (text) => accessLine(text) + 1;
const accessCases = [
  { place: 'iram[30h]', type: 'read', stops: [after('MOV A,30H'), after('INC @R0'), after('PUSH 30H')] },
  { place: 'iram[30h]', type: 'write', stops: [after('MOV 30H,#7'), after('INC @R0')] },
  { place: 'iram[30h]', type: 'readWrite', stops: [after('MOV 30H,#7'), after('MOV A,30H'), after('INC @R0'), after('PUSH 30H')] },
  { place: 'r0', type: 'read', stops: [after('INC @R0')] },
  { place: 'xram[100h]', type: 'read', stops: [after('MOVX A,@DPTR')] },
  { place: 'xram[100h]', type: 'write', stops: [after('MOVX @DPTR,A')] },
  { id: 'xram 01FFh', type: 'read', stops: [] },  // MOVC A,@A+DPTR (A = FFh) reads code
  { place: 'p1', type: 'read', stops: [after('MOV A,P1')] },
  { place: 'dph', type: 'readWrite', stops: [after('MOV DPTR'), after('MOVX @DPTR,A'), after('MOVX A,@DPTR'), after('MOVC')] },
  { place: '20h.3', type: 'read', stops: [after('SETB 03H'), after('MOV C,03H')] },
  { place: '20h.3', type: 'write', stops: [after('SETB 03H')] },
  { place: 'iram[20h]', type: 'read', stops: [after('SETB 03H'), after('MOV C,03H'), after('MOV C,04H')] },
  { id: 'iram 41h', type: 'read', stops: [after('POP B')] },  // the stack's byte
  { place: 'sp', type: 'read', stops: [after('PUSH 30H'), after('POP B')] },
];

test('data breakpoints on reads and writes: each space and access type, forwards and back', async () => {
  const dc = await client();
  try {
    await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program: accessProgram, stopOnEntry: true })]);
    await Promise.all([dc.waitForEvent('stopped'), dc.configurationDoneRequest()]);
    const info = (await dc.customRequest('dataBreakpointInfo', { name: 'iram[30h]' })).body;
    assert.deepStrictEqual(info.accessTypes, ['write', 'read', 'readWrite']);
    const bad = await dc.customRequest('setDataBreakpoints', { breakpoints: [{ dataId: info.dataId, accessType: 'execute' }] });
    assert.strictEqual(bad.body.breakpoints[0].verified, false);
    for (const c of accessCases) {
      const what = `${c.place || c.id} ${c.type}`;
      const dataId = c.id || (await dc.customRequest('dataBreakpointInfo', { name: c.place })).body.dataId;
      assert.ok(dataId, what);
      const set = await dc.customRequest('setDataBreakpoints', { breakpoints: [{ dataId, accessType: c.type }] });
      assert.strictEqual(set.body.breakpoints[0].verified, true, what);
      await Promise.all([dc.waitForEvent('stopped'), dc.restartRequest({})]);
      // Forwards: a stop after each access, then the halt.
      const cycles = [];
      for (const stop of c.stops) {
        const frame = await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'data breakpoint');
        assert.strictEqual(frame.line, stop, what);
        cycles.push(await evaluate(dc, 'cycles'));
      }
      const frame = await stepAndWait(dc, dc.continueRequest({ threadId: 1 }), 'pause');
      assert.strictEqual(frame.line, accessLine('HALT'), what);
      // Backwards: the same stops in the same states, newest first, then the oldest state.
      for (let i = c.stops.length - 1; i >= 0; --i) {
        const back = await stepAndWait(dc, dc.reverseContinueRequest({ threadId: 1 }), 'data breakpoint');
        assert.strictEqual(back.line, c.stops[i], what);
        assert.strictEqual(await evaluate(dc, 'cycles'), cycles[i], what);
      }
      const oldest = await stepAndWait(dc, dc.reverseContinueRequest({ threadId: 1 }), 'step');
      assert.strictEqual(oldest.line, accessLine('START'), what);
    }
  } finally {
    await dc.stop();
  }
});

test('pause during a run, and the undefined opcode', async () => {
  let dc = await client();
  try {
    await Promise.all([dc.waitForEvent('continued'), dc.configurationSequence(), dc.launch({ program: loop })]);
    const [event] = await Promise.all([dc.waitForEvent('stopped'), dc.pauseRequest({ threadId: 1 })]);
    assert.strictEqual(event.body.reason, 'pause');
  } finally {
    await dc.stop();
  }
  dc = await client();
  try {
    const stopped = dc.waitForEvent('stopped');
    await Promise.all([dc.configurationSequence(), dc.launch({ program: undefinedOpcode })]);
    const event = await stopped;
    assert.strictEqual(event.body.reason, 'exception');
    assert.strictEqual(event.body.description, 'undefined opcode A5h at 0001h');
  } finally {
    await dc.stop();
  }
});

// The raw stream: a body that is no JSON, one nested too deep, a request
// unknown; each answered by an error, and the adapter goes on.
test('malformed messages are refused and survived', async () => {
  const child = cp.spawn(adapter, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  let out = '';
  const wait = (count) => new Promise((resolve) => {
    const look = () => {
      const n = (out.match(/Content-Length/g) || []).length;
      if (n >= count) resolve();
      else child.stdout.once('data', (d) => { out += d; look(); });
    };
    look();
  });
  child.stdin.write(frame('{not json'));
  child.stdin.write(frame('['.repeat(1000) + ']'.repeat(1000)));
  child.stdin.write(frame('{"seq":1,"type":"request","command":"fly"}'));
  child.stdin.write(frame('{"seq":2,"type":"request","command":"initialize","arguments":{}}'));
  await wait(4);
  const bodies = out.split(/Content-Length: \d+\r\n\r\n/).filter(Boolean).map((b) => JSON.parse(b));
  assert.match(bodies[0].message, /not JSON/);
  assert.match(bodies[1].message, /nests/);
  assert.match(bodies[2].message, /unknown request 'fly'/);
  assert.strictEqual(bodies[3].success, true);
  child.stdin.end();
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.strictEqual(code, 0);
});
