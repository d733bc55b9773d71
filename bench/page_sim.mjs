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
// shared machine one run of each is noisy.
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
  console.log('  program      ms      million instructions a second   native ms   page / native');
  let total = 0;
  let nativeTotal = 0;
  let instructions = 0;
  for (const { name, source } of mix) {
    const pageRuns = [];
    const nativeRuns = [];
    for (let round = 0; round < rounds; ++round) {
      pageRuns.push(await page.evaluate(async (s, n) => {
        const t0 = performance.now();
        await window.kasm51.simulate(s, { steps: n });
        return performance.now() - t0;
      }, source, steps));
      const t0 = performance.now();
      const r = spawnSync(kasm51Sim, [`${name}.asm`, '--steps', String(steps), '--serial-out', '/dev/null'], { cwd: dir });
      nativeRuns.push(performance.now() - t0);
      if (r.status !== 0) throw new Error(`${name}: kasm51-sim failed: ${r.stderr}`);
    }
    const ms = median(pageRuns);
    const native = median(nativeRuns);
    total += ms;
    nativeTotal += native;
    instructions += steps;
    console.log(`  ${name.padEnd(8)} ${ms.toFixed(0).padStart(7)}   ${(steps / ms / 1000).toFixed(1).padStart(7)}` +
      `                        ${native.toFixed(0).padStart(7)}   ${((100 * native) / ms).toFixed(0).padStart(5)} %`);
  }
  const rate = (instructions / total) * 1000;
  console.log(`  the mix  ${total.toFixed(0).padStart(7)}   ${(rate / 1e6).toFixed(1).padStart(7)}` +
    `                        ${nativeTotal.toFixed(0).padStart(7)}   ${((100 * nativeTotal) / total).toFixed(0).padStart(5)} %`);
  missed = rate < TARGET;
  console.log(`  target: at least ${TARGET / 1e6} million instructions a second: ${missed ? 'MISSED' : 'met'}`);
  console.log(`  browser: ${await session.browser.version()}`);
} finally {
  await session.close();
}
process.exit(missed ? 3 : 0);
