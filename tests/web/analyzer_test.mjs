// The logic analyzer in the page, in Debian's Chromium, headless, used as
// a person uses it: a program that toggles P1.0 and sends bytes recorded
// and run, its traces drawn and its bytes decoded, a known period measured
// with the two cursors (by mouse and by keyboard), zoom and scroll, the
// view following a run live, Export VCD byte for byte what kasm51-sim
// --vcd writes for the same program, the 1280 x 720 and phone layouts, and
// axe-core.
//
//   node analyzer_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR
//
// Prints one line per check and "N passed, N failed[, N skipped]" at the
// end; exits 1 when a check failed.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { axeViolations, keepScreenshot, newPage, open } from './browser.mjs';
import { Skip, freshWork, newChecks } from './checks.mjs';

const [pageDir, simArg, chromium, work] = process.argv.slice(2);
const kasm51Sim = simArg ? resolve(simArg) : '';
freshWork(work, 'usage: node analyzer_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR');

const { checks, check, expect } = newChecks();

// P1.0 toggled 40 times every 3 cycles (CPL 1, DJNZ 2: a period of 6
// cycles, 6 us at 12 MHz) in three bursts, each followed by the byte 4Bh
// ('K') sent; then P2 written, and the machine halts.
const BLINK = [
  '\torg\t0',
  '\tmov\tscon, #40h',
  '\tmov\ttmod, #20h',
  '\tmov\tth1, #0fdh',
  '\tsetb\ttr1',
  '\tmov\tr7, #3',
  'again:\tmov\tr0, #40',
  'loop:\tcpl\tp1.0',
  '\tdjnz\tr0, loop',
  '\tmov\tsbuf, #4bh',
  '\tjnb\tti, $',
  '\tclr\tti',
  '\tdjnz\tr7, again',
  '\tmov\tp2, #0a5h',
  'here:\tsjmp\there',
  '\tend',
  '',
].join('\n');
// A loop without end, for the live view.
const FOREVER = '\torg\t0\nloop:\tcpl\tp1.0\n\tinc\tp2\n\tsjmp\tloop\n\tend\n';

async function painted(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

async function setSource(page, text, name) {
  await page.bringToFront();
  await page.evaluate((text, name) => {
    window.kasm51Test.shownForTest = window.kasm51Test.nextShown();
    window.kasm51Test.setSource(text, name);
  }, text, name);
  await page.evaluate(() => window.kasm51Test.shownForTest);
  await painted(page);
}

// The cursors' readout and the view's line below it.
const readout = (page) => page.evaluate(() => `${document.getElementById('an-readout').textContent}\n${document.getElementById('an-info').textContent}`);
// The page's analyzer (machine.js's), as a handle: `f(analyzer, arg)` run
// in the page.
const handles = new WeakMap();
async function handle(page) {
  if (!handles.has(page)) handles.set(page, await page.evaluateHandle(() => window.kasm51Test.machine.analyzer));
  return handles.get(page);
}
const analyzer = async (page, f, arg) => (await handle(page)).evaluate(f, arg);
// Waits until the analyzer's own state says `f` holds (its answer drawn).
const waitAnalyzer = async (page, f, what) => page.waitForFunction(f, {}, await handle(page))
  .catch(async () => { throw new Error(`${what}; the readout says "${await readout(page)}"`); });

// The page with the machine open, the program loaded and the Analyzer tab
// chosen by a click on it.
async function openAnalyzer(page, source, name) {
  await setSource(page, source, name);
  if (await page.$eval('#sim-fold', (b) => b.getAttribute('aria-expanded') !== 'true')) await page.click('#sim-fold');
  await page.click('#sim-reset');
  await page.waitForFunction(() => /loaded|reset/.test(document.getElementById('sim-status').textContent));
  await page.click('[role="tab"][data-pane="analyzer-pane"]');
  await page.waitForFunction(() => document.getElementById('analyzer-pane').getClientRects().length > 0);
}

// Record, then Run to the machine's halt.
async function recordAndRun(page) {
  await page.click('#an-record');
  await page.waitForFunction(() => document.getElementById('an-record').getAttribute('aria-pressed') === 'true');
  await page.click('#sim-run');
  await page.waitForFunction(() => !window.kasm51Test.machine.running && window.kasm51Test.machine.state.instructions > 0 &&
    /halt/i.test(document.getElementById('sim-status').textContent));
}

// The pixels of the trace colour in each signal row of the canvas.
const rowInk = (page) => page.evaluate(() => {
  const c = document.getElementById('an-canvas');
  const g = c.getContext('2d');
  const dpr = window.devicePixelRatio || 1;
  const { data, width } = g.getImageData(0, 0, c.width, c.height);
  const a = window.kasm51Test.machine.analyzer;
  const { ROW, AXIS, LABELS } = a.geometry;
  return a.signals().map((s, i) => {
    let ink = 0;
    for (let y = Math.round((AXIS + ROW * i) * dpr); y < Math.round((AXIS + ROW * (i + 1)) * dpr); ++y) {
      for (let x = Math.round(LABELS * dpr); x < width; ++x) {
        const k = 4 * (y * width + x);
        if (data[k + 3] > 0 && !(data[k] > 230 && data[k + 1] > 230 && data[k + 2] > 230)) ++ink;
      }
    }
    return [s.id, ink];
  });
});

// kasm51-sim --vcd on the same source.
function nativeVcd(source, args = []) {
  const dir = join(work, 'native');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'p.asm'), source);
  const r = spawnSync(kasm51Sim, ['p.asm', '--vcd', 'p.vcd', ...args], { cwd: dir });
  expect(r.status === 0 || r.status === 1, `kasm51-sim exit ${r.status}: ${r.stderr}`);
  return readFileSync(join(dir, 'p.vcd'));
}

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session, { width: 1600, height: 1000 });
  checks.mainPage = page;

  await check('a recorded run shows the traces of the pins and the bytes sent, decoded', async () => {
    await openAnalyzer(page, BLINK, 'blink');
    await recordAndRun(page);
    await waitAnalyzer(page, (a) => a.data && a.data.kept > 100 && a.cycles > 3000, 'no recording in view');
    await page.click('#an-fit');
    await waitAnalyzer(page, (a) => !a.follow && a.data && a.data.from === a.data.begins && a.data.rows.length > 0, 'Fit shows not the whole recording');
    const bytes = await page.$eval('#an-bytes', (e) => e.textContent);
    expect(bytes === "TXD 4B 'K', TXD 4B 'K', TXD 4B 'K'", `the bytes shown: "${bytes}"`);
    const ink = Object.fromEntries(await rowInk(page));
    for (const id of ['P1', 'P1.0', 'P1.1', 'P2', 'TXD', 'RXD']) expect(ink[id] > 0, `nothing drawn for ${id}: ${JSON.stringify(ink)}`);
    expect(ink['P1.0'] > ink['P1.1'], `P1.0 toggles, P1.1 stays: ${JSON.stringify(ink)}`);
    const text = await readout(page);
    expect(await page.$eval('#an-info', (e) => !e.hasAttribute('role') && !e.hasAttribute('aria-live')), 'the view\'s line is a live region');
    expect(/view: cycles \d+–\d+ \([\d.]+ µs–[\d.]+ µs\)/.test(text) && /changes kept/.test(text), `the readout: ${text}`);
  });

  await check('the cursors measure P1.0\'s period of 6 cycles by mouse: 6 µs, 166.667 kHz', async () => {
    // Zoomed in on the first burst with the wheel, then a click near an
    // edge and a Shift+click near the edge a period later (each snaps to
    // its edge).
    const first = await analyzer(page, (a) => a.data.rows.find((r) => r.changed & 0x100).cycle);
    while (await analyzer(page, (a) => a.span > 60)) {
      const at = await analyzer(page, (a, c) => {
        const box = a.canvas.getBoundingClientRect();
        return { x: box.left + a.x(c + 6), y: box.top + 40, span: a.span };
      }, first);
      await page.mouse.move(at.x, at.y);
      await page.mouse.wheel({ deltaY: -100 });
      await page.waitForFunction((s) => window.kasm51Test.machine.analyzer.span < s, {}, at.span);
    }
    await waitAnalyzer(page, (a) => a.data && a.data.to - a.data.from <= 61 && a.data.rows.length >= 8, 'the zoomed window is not drawn');
    const edge = await analyzer(page, (a, at) => {
      const e = a.data.rows.filter((r) => (r.changed & 0x100) && r.cycle >= at)[1].cycle;
      const box = document.getElementById('an-canvas').getBoundingClientRect();
      const { ROW, AXIS } = a.geometry;
      return { cycle: e, x1: box.left + a.x(e) + 2, x2: box.left + a.x(e + 6) - 2, y: box.top + AXIS + ROW * 1.5 };
    }, first);
    await page.mouse.click(edge.x1, edge.y);
    await page.keyboard.down('Shift');
    await page.mouse.click(edge.x2, edge.y);
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => /Δt/.test(document.getElementById('an-readout').textContent));
    const text = await readout(page);
    expect(text.includes(`A ${edge.cycle.toFixed(3)} µs (cycle ${edge.cycle})`), `cursor A: ${text}`);
    expect(text.includes('Δt 6.000 µs = 6 cycles, 166.667 kHz'), `the period measured: ${text}`);
  });

  await check('the keyboard zooms, scrolls, chooses a signal and moves the cursors from edge to edge', async () => {
    await page.focus('#an-canvas');
    await page.keyboard.press('Home');
    await waitAnalyzer(page, (a) => a.data && a.data.from === a.data.begins && !a.follow, 'Home shows not the whole recording');
    const whole = await analyzer(page, (a) => a.span);
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    await waitAnalyzer(page, (a) => a.data && Math.abs(a.data.to - a.data.from - Math.ceil(a.span)) <= 1, 'the zoom is not drawn');
    const zoomed = await analyzer(page, (a) => ({ span: a.span, from: a.from }));
    expect(Math.abs(zoomed.span - whole / 4) < 1, `+ twice: a span of ${zoomed.span}, of ${whole} before`);
    await page.keyboard.press('ArrowRight');
    const scrolled = await analyzer(page, (a) => a.from);
    expect(Math.abs(scrolled - zoomed.from - zoomed.span / 8) < 1, `ArrowRight: from ${zoomed.from} to ${scrolled}`);
    await page.keyboard.press('-');
    await page.keyboard.press('Home');
    // P1.0 is the second signal: the cursors from the first change of P1.0
    // after the middle to the second after it.
    await page.keyboard.press('Escape');
    expect(!/Δt|A [\d.]+ µs/.test(await readout(page)), `Escape left the cursors: ${await readout(page)}`);
    for (let i = 0; i < 8 && !/signal P1\.0$/m.test(await readout(page)); ++i) await page.keyboard.press('ArrowDown');
    expect(/signal P1\.0$/m.test(await readout(page)), `the arrow keys chose no P1.0: ${await readout(page)}`);
    await page.keyboard.press('a');
    const middle = await analyzer(page, (x) => x.cursors.a);
    expect(middle !== null, 'A placed no cursor');
    await page.keyboard.press(']');
    await page.waitForFunction((c) => window.kasm51Test.machine.analyzer.cursors.a !== c, {}, middle);
    await page.keyboard.press('b');
    for (const k of [']', ']']) {
      const before = await analyzer(page, (x) => x.cursors.b);
      await page.keyboard.press(k);
      await page.waitForFunction((c) => window.kasm51Test.machine.analyzer.cursors.b !== c, {}, before);
    }
    const text = await readout(page);
    expect(text.includes('Δt 6.000 µs = 6 cycles, 166.667 kHz'), `the period by keyboard: ${text}`);
    await page.keyboard.press('[');
    await page.waitForFunction(() => /Δt 3\.000 µs = 3 cycles/.test(document.getElementById('an-readout').textContent))
      .catch(async () => { throw new Error(`[ moved B back no half period: ${await readout(page)}`); });
  });

  await check('the mouse wheel zooms around the pointer and a drag scrolls', async () => {
    await page.focus('#an-canvas');
    await page.keyboard.press('Home');
    await waitAnalyzer(page, (a) => a.data && a.data.from === a.data.begins, 'Home shows not the whole recording');
    const box = await page.$eval('#an-canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + 30 }; });
    const before = await analyzer(page, (a) => ({ span: a.span, at: a.cycleAt(a.canvas.clientWidth / 2) }));
    await page.mouse.move(box.x, box.y);
    await page.mouse.wheel({ deltaY: -100 });
    await page.waitForFunction((s) => window.kasm51Test.machine.analyzer.span < s, {}, before.span);
    const after = await analyzer(page, (a) => ({ span: a.span, at: a.cycleAt(a.canvas.clientWidth / 2), from: a.from }));
    expect(Math.abs(after.span - before.span * 0.8) < 1 && Math.abs(after.at - before.at) < before.span / 100, `the wheel: ${JSON.stringify([before, after])}`);
    await page.mouse.down();
    await page.mouse.move(box.x - 100, box.y, { steps: 5 });
    await page.mouse.up();
    const dragged = await analyzer(page, (a) => a.from);
    expect(dragged > after.from, `a drag to the left shows later cycles: from ${after.from} to ${dragged}`);
  });

  await check('Export VCD downloads blink.vcd, byte for byte what kasm51-sim --vcd writes', async () => {
    if (!kasm51Sim || !existsSync(kasm51Sim)) throw new Skip('kasm51-sim is not built');
    const downloads = join(work, 'downloads');
    mkdirSync(downloads, { recursive: true });
    const cdp = await page.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#an-export');
    const file = join(downloads, 'blink.vcd');
    await page.waitForFunction(() => /exported blink\.vcd/.test(document.getElementById('an-readout').textContent));
    // The download lands once the browser has written it whole.
    for (;;) {
      if (existsSync(file) && !existsSync(`${file}.crdownload`)) break;
      await new Promise((r) => setImmediate(r));
    }
    const got = readFileSync(file);
    const want = nativeVcd(BLINK);
    expect(got.length > 1000 && got.equals(want), `blink.vcd (${got.length} bytes) differs from kasm51-sim --vcd (${want.length} bytes)`);
    // At the other crystal, from a reset, with a switch held low.
    await page.select('#sim-clock', '11059200');
    await page.click('.ports-pane .switch');  // P0.0? the first switch shown
    const held = await page.evaluate(() => [...window.kasm51Test.machine.drive]);
    await page.click('#sim-reset');
    await page.waitForFunction(() => /reset/.test(document.getElementById('sim-status').textContent));
    await page.click('#sim-run');
    await page.waitForFunction(() => !window.kasm51Test.machine.running && /halt/i.test(document.getElementById('sim-status').textContent));
    rmSync(file);
    await page.click('#an-export');
    for (;;) {
      if (existsSync(file) && !existsSync(`${file}.crdownload`)) break;
      await new Promise((r) => setImmediate(r));
    }
    const port = held.findIndex((v) => v !== 255);
    const bit = Math.log2(~held[port] & 255);
    const again = readFileSync(file);
    const want2 = nativeVcd(BLINK, ['--clock', '11.0592MHz', '--pin', `P${port}.${bit}=0`]);
    expect(again.equals(want2), `after a reset at 11.0592 MHz with P${port}.${bit} held low: ${again.length} bytes, kasm51-sim ${want2.length}`);
    await page.click('.ports-pane .switch');
    await page.select('#sim-clock', '12000000');
  });

  await check('while a run goes on the view follows the newest cycles, and Stop leaves it', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await openAnalyzer(p, FOREVER, 'forever');
    if ((await p.$eval('#an-record', (b) => b.getAttribute('aria-pressed'))) !== 'true') await p.click('#an-record');
    await p.click('#sim-run');
    const seen = [];
    for (let i = 0; i < 3; ++i) {
      const last = seen.length ? seen[seen.length - 1] : 0;
      await p.waitForFunction((n) => {
        const a = window.kasm51Test.machine.analyzer;
        return a.data && a.data.to > n + 1000 && a.data.rows.length > 0;
      }, {}, last);
      seen.push(await p.evaluate(() => window.kasm51Test.machine.analyzer.data.to));
    }
    expect(seen[0] < seen[1] && seen[1] < seen[2], `the view's end: ${seen}`);
    const found = [];
    for (const v of await axeViolations(p)) found.push(`running: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    await p.click('#sim-stop');
    await p.waitForFunction(() => !window.kasm51Test.machine.running);
    for (const v of await axeViolations(p)) found.push(`stopped: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    await p.click('.an-signals summary');
    for (const v of await axeViolations(p)) found.push(`signals open: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    await p.click('.an-signals summary');
    expect(found.length === 0, `axe-core: ${found.join('; ')}`);
    const shown = await p.evaluate(() => ({
      scroll: document.documentElement.scrollHeight - innerHeight,
      height: document.documentElement.scrollHeight,
      pane: document.getElementById('analyzer-pane').getBoundingClientRect().toJSON(),
      canvas: document.getElementById('an-canvas').getBoundingClientRect().width,
    }));
    expect(shown.height === 720 && shown.pane.bottom <= 720 && shown.canvas > 300, `at 1280 x 720: ${JSON.stringify(shown)}`);
    await keepScreenshot(p, join(work, 'analyzer-1280x720.png'), process.env.KASM51_ANALYZER_SCREENSHOT);
  });

  await check('on a phone the analyzer fits the window\'s width and its controls are in reach', async () => {
    const p = await newPage(session, { width: 390, height: 844 });
    await p.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await setSource(p, BLINK, 'blink');
    if (await p.$eval('#sim-fold', (b) => b.getAttribute('aria-expanded') !== 'true')) await p.tap('#sim-fold');
    await p.tap('#sim-reset');
    await p.waitForFunction(() => /loaded|reset/.test(document.getElementById('sim-status').textContent));
    await p.tap('[role="tab"][data-pane="analyzer-pane"]');
    await p.waitForFunction(() => document.getElementById('analyzer-pane').getClientRects().length > 0);
    await p.tap('#an-record');
    await p.tap('#sim-run');
    await p.waitForFunction(() => !window.kasm51Test.machine.running && window.kasm51Test.machine.state.instructions > 0);
    await p.evaluate(() => document.getElementById('analyzer-pane').scrollIntoView());
    await painted(p);
    const shown = await p.evaluate(() => {
      const small = [];
      for (const e of document.querySelectorAll('.an-bar button, .an-signals summary')) {
        const r = e.getBoundingClientRect();
        if (r.width < 24 || r.height < 24) small.push(`${e.id || e.textContent} ${r.width.toFixed(0)} x ${r.height.toFixed(0)}`);
      }
      return { sideways: document.documentElement.scrollWidth - innerWidth, canvas: document.getElementById('an-canvas').getBoundingClientRect().toJSON(), small };
    });
    expect(shown.sideways <= 0 && shown.canvas.right <= 390 && shown.canvas.width > 200, `on a phone: ${JSON.stringify(shown)}`);
    expect(shown.small.length === 0, `under 24 x 24 px: ${shown.small.join('; ')}`);
    await keepScreenshot(p, join(work, 'analyzer-390.png'));
  });

  if (page.problems.length) checks.expect(false, page.problems.join('; '));
} finally {
  await session.close();
}
checks.finish();
