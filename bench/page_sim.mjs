// The simulator's speed in the web page: window.kasm51.simulate in headless
// Chromium, the simulator compiled to WebAssembly in the page's worker, on
// a mix of the examples (each made to start again from reset instead of
// staying in its final loop), checked first against the native kasm51-sim.
// Run by bench/page_sim.sh, which builds what it needs.
//
//   node page_sim.mjs PAGE_DIR CHROMIUM KASM51_SIM STEPS [ROUNDS]
//
// With ROUNDS (1 unless given) each program runs that many times in the
// page and natively, one after the other, and the medians are shown: on a
// shared machine one run of each is noisy. Each program runs bare and
// with the default board on its pins, in the page (simulate's board
// option) and natively (--board default), side by side.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { open, newPage, root } from '../tests/web/browser.mjs';

const [pageDir, chromium, kasm51Sim, stepsText, roundsText] = process.argv.slice(2);
const steps = Number(stepsText || 50000000);
const rounds = Math.max(1, Number(roundsText || 1));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const TARGET = 30e6;
// With the default board attached.
const BOARD_TARGET = 50e6;

// An example that runs forever: its final loop jumps back to the reset vector.
function endless(name) {
  const text = readFileSync(join(root, 'examples', `${name}.asm`), 'utf8');
  const out = text.replace(/^done:(\s+)sjmp(\s+)done\b/im, 'done:$1ljmp$20');
  if (out === text) throw new Error(`${name}.asm has no final loop "done: sjmp done"`);
  return out;
}
const mix = ['crc16', 'sort', 'bcd', 'timer', 'mul16', 'div16'].map((name) => ({ name, source: endless(name) }));

const dir = mkdtempSync(join(tmpdir(), 'kasm51-page-sim-'));
const session = await open(pageDir, chromium);
let missed = false;
try {
  const page = await newPage(session);
  // The page's machine must end where kasm51-sim ends before its time counts.
  for (const { name, source } of mix) {
    writeFileSync(join(dir, `${name}.asm`), source);
    const r = spawnSync(kasm51Sim, [`${name}.asm`, '--steps', '200000', '--dump', '--serial-out', 'out'], { cwd: dir });
    const got = await page.evaluate(async (s) => {
      const x = await window.kasm51.simulate(s, { steps: 200000 });
      return { pc: x.pc, cycles: x.cycles, iram: [...x.iram] };
    }, source);
    const dump = r.stdout.toString();
    const pc = parseInt(/pc=([0-9A-F]+)h/.exec(dump)[1], 16);
    const cycles = Number(/cycles=(\d+)/.exec(dump)[1]);
    if (r.status !== 0 || pc !== got.pc || cycles !== got.cycles) throw new Error(`${name}: the page and kasm51-sim disagree`);
  }
  await page.evaluate((s) => window.kasm51.simulate(s, { steps: 5000000 }), mix[0].source);  // warm-up
  console.log(`== the simulator in the page: ${steps.toLocaleString('en')} instructions of each program` +
    (rounds > 1 ? `, the median of ${rounds} runs` : ''));
  // Beside each, the native kasm51-sim on the same source and count (its
  // assembly and start-up included, as the page's call includes its own).
  // With the board: the same call with {board: 'default'}, and
  // kasm51-sim --board default.
  console.log('  program      ms    M/s   native ms   page / native  |  board: ms    M/s   native ms   page / native');
  const totals = { page: 0, native: 0, board: 0, nativeBoard: 0 };
  let instructions = 0;
  const cell = (ms, native) => `${ms.toFixed(0).padStart(7)} ${(steps / ms / 1000).toFixed(1).padStart(6)}   ${native.toFixed(0).padStart(9)}   ${((100 * native) / ms).toFixed(0).padStart(11)} %`;
  for (const { name, source } of mix) {
    const runs = { page: [], native: [], board: [], nativeBoard: [] };
    for (let round = 0; round < rounds; ++round) {
      for (const board of [false, true]) {
        runs[board ? 'board' : 'page'].push(await page.evaluate(async (s, n, board) => {
          const t0 = performance.now();
          await window.kasm51.simulate(s, board ? { steps: n, board: 'default' } : { steps: n });
          return performance.now() - t0;
        }, source, steps, board));
        const t0 = performance.now();
        const r = spawnSync(kasm51Sim, [`${name}.asm`, '--steps', String(steps), '--serial-out', '/dev/null', ...(board ? ['--board', 'default'] : [])], { cwd: dir });
        runs[board ? 'nativeBoard' : 'native'].push(performance.now() - t0);
        if (r.status !== 0) throw new Error(`${name}: kasm51-sim failed: ${r.stderr}`);
      }
    }
    const m = Object.fromEntries(Object.entries(runs).map(([k, v]) => [k, median(v)]));
    for (const k of Object.keys(totals)) totals[k] += m[k];
    instructions += steps;
    console.log(`  ${name.padEnd(8)} ${cell(m.page, m.native)}  |  ${cell(m.board, m.nativeBoard)}`);
  }
  const mixCell = (ms, native) => `${ms.toFixed(0).padStart(7)} ${(instructions / ms / 1000).toFixed(1).padStart(6)}   ${native.toFixed(0).padStart(9)}   ${((100 * native) / ms).toFixed(0).padStart(11)} %`;
  console.log(`  the mix  ${mixCell(totals.page, totals.native)}  |  ${mixCell(totals.board, totals.nativeBoard)}`);
  const rate = (instructions / totals.page) * 1000;
  const boardRate = (instructions / totals.board) * 1000;
  missed = rate < TARGET || boardRate < BOARD_TARGET;
  console.log(`  target: at least ${TARGET / 1e6} million instructions a second: ${rate < TARGET ? 'MISSED' : 'met'}`);
  console.log(`  target with the default board: at least ${BOARD_TARGET / 1e6} million instructions a second: ${boardRate < BOARD_TARGET ? 'MISSED' : 'met'}`);
  console.log(`  browser: ${await session.browser.version()}`);
} finally {
  await session.close();
}
process.exit(missed ? 3 : 0);
