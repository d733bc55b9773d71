// The cost of the machine's history in the web page, used through its
// controls as a person uses them: a loop of LOOPS x 327,680 instructions
// (internal and external RAM written) run at full speed to a breakpoint on
// its last line (a Run keeps no history), then, from reset, to the same
// line by Run to cursor (which keeps it), then Run back over all the
// history kept. Each is timed from the click to the status that tells its
// end. Run by bench/page_history.sh, which builds the page.
//
//   node page_history.mjs PAGE_DIR CHROMIUM [LOOPS] [ROUNDS]
import { open, newPage } from '../tests/web/browser.mjs';

const [pageDir, chromium, loopsText, roundsText] = process.argv.slice(2);
const loops = Math.min(255, Math.max(1, Number(loopsText || 61)));
const rounds = Math.max(1, Number(roundsText || 3));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const source = [
  '\torg 0',
  `\tmov r7,#${loops}`,
  'l3:\tmov r6,#0',
  'l2:\tmov r5,#0',
  'l1:\tinc 30h',
  '\tmov a,30h',
  '\tadd a,r5',
  '\tmovx @dptr,a',
  '\tdjnz r5,l1',
  '\tdjnz r6,l2',
  '\tdjnz r7,l3',
  'done:\tsjmp done',
  '\tend',
  '',
].join('\n');
const doneLine = source.split('\n').findIndex((l) => l.startsWith('done:')) + 1;

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session, { width: 1600, height: 1000 });
  await page.evaluate((t) => {
    window.kasm51Test.shownForTest = window.kasm51Test.nextShown();
    window.kasm51Test.setSource(t, 'loop');
  }, source);
  await page.evaluate(() => window.kasm51Test.shownForTest);
  await page.click('#sim-fold');
  const statusIs = (re, timeout = 600000) => page.waitForFunction((src) => new RegExp(src).test(document.getElementById('sim-status').textContent), { timeout, polling: 5 }, re.source);
  const reset = async () => {
    await page.click('#sim-reset');
    await statusIs(/^reset|loaded/);
  };
  // The editor's cursor on the last line, and a click on its number.
  const gutter = await page.evaluate((n) => {
    const v = window.kasm51Test.editor;
    v.dispatch({ selection: { anchor: v.state.doc.line(n).from }, scrollIntoView: true });
    return new Promise((resolve) => requestAnimationFrame(() => {
      const c = v.coordsAtPos(v.state.doc.line(n).from);
      const g = document.querySelector('#editor .cm-lineNumbers').getBoundingClientRect();
      resolve({ x: g.left + g.width / 2, y: (c.top + c.bottom) / 2 });
    }));
  }, doneLine);
  const timed = async (button, re) => {
    const t0 = performance.now();
    await page.click(button);
    await statusIs(re);
    return performance.now() - t0;
  };
  const machine = () => page.evaluate(() => ({ instructions: window.kasm51Test.machine.state.instructions, left: window.kasm51Test.machine.history.left }));

  const off = [];
  const on = [];
  const back = [];
  let instructions = 0;
  let kept = 0;
  for (let round = 0; round < rounds; ++round) {
    await reset();
    await page.mouse.click(gutter.x, gutter.y);  // the breakpoint set
    off.push(await timed('#sim-run', /at a breakpoint/));
    instructions = (await machine()).instructions;
    await page.mouse.click(gutter.x, gutter.y);  // and cleared
    await reset();
    on.push(await timed('#sim-cursor', /at the cursor/));
    kept = (await machine()).left;
    if ((await machine()).instructions !== instructions) throw new Error('the two runs ended apart');
    back.push(await timed('#sim-run-back', /ran back to the oldest state kept/));
  }
  const rate = (ms, n = instructions) => `${(n / ms / 1000).toFixed(1)} million instructions a second`;
  console.log(`== the page's machine, ${instructions.toLocaleString('en')} instructions` + (rounds > 1 ? `, the median of ${rounds} runs` : ''));
  console.log(`  Run, no history:            ${median(off).toFixed(0).padStart(7)} ms   ${rate(median(off))}`);
  console.log(`  Run to cursor, history:     ${median(on).toFixed(0).padStart(7)} ms   ${rate(median(on))}   (history / none: ${(median(off) / median(on)).toFixed(3)})`);
  console.log(`  Run back over ${kept.toLocaleString('en')} kept: ${median(back).toFixed(0).padStart(7)} ms   ${rate(median(back), kept)}`);
  console.log(`  browser: ${await session.browser.version()}`);
} finally {
  await session.close();
}
