// Step back and Run back in the page's machine, in Debian's Chromium,
// headless, used as a person uses them: a program that sends bytes
// (one a rub-out) stepped forwards and back with the mouse and with the
// keys, every register, RAM cell, SFR and the terminal read from the page
// as shown and compared with what was shown at that step going forwards;
// Run back to the breakpoints passed, newest first (one whose condition
// is 0 passed), then to the oldest state, where both buttons are disabled
// and say why; a Run at full speed, which keeps the history too; a value typed
// by hand taken back with the instruction before it; axe-core; the
// 1280 x 720 and 390 px layouts.
//
//   node stepback_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR
//
// (KASM51_SIM is not used: the page's own states going forwards are the
// reference.) Prints one line per check and "N passed, N failed" at the
// end; exits 1 when a check failed.

import { join } from 'node:path';
import { axeViolations, keepScreenshot, newPage, open } from './browser.mjs';
import { freshWork, newChecks } from './checks.mjs';

const [pageDir, , chromium, work] = process.argv.slice(2);
freshWork(work, 'usage: node stepback_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR');

const { checks, check, expect } = newChecks();

// Sends A, B, a rub-out, C, a new line and D through the serial port in
// mode 0 (a byte in 8 machine cycles), each also stored from 30h on.
const SENDER = [
  '\torg 0',
  '\tmov scon,#0',
  '\tmov r0,#30h',
  '\tmov dptr,#text',
  'next:\tclr a',
  '\tmovc a,@a+dptr',
  '\tjz done',
  '\tmov @r0,a',
  '\tinc r0',
  '\tinc dptr',
  '\tclr ti',
  '\tmov sbuf,a',
  'wait:\tjnb ti,wait',
  '\tsjmp next',
  'done:\tsjmp done',
  'text:\tdb 41h,42h,08h,43h,0Ah,44h,0',
  '\tend',
  '',
].join('\n');
const lineOf = (re) => SENDER.split('\n').findIndex((l) => re.test(l)) + 1;

async function painted(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

async function setSource(page, text) {
  await page.bringToFront();
  await page.evaluate((t) => {
    window.kasm51Test.shownForTest = window.kasm51Test.nextShown();
    window.kasm51Test.setSource(t, 'sender');
  }, text);
  await page.evaluate(() => window.kasm51Test.shownForTest);
  await painted(page);
}

const status = (page) => page.$eval('#sim-status', (e) => e.textContent);
async function waitStatus(page, re) {
  await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('sim-status').textContent), {}, re.source)
    .catch(async () => { throw new Error(`the status stays "${await status(page)}", not ${re}`); });
}

// The machine as the page shows it: each register, flag, count, RAM cell
// and SFR, the pins and the terminal, as text.
const view = (page) => page.evaluate(() => {
  const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
  return JSON.stringify({
    regs: texts('.regs-pane .reg'),
    flags: [...document.querySelectorAll('.regs-pane .flag')].map((f) => f.classList.contains('on')),
    ram: texts('.ram-cell'),
    sfr: texts('.sfr'),
    ports: texts('.ports-pane .sim-body'),
    terminal: document.querySelector('.terminal').textContent,
  });
});
const terminal = (page) => page.$eval('.terminal', (e) => e.textContent);
const shownCount = (page) => page.evaluate(() => window.kasm51Test.machine.state.instructions);

// The first field where two views differ, for the message.
function difference(got, want) {
  const g = JSON.parse(got);
  const w = JSON.parse(want);
  for (const k of Object.keys(w)) {
    if (JSON.stringify(g[k]) === JSON.stringify(w[k])) continue;
    if (!Array.isArray(w[k])) return `${k}: ${JSON.stringify(g[k])}, was ${JSON.stringify(w[k])}`;
    const i = w[k].findIndex((v, n) => JSON.stringify(v) !== JSON.stringify(g[k][n]));
    return `${k}[${i}]: ${JSON.stringify(g[k][i])}, was ${JSON.stringify(w[k][i])}`;
  }
  return '';
}

// One press of a control (a click on its button, a tap, or its key), then
// the wait until the page shows the machine at the instruction count
// looked for and the status for it.
async function press(page, how, which, count, statusRe) {
  if (how === 'mouse') await page.click(which.button);
  else if (how === 'tap') await page.tap(which.button);
  else {
    if (which.shift) await page.keyboard.down('Shift');
    await page.keyboard.press(which.key);
    if (which.shift) await page.keyboard.up('Shift');
  }
  await page.waitForFunction((n, src) => window.kasm51Test.machine.state.instructions === n &&
    new RegExp(src).test(document.getElementById('sim-status').textContent), {}, count, statusRe.source)
    .catch(async () => { throw new Error(`after ${which.button}: ${await shownCount(page)} instructions, the status "${await status(page)}"`); });
  await painted(page);
}
const STEP = { button: '#sim-step', key: 'F11', shift: false };
const BACK = { button: '#sim-back', key: 'F11', shift: true };

async function freshMachine(page) {
  await setSource(page, SENDER);
  await page.select('#sim-speed', 'fast');
  if (await page.$eval('#sim-fold', (b) => b.getAttribute('aria-expanded') !== 'true')) await page.click('#sim-fold');
  await page.click('#sim-reset');
  await waitStatus(page, /loaded|reset/);
  await page.waitForFunction(() => window.kasm51Test.machine.state && window.kasm51Test.machine.state.instructions === 0);
  await painted(page);
}

// Where a click on a line's number (from 1) sets or clears its breakpoint.
const gutterOf = (page, line) => page.evaluate((n) => {
  const v = window.kasm51Test.editor;
  v.dispatch({ selection: { anchor: v.state.doc.line(n).from }, scrollIntoView: true });
  return new Promise((resolve) => requestAnimationFrame(() => {
    const c = v.coordsAtPos(v.state.doc.line(n).from);
    const g = document.querySelector('#editor .cm-lineNumbers').getBoundingClientRect();
    resolve({ x: g.left + g.width / 2, y: (c.top + c.bottom) / 2 });
  }));
}, line);

const buttons = (page) => page.evaluate(() => Object.fromEntries(['#sim-back', '#sim-run-back'].map((s) => {
  const b = document.querySelector(s);
  return [s, { disabled: b.disabled, title: b.title }];
})));

// N steps forwards and N back by `how`, each view back as it was.
async function forwardAndBack(page, how, n) {
  const views = [await view(page)];
  const sent = [await terminal(page)];
  for (let i = 1; i <= n; ++i) {
    await press(page, how, STEP, i, /about to run|halted/);
    views.push(await view(page));
    sent.push(await terminal(page));
  }
  for (let i = n - 1; i >= 0; --i) {
    await press(page, how, BACK, i, /stepped back to .*: cycle \d+/);
    const now = await view(page);
    const d = difference(now, views[i]);
    expect(d === '', `${how}, back to ${i} instructions: ${d}`);
  }
  return sent;
}

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session, { width: 1600, height: 1000 });
  checks.mainPage = page;

  await check('before anything ran, Step back and Run back are disabled and say why', async () => {
    await freshMachine(page);
    const b = await buttons(page);
    for (const [name, { disabled, title }] of Object.entries(b)) {
      expect(disabled, `${name} is enabled at reset`);
      expect(/nothing to take back/.test(title), `${name}'s title: ${title}`);
    }
  });

  await check('the mouse: the whole program stepped forwards, then back to reset, every register, RAM cell, SFR and the terminal as they were', async () => {
    await freshMachine(page);
    const sent = await forwardAndBack(page, 'mouse', 91);
    // The rub-out took the B from the view; stepping back over it gave it back.
    expect(sent.includes('AB') && sent.includes('AC\nD') && sent[91] === 'AC\nD', `the terminal went ${JSON.stringify([...new Set(sent)])}`);
    expect((await terminal(page)) === '', `the terminal at reset: ${JSON.stringify(await terminal(page))}`);
    const b = await buttons(page);
    expect(b['#sim-back'].disabled && b['#sim-run-back'].disabled, 'a button is enabled at the oldest state');
    expect(/oldest state kept/.test(b['#sim-back'].title) && /oldest state kept/.test(b['#sim-run-back'].title), `titles: ${JSON.stringify(b)}`);
    // Forwards again, the bytes come again.
    for (let i = 1; i <= 91; ++i) await press(page, 'mouse', STEP, i, /about to run|halted/);
    expect((await terminal(page)) === 'AC\nD', `the terminal sent again: ${JSON.stringify(await terminal(page))}`);
  });

  await check('the keys: F11 steps, Shift+F11 steps back, the same views back', async () => {
    await freshMachine(page);
    await page.click('#editor .cm-content');
    await forwardAndBack(page, 'keys', 30);
  });

  await check('Run back stops at the breakpoints passed, newest first (the mouse and Shift+F10), then at the oldest state', async () => {
    await freshMachine(page);
    await page.select('#sim-speed', 'real');
    const gutterAt = await gutterOf(page, lineOf(/^\tmov sbuf,a/));
    await page.mouse.click(gutterAt.x, gutterAt.y);
    // Three passages of the breakpoint, run at the crystal's pace.
    const stops = [];
    for (let i = 0; i < 3; ++i) {
      const before = await shownCount(page);
      await page.click('#sim-run');
      await page.waitForFunction((n) => !window.kasm51Test.machine.running && window.kasm51Test.machine.state.instructions > n &&
        /at a breakpoint/.test(document.getElementById('sim-status').textContent), {}, before);
      await painted(page);
      stops.push(await view(page));
    }
    // A few steps past the last one.
    const last = await shownCount(page);
    for (let i = 1; i <= 4; ++i) await press(page, 'mouse', STEP, last + i, /about to run/);
    await page.click('#sim-run-back');
    await waitStatus(page, /ran back to a breakpoint: .*line \d+, cycle \d+/);
    await painted(page);
    expect(difference(await view(page), stops[2]) === '', `back at the third stop: ${difference(await view(page), stops[2])}`);
    await page.click('#sim-run-back');
    await page.waitForFunction((v) => document.getElementById('sim-status').textContent !== v, {}, await status(page));
    await waitStatus(page, /ran back to a breakpoint/);
    await painted(page);
    expect(difference(await view(page), stops[1]) === '', `back at the second stop: ${difference(await view(page), stops[1])}`);
    await page.click('#editor .cm-content');
    const was = await status(page);
    await page.keyboard.down('Shift');
    await page.keyboard.press('F10');
    await page.keyboard.up('Shift');
    await page.waitForFunction((v) => document.getElementById('sim-status').textContent !== v && /ran back/.test(document.getElementById('sim-status').textContent), {}, was);
    await painted(page);
    expect(difference(await view(page), stops[0]) === '', `back at the first stop: ${difference(await view(page), stops[0])}`);
    await page.click('#sim-run-back');
    await waitStatus(page, /ran back to the oldest state kept/);
    await page.waitForFunction(() => document.querySelector('#sim-run-back').disabled && document.querySelector('#sim-back').disabled);
    expect((await shownCount(page)) === 0 && (await terminal(page)) === '', 'not back at reset');
    await page.mouse.click(gutterAt.x, gutterAt.y);
  });

  await check('Run back passes a breakpoint whose condition is 0, as a run forwards does', async () => {
    await freshMachine(page);
    await page.select('#sim-speed', 'real');
    const gutterAt = await gutterOf(page, lineOf(/^\tmov sbuf,a/));
    await page.mouse.click(gutterAt.x, gutterAt.y);
    await page.waitForSelector('.bp-condition');
    await page.click('.bp-condition');
    await page.keyboard.type('a == 42h');
    await page.keyboard.press('Enter');
    // Forwards: the one passage where B is sent, then on to the halt.
    await page.click('#sim-run');
    await waitStatus(page, /at a breakpoint/);
    await painted(page);
    const atB = await view(page);
    await page.click('#sim-run');
    await waitStatus(page, /halted/);
    expect((await terminal(page)) === 'AC\nD', `the terminal: ${JSON.stringify(await terminal(page))}`);
    await page.click('#sim-run-back');
    await waitStatus(page, /ran back to a breakpoint/);
    await painted(page);
    expect(difference(await view(page), atB) === '', `back at B: ${difference(await view(page), atB)}`);
    expect((await terminal(page)) === 'A', `the terminal back at B: ${JSON.stringify(await terminal(page))}`);
    await page.mouse.click(gutterAt.x, gutterAt.y);
  });

  await check('a Run at full speed keeps the history too: Step back takes back its last instruction', async () => {
    await freshMachine(page);
    await press(page, 'mouse', STEP, 1, /about to run/);
    await page.click('#sim-run');
    await page.waitForFunction(() => !window.kasm51Test.machine.running && /halted/.test(document.getElementById('sim-status').textContent));
    const halted = await view(page);
    const n = await shownCount(page);
    await page.waitForFunction(() => !document.querySelector('#sim-back').disabled);
    await press(page, 'mouse', BACK, n - 1, /stepped back to/);
    await press(page, 'mouse', STEP, n, /halted|about to run/);
    expect(difference(await view(page), halted) === '', `stepped on again: ${difference(await view(page), halted)}`);
  });

  await check('a value typed by hand is taken back with the instruction before it', async () => {
    await freshMachine(page);
    await press(page, 'mouse', STEP, 1, /about to run/);
    const one = await view(page);
    await press(page, 'mouse', STEP, 2, /about to run/);
    // A typed into its field.
    await page.click('.regs-pane .reg:nth-child(2) .reg-value');
    await page.keyboard.type('5Ah');
    await page.keyboard.press('Enter');
    await waitStatus(page, /A set to 90/);
    await page.click('#sim-back');
    await waitStatus(page, /stepped back to/);
    await painted(page);
    expect(difference(await view(page), one) === '', `back: ${difference(await view(page), one)}`);
  });

  await check('axe-core finds no violation with the buttons enabled and disabled', async () => {
    const found = [];
    await freshMachine(page);
    for (const v of await axeViolations(page)) found.push(`disabled: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    await press(page, 'mouse', STEP, 1, /about to run/);
    for (const v of await axeViolations(page)) found.push(`enabled: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    expect(found.length === 0, found.join('; '));
  });

  await check('at 1280 x 720 with the machine open the page does not scroll and Step back is in view beside Step', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await freshMachine(p);
    await press(p, 'mouse', STEP, 1, /about to run/);
    await press(p, 'mouse', BACK, 0, /stepped back/);
    const shown = await p.evaluate(() => {
      const r = (s) => document.querySelector(s).getBoundingClientRect();
      const inView = (b) => b.top >= 0 && b.bottom <= innerHeight && b.left >= 0 && b.right <= innerWidth;
      return { scroll: document.documentElement.scrollHeight - innerHeight, height: innerHeight, back: inView(r('#sim-back')), runBack: inView(r('#sim-run-back')), step: r('#sim-step').top, backAt: r('#sim-back').top };
    });
    expect(shown.height === 720 && shown.scroll <= 0, `the page scrolls ${shown.scroll} px`);
    expect(shown.back && shown.runBack, 'a back button is out of view');
    expect(Math.abs(shown.step - shown.backAt) < 2, 'Step back is not on Step\'s row');
    await keepScreenshot(p, join(work, 'stepback-1280x720.png'));
  });

  await check('on a phone Step back is in reach by a tap, the page not scrolling sideways', async () => {
    const p = await newPage(session, { width: 390, height: 844 });
    await p.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await freshMachine(p);
    const before = await view(p);
    await press(p, 'tap', STEP, 1, /about to run/);
    await p.$eval('#sim-back', (b) => b.scrollIntoView({ inline: 'nearest', block: 'nearest' }));
    await press(p, 'tap', BACK, 0, /stepped back/);
    expect(difference(await view(p), before) === '', `back: ${difference(await view(p), before)}`);
    const sideways = await p.evaluate(() => document.documentElement.scrollWidth - innerWidth);
    expect(sideways <= 0, `the page scrolls sideways by ${sideways} px`);
    const small = await p.$$eval('#sim-back, #sim-run-back', (bs) => bs.map((b) => b.getBoundingClientRect()).filter((r) => r.width < 24 || r.height < 24).length);
    expect(small === 0, 'a back button is under 24 x 24 px');
    await keepScreenshot(p, join(work, 'stepback-390.png'));
  });

  await check('the page reported no error', async () => {
    expect(page.problems.length === 0, page.problems.join('; '));
  });
} finally {
  await session.close();
}
checks.finish();
