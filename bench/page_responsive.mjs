// How the page answers while it works: the longest stall of the main
// thread and the time until a keystroke is painted on hostile input; the
// longest stall during a full-speed run of the simulator and the time Stop
// takes; how close a run in real time keeps to the crystal. The browser
// tests check that each of these happens; this measures how long it took.
// Run by bench/page_responsive.sh, which builds what it needs.
//
//   node page_responsive.mjs PAGE_DIR CHROMIUM [GEN_PROGRAM]
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { longestStall, newPage, open, root } from '../tests/web/browser.mjs';

const [pageDir, chromium, genProgram] = process.argv.slice(2);
const rows = [];
let missed = false;
const row = (what, value, unit, target, met) => {
  rows.push({ what, value, unit, target, met });
  if (!met) missed = true;
};

async function setSource(page, text) {
  await page.bringToFront();
  await page.evaluate((t) => {
    window.kasm51Test.shownForTest = window.kasm51Test.nextShown();
    window.kasm51Test.setSource(t);
  }, text);
  await page.evaluate(() => window.kasm51Test.shownForTest);
}

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session, { width: 1600, height: 1000 });
  const bad = [
    ['binary bytes', Array.from({ length: 256 }, (_, i) => String.fromCharCode(i)).join('').repeat(8)],
    ['a line of a megabyte', `\tnop ; ${'x'.repeat(1 << 20)}\n\tend\n`],
    ['100,000 errors', '\tfoo\n'.repeat(100000)],
  ];
  if (genProgram) {
    const r = spawnSync(genProgram, ['kasm51', '65536'], { maxBuffer: 1 << 26 });
    if (r.status === 0) bad.push(['a program that fills the code memory', r.stdout.toString('latin1')]);
  }
  for (const [what, text] of bad) {
    const stall = await longestStall(page, () => setSource(page, text));
    const typed = await page.evaluate(async () => {
      const v = window.kasm51Test.editor;
      const t0 = performance.now();
      v.dispatch({ changes: { from: 0, insert: ';' } });
      await new Promise((r) => requestAnimationFrame(() => r()));
      const ms = performance.now() - t0;
      v.dispatch({ changes: { from: 0, to: 1, insert: '' } });
      return ms;
    });
    row(`${what}: longest stall`, stall, 'ms', '< 1000', stall < 1000);
    row(`${what}: a keystroke painted`, typed, 'ms', '< 250', typed < 250);
  }

  // demo.asm at full speed for a second, then Stop.
  await setSource(page, readFileSync(join(root, 'examples', 'demo.asm'), 'utf8'));
  await page.click('#sim-reset');
  await page.waitForFunction(() => window.kasm51Test.machine.state && window.kasm51Test.machine.state.cycles === 0);
  await page.click('#sim-run');
  await page.waitForFunction(() => document.querySelector('.terminal').textContent === 'kasm51\n');
  const worst = await longestStall(page, () => new Promise((r) => setTimeout(r, 1000)));
  row('a full-speed run: longest stall', worst, 'ms', '< 200', worst < 200);
  const stopMs = await page.evaluate(async () => {
    const t0 = performance.now();
    document.getElementById('sim-stop').click();
    await new Promise((resolve) => {
      const poll = () => (document.getElementById('sim-stop').disabled ? resolve() : setTimeout(poll, 1));
      poll();
    });
    return performance.now() - t0;
  });
  row('Stop during a full-speed run', stopMs, 'ms', '< 100', stopMs < 100);

  // 1.5 s of real time at 11.0592 MHz.
  await page.click('#sim-reset');
  await page.waitForFunction(() => window.kasm51Test.machine.state && window.kasm51Test.machine.state.cycles === 0);
  await page.select('#sim-speed', 'real');
  await page.select('#sim-clock', '11059200');
  const real = await page.evaluate(async () => {
    document.getElementById('sim-run').click();
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const t0 = performance.now();
    document.getElementById('sim-stop').click();
    await new Promise((resolve) => {
      const poll = () => (document.getElementById('sim-stop').disabled ? resolve() : setTimeout(poll, 1));
      poll();
    });
    return { stopMs: performance.now() - t0, cycles: window.kasm51Test.machine.state.cycles };
  });
  const seconds = (real.cycles * 12) / 11059200;
  row('1.5 s of real time: seconds of the crystal', seconds, 's', '1.2 to 1.6', seconds > 1.2 && seconds < 1.6);
  row('Stop during a run in real time', real.stopMs, 'ms', '< 100', real.stopMs < 100);
} finally {
  await session.close();
}
console.log('== how the page answers (headless Chromium)');
for (const r of rows) {
  console.log(`  ${r.what.padEnd(60)} ${r.value.toFixed(r.unit === 's' ? 3 : 0).padStart(8)} ${r.unit.padEnd(3)} target ${r.target.padEnd(11)} ${r.met ? 'met' : 'MISSED'}`);
}
process.exit(missed ? 3 : 0);
