// The debug adapter measured (bench/dap.sh): a step's round trip (stepIn,
// its stopped event and the stack trace), and a continue to a breakpoint
// 2.6 million instructions on, with the history kept and without it,
// beside kasm51-sim running the same program to the same address.
//
//   node bench/dap.mjs KASM51_DAP KASM51_SIM WORKDIR
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(new URL('../tests/dap/package.json', import.meta.url));
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const [dap, sim, work] = process.argv.slice(2);

const program = path.join(work, 'loops.asm');
fs.writeFileSync(program, [
  '        MOV R5,#40', 'L1:     MOV R6,#0', 'L2:     MOV R7,#0', 'L3:     DJNZ R7,L3',
  '        DJNZ R6,L2', '        DJNZ R5,L1', 'FIN:    SJMP FIN', '        END', ''].join('\n'));

async function session(args) {
  const dc = new DebugClient('env', dap, 'kasm51');
  dc.defaultTimeout = 600000;
  await dc.start();
  await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program, stopOnEntry: true, ...args })]);
  await Promise.all([dc.waitForEvent('stopped'), dc.configurationDoneRequest()]);
  return dc;
}

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

// A step's round trip.
{
  const dc = await session({});
  const times = [];
  for (let i = 0; i < 500; ++i) {
    const t0 = process.hrtime.bigint();
    await Promise.all([dc.waitForEvent('stopped'), dc.stepInRequest({ threadId: 1 })]);
    await dc.stackTraceRequest({ threadId: 1 });
    times.push(ms(t0));
  }
  console.log(`step round trip: median ${median(times).toFixed(2)} ms, slowest ${Math.max(...times).toFixed(2)} ms (500 steps)`);
  await dc.stop();
}

// Continue to FIN; with the history, then 500 steps back from there (each
// with its stopped event and the stack trace), the first of them into the
// newest stretch of the history, which is run again.
async function to_fin(history) {
  const dc = await session({ history });
  await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'FIN' }] });
  const t0 = process.hrtime.bigint();
  await Promise.all([dc.waitForEvent('stopped'), dc.continueRequest({ threadId: 1 })]);
  const t = ms(t0);
  const n = Number((await dc.evaluateRequest({ expression: 'instructions', context: 'watch' })).body.result);
  const back = [];
  for (let i = 0; history && i < 500; ++i) {
    const t1 = process.hrtime.bigint();
    await Promise.all([dc.waitForEvent('stopped'), dc.stepBackRequest({ threadId: 1 })]);
    await dc.stackTraceRequest({ threadId: 1 });
    back.push(ms(t1));
  }
  await dc.stop();
  return { t, n, back };
}
const off = await to_fin(false);
const on = await to_fin(true);
// The same loops with a call in the innermost one: the call stack changes
// every few instructions.
const calls = path.join(work, 'calls.asm');
fs.writeFileSync(calls, [
  '        MOV R5,#10', 'L1:     MOV R6,#0', 'L2:     MOV R7,#0', 'L3:     ACALL SUB', '        DJNZ R7,L3',
  '        DJNZ R6,L2', '        DJNZ R5,L1', 'FIN:    SJMP FIN', 'SUB:    INC A', '        RET', '        END', ''].join('\n'));
async function calls_to_fin() {
  const dc = new DebugClient('env', dap, 'kasm51');
  dc.defaultTimeout = 600000;
  await dc.start();
  await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program: calls, stopOnEntry: true, history: false })]);
  await Promise.all([dc.waitForEvent('stopped'), dc.configurationDoneRequest()]);
  await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'FIN' }] });
  const t0 = process.hrtime.bigint();
  await Promise.all([dc.waitForEvent('stopped'), dc.continueRequest({ threadId: 1 })]);
  const t = ms(t0);
  const n = Number((await dc.evaluateRequest({ expression: 'instructions', context: 'watch' })).body.result);
  await dc.stop();
  return { t, n };
}
const withCalls = await calls_to_fin();
const simTimes = [];
for (let i = 0; i < 5; ++i) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(sim, [program, '--until', 'FIN'], { encoding: 'utf8' });
  simTimes.push(ms(t0));
  if (r.status !== 0 && r.status !== 2) throw new Error(`kasm51-sim: ${r.stderr}`);
}
const s = median(simTimes);
const rate = (x) => (off.n / x / 1000).toFixed(1);
console.log(`continue to a breakpoint, ${off.n} instructions:`);
console.log(`  kasm51-sim            ${s.toFixed(1)} ms (${rate(s)} M/s, start-up included)`);
console.log(`  kasm51-dap, history off  ${off.t.toFixed(1)} ms (${rate(off.t)} M/s, ${(s / off.t).toFixed(2)} of kasm51-sim's rate)`);
console.log(`  kasm51-dap, history on   ${on.t.toFixed(1)} ms (${rate(on.t)} M/s, ${(s / on.t).toFixed(2)} of kasm51-sim's rate)`);
const callSim = [];
for (let i = 0; i < 5; ++i) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(sim, [calls, '--until', 'FIN'], { encoding: 'utf8' });
  callSim.push(ms(t0));
  if (r.status !== 0 && r.status !== 2) throw new Error(`kasm51-sim: ${r.stderr}`);
}
const cs = median(callSim);
console.log(`continue with a call every 4 instructions, ${withCalls.n} instructions:`);
console.log(`  kasm51-sim            ${cs.toFixed(1)} ms (${(withCalls.n / cs / 1000).toFixed(1)} M/s, start-up included)`);
console.log(`  kasm51-dap, history off  ${withCalls.t.toFixed(1)} ms (${(withCalls.n / withCalls.t / 1000).toFixed(1)} M/s, ${(cs / withCalls.t).toFixed(2)} of kasm51-sim's rate)`);
console.log(`step back round trip: the first ${on.back[0].toFixed(2)} ms, median ${median([...on.back]).toFixed(2)} ms, slowest ${Math.max(...on.back).toFixed(2)} ms (500 steps back)`);
