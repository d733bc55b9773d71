// The program running in the page, in Debian's Chromium, headless:
// window.kasm51.simulate against kasm51-sim --dump on every example, each
// example run in the page to the promise of its tests/sim/NAME.expect (RAM,
// SFRs, serial text), the demo's greeting and echo in the serial terminal,
// stepping, breakpoints, Stop, an edit during a run, the chip and the speed.
//
//   node sim_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR
//
// Writes WORK_DIR/simulator.png (the demo stopped at a breakpoint at
// 1280 x 720; copied to $KASM51_SIM_SCREENSHOT when that is set),
// running-1280x720.png and running-390.png (the demo stepped, in a
// laptop's window and on a phone; the phone's copied to
// $KASM51_PHONE_SCREENSHOT). Prints one line per check and
// "N passed, N failed" at the end; exits 1 when a check failed.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { axeViolations, keepScreenshot, newPage, open, root } from './browser.mjs';
import { freshWork, newChecks } from './checks.mjs';

const [pageDir, simArg, chromium, work] = process.argv.slice(2);
const kasm51Sim = simArg ? resolve(simArg) : '';
freshWork(work, 'usage: node sim_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR');

const { checks, check, expect } = newChecks();
const hex = (v, n = 2) => v.toString(16).toUpperCase().padStart(n, '0');

// ---- kasm51-sim, the reference ----------------------------------------------

let runs = 0;
// kasm51-sim on a source with these options; its --dump parsed, and the
// serial output. Its serial input waits for RI, as the page's does.
function native(source, args = [], serialIn = null) {
  const dir = join(work, `native-${++runs}`);
  mkdirSync(dir);
  writeFileSync(join(dir, 'p.asm'), source);
  const extra = [];
  if (serialIn !== null) {
    writeFileSync(join(dir, 'in'), serialIn);
    extra.push('--serial-in', 'in', '--serial-wait');
  }
  const r = spawnSync(kasm51Sim, ['p.asm', ...args, ...extra, '--dump', '--serial-out', 'out'], { cwd: dir, maxBuffer: 1 << 26 });
  expect(r.status === 0 || r.status === 2, `kasm51-sim exit ${r.status}: ${r.stderr}`);
  return { dump: parseDump(r.stdout.toString()), serial: readFileSync(join(dir, 'out')), status: r.status };
}

// The text of --dump as values.
function parseDump(text) {
  const d = { r: [], iram: [], sfr: {}, pins: {} };
  let section = '';
  for (const line of text.split('\n')) {
    if (line.startsWith('stop: ')) d.stop = line.slice(6);
    else if (line === 'iram:' || line === 'sfr:') section = line.slice(0, -1);
    else if (line.startsWith('pins: ')) {
      section = '';
      for (const [, n, v] of line.matchAll(/(P[0-3])=([0-9A-F]+)h/g)) d.pins[n] = parseInt(v, 16);
    } else if (line.startsWith('serial: ')) d.serial = Number(line.split(' ')[1]);
    else if (section === 'iram' && /^[0-9A-F]{2}:/.test(line)) d.iram.push(...line.slice(4).split(' ').map((b) => parseInt(b, 16)));
    else if (section === 'sfr') for (const [, n, v] of line.matchAll(/(\w+)=([0-9A-F]+)h/g)) d.sfr[n] = parseInt(v, 16);
    else {
      for (const [, n, v] of line.matchAll(/(\w+)=([0-9A-F.]+)(h|us|Hz)?/g)) {
        const value = line.includes(`${n}=${v}h`) ? parseInt(v, 16) : Number(v);
        if (/^r[0-7]$/.test(n)) d.r[Number(n[1])] = value;
        else d[n] = value;
      }
    }
  }
  return d;
}

// ---- the page ----------------------------------------------------------------

async function simulate(page, source, options = {}) {
  return page.evaluate(async (source, options) => {
    const r = await window.kasm51.simulate(source, options);
    const plain = (v) => (v instanceof Uint8Array ? { bytes: [...v] } : v);
    return Object.fromEntries(Object.entries(r).map(([k, v]) => [k, plain(v)]));
  }, source, options);
}

// A simulate answer against a --dump: every field it has.
function sameState(got, want, what) {
  const d = want.dump;
  const fields = [['stop', got.stop, d.stop], ['pc', got.pc, d.pc], ['a', got.a, d.a], ['b', got.b, d.b], ['psw', got.psw, d.psw],
    ['sp', got.sp, d.sp], ['dptr', got.dptr, d.dptr], ['cycles', got.cycles, d.cycles]];
  for (const [n, g, w] of fields) expect(g === w, `${what}: ${n} ${g}, kasm51-sim ${w}`);
  expect(JSON.stringify(got.r.bytes) === JSON.stringify(d.r), `${what}: r ${got.r.bytes}, kasm51-sim ${d.r}`);
  expect(got.iram.bytes.length === d.iram.length, `${what}: ${got.iram.bytes.length} bytes of iram, kasm51-sim ${d.iram.length}`);
  const at = got.iram.bytes.findIndex((b, i) => b !== d.iram[i]);
  expect(at < 0, `${what}: iram ${hex(at)}h ${got.iram.bytes[at]}, kasm51-sim ${d.iram[at]}`);
  expect(JSON.stringify(Object.keys(got.sfr)) === JSON.stringify(Object.keys(d.sfr)), `${what}: SFR names ${Object.keys(got.sfr)}`);
  for (const [n, v] of Object.entries(d.sfr)) expect(got.sfr[n] === v, `${what}: ${n} ${got.sfr[n]}, kasm51-sim ${v}`);
  for (const [n, v] of Object.entries(d.pins)) expect(got.pins[n] === v, `${what}: pins ${n} ${got.pins[n]}, kasm51-sim ${v}`);
  expect(Buffer.from(got.serialOut.bytes).equals(want.serial), `${what}: serial ${JSON.stringify(Buffer.from(got.serialOut.bytes).toString('latin1'))}, kasm51-sim ${JSON.stringify(want.serial.toString('latin1'))}`);
  expect(got.xram.bytes.length === 65536, `${what}: xram of ${got.xram.bytes.length} bytes`);
}

// Puts `text` in the editor; resolves once its outputs are in view and the
// frame after them is painted.
async function setSource(page, text, name = undefined) {
  await page.bringToFront();  // a tab behind another runs no frames
  await page.evaluate((text, name) => {
    window.kasm51Test.shownForTest = window.kasm51Test.nextShown();
    window.kasm51Test.setSource(text, name);
  }, text, name);
  await page.evaluate(() => window.kasm51Test.shownForTest);
  await painted(page);
}

// The next frame painted.
async function painted(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

const status = (page) => page.$eval('#sim-status', (e) => e.textContent);
async function waitStatus(page, re) {
  await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('sim-status').textContent), {}, re.source)
    .catch(async () => { throw new Error(`the status stays "${await status(page)}", not ${re}`); });
}

// A click on a line's number (from 1): a breakpoint set or cleared.
async function clickGutter(page, line) {
  const at = await page.evaluate((n) => {
    const v = window.kasm51Test.editor;
    v.dispatch({ effects: [], selection: { anchor: v.state.doc.line(n).from }, scrollIntoView: true });
    return new Promise((resolve) => requestAnimationFrame(() => {
      const c = v.coordsAtPos(v.state.doc.line(n).from);
      const g = document.querySelector('#editor .cm-lineNumbers').getBoundingClientRect();
      resolve({ x: g.left + g.width / 2, y: (c.top + c.bottom) / 2 });
    }));
  }, line);
  await page.mouse.click(at.x, at.y);

}

const lineOf = (text, re) => text.split('\n').findIndex((l) => re.test(l)) + 1;
const ramCells = (page) => page.$$eval('.ram-cell', (cells) => cells.map((c) => c.textContent));
const sfrShown = (page) => page.$$eval('.sfr', (rows) => Object.fromEntries(rows.map((r) => [r.querySelector('.sfr-name').textContent, r.querySelector('.sfr-value').textContent])));
const terminal = (page) => page.$eval('.terminal', (e) => e.textContent);

// tests/sim/NAME.expect: iram|sfr ADDRESS BYTE..., serial TEXT.
function promises(name) {
  const file = join(root, 'tests', 'sim', `${name}.expect`);
  if (!existsSync(file)) return null;
  const out = [];
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const t = line.trim();
    if (!t || t.startsWith('#')) continue;
    const [kind, ...rest] = t.split(/\s+/);
    if (kind === 'serial') out.push({ kind, text: t.slice(7) });
    else out.push({ kind, address: parseInt(rest[0], 16), bytes: rest.slice(1).map((b) => parseInt(b, 16)) });
  }
  return out;
}
// The SFRs of the 8051 by address, as --dump names them.
const SFR_NAMES = { 0x80: 'P0', 0x81: 'SP', 0x82: 'DPL', 0x83: 'DPH', 0x87: 'PCON', 0x88: 'TCON', 0x89: 'TMOD', 0x8a: 'TL0',
  0x8b: 'TL1', 0x8c: 'TH0', 0x8d: 'TH1', 0x90: 'P1', 0x98: 'SCON', 0x99: 'SBUF', 0xa0: 'P2', 0xa8: 'IE', 0xb0: 'P3', 0xb8: 'IP',
  0xd0: 'PSW', 0xe0: 'ACC', 0xf0: 'B' };

const examples = readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.asm')).sort();
const haveSim = kasm51Sim && existsSync(kasm51Sim);
if (!haveSim) checks.skip('the states of kasm51-sim --dump: kasm51-sim is not built');

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session, { width: 1600, height: 1000 });

  // ---- window.kasm51.simulate --------------------------------------------------
  await check('window.kasm51.simulate gives exactly its fields', async () => {
    const r = await page.evaluate(async () => {
      const s = await window.kasm51.simulate('\torg 0\n\tmov a,#5\nhere:\tsjmp here\n\tend\n');
      return { keys: Object.keys(s).sort(), kinds: Object.fromEntries(Object.entries(s).map(([k, v]) => [k, v instanceof Uint8Array ? `bytes ${v.length}` : typeof v])), a: s.a, stop: s.stop };
    });
    expect(JSON.stringify(r.keys) === JSON.stringify(['a', 'b', 'cycles', 'dptr', 'iram', 'pc', 'pins', 'psw', 'r', 'serialOut', 'sfr', 'sp', 'stop', 'xram']), `keys ${r.keys}`);
    expect(r.kinds.iram === 'bytes 128' && r.kinds.xram === 'bytes 65536' && r.kinds.serialOut.startsWith('bytes') && r.kinds.r === 'bytes 8', `kinds ${JSON.stringify(r.kinds)}`);
    expect(r.kinds.sfr === 'object' && r.kinds.pins === 'object', `kinds ${JSON.stringify(r.kinds)}`);
    expect(r.a === 5 && /^halted at 0002h$/.test(r.stop), `a ${r.a}, stop ${r.stop}`);
  });
  await check('window.kasm51.simulate refuses a program with errors and unknown options', async () => {
    const r = await page.evaluate(async () => {
      const out = [];
      for (const [src, opts] of [['\tfoo\n\tend\n', {}], ['\tnop\n\tend\n', { step: 5 }], ['\tnop\n\tend\n', { until: 'nowhere' }]]) {
        try {
          await window.kasm51.simulate(src, opts);
          out.push('resolved');
        } catch (e) {
          out.push(e.message);
        }
      }
      return out;
    });
    expect(/bad operation|error/i.test(r[0]), `errors: ${r[0]}`);
    expect(/unknown option step/.test(r[1]), `option: ${r[1]}`);
    expect(/until/.test(r[2]), `until: ${r[2]}`);
  });

  for (const f of examples) {
    const name = f.replace(/\.asm$/, '');
    const source = readFileSync(join(root, 'examples', f), 'utf8');
    const promised = promises(name);
    if (promised) {
      await check(`example ${f}: simulate until done keeps its promise${haveSim ? ' and is the state of kasm51-sim --dump' : ''}`, async () => {
        const got = await simulate(page, source, { until: 'done' });
        for (const p of promised) {
          if (p.kind === 'serial') {
            expect(Buffer.from(got.serialOut.bytes).toString('latin1') === p.text, `serial ${JSON.stringify(Buffer.from(got.serialOut.bytes).toString('latin1'))}, promised ${p.text}`);
            continue;
          }
          p.bytes.forEach((b, i) => {
            const v = p.kind === 'iram' ? got.iram.bytes[p.address + i] : got.sfr[SFR_NAMES[p.address + i]];
            expect(v === b, `${p.kind} ${hex(p.address + i)}h holds ${v}, promised ${b}`);
          });
        }
        if (haveSim) sameState(got, native(source, ['--until', 'done']), f);
      });
    }
    if (haveSim) {
      await check(`example ${f}: simulate with no stop given is the state of kasm51-sim --dump`, async () => {
        sameState(await simulate(page, source), native(source), f);
      });
    }
  }
  if (haveSim) {
    await check('demo.asm with serial input, pins and a cycle budget: the state of kasm51-sim --dump', async () => {
      const source = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
      const got = await simulate(page, source, { cycles: 3000000, serialIn: 'Hello, 8051!\r', pins: { 'P3.2': 0, P0: 0x0f } });
      const want = native(source, ['--cycles', '3000000', '--pin', 'P3.2=0', '--port', 'P0=0Fh'], 'Hello, 8051!\r');
      sameState(got, want, 'demo.asm');
      expect(Buffer.from(got.serialOut.bytes).toString('latin1') === 'kasm51\r\nHELLO, 8051!\r\n', `serial ${JSON.stringify(Buffer.from(got.serialOut.bytes).toString('latin1'))}`);
    });
    await check('steps, breakpoints and the 8052: the state of kasm51-sim --dump', async () => {
      const source = readFileSync(join(root, 'examples', 'sort.asm'), 'utf8');
      sameState(await simulate(page, source, { steps: 777 }), native(source, ['--steps', '777']), 'sort.asm --steps 777');
      sameState(await simulate(page, source, { breakpoints: ['done', 0x30] }), native(source, ['--break', 'done', '--break', '30h']), 'sort.asm --break');
      sameState(await simulate(page, source, { until: 0 }), native(source, ['--until', '0']), 'sort.asm --until 0');
      const timer = readFileSync(join(root, 'examples', 'timer.asm'), 'utf8');
      sameState(await simulate(page, timer, { until: 'done', chip: '8052' }), native(timer, ['--until', 'done', '--chip', '8052']), 'timer.asm on the 8052');
    });
  }

  await check('full speed: ten million instructions in a few seconds', async () => {
    const loop = '\torg 0\nloop:\tinc a\n\tmov r0,a\n\tdjnz r1,loop\n\tsjmp loop\n\tend\n';
    const r = await page.evaluate(async (loop) => {
      const t0 = performance.now();
      await window.kasm51.simulate(loop, { steps: 10000000 });
      return performance.now() - t0;
    }, loop);
    console.log(`     10,000,000 instructions in ${r.toFixed(0)} ms: ${(10000 / r).toFixed(1)} million a second`);
    expect(r < 4000, `took ${r.toFixed(0)} ms`);
  });

  // ---- the page, as a student uses it -------------------------------------------
  for (const f of examples) {
    const name = f.replace(/\.asm$/, '');
    const promised = promises(name);
    if (!promised) continue;
    await check(`example ${f} run in the page to a breakpoint at done: the RAM, SFRs and terminal show its promise`, async () => {
      const source = readFileSync(join(root, 'examples', f), 'utf8');
      await setSource(page, source);
      await page.click('#sim-reset');
      await waitStatus(page, /loaded|reset/);
      const line = lineOf(source, /^done:/i);
      await clickGutter(page, line);
      await page.click('#sim-run');
      await waitStatus(page, /at a breakpoint/);
      const s = await status(page);
      expect(s.includes(`line ${line}`), `status "${s}" names no line ${line}`);
      const cells = await ramCells(page);
      const sfrs = await sfrShown(page);
      for (const p of promised) {
        if (p.kind === 'serial') {
          expect((await terminal(page)) === p.text, `terminal "${await terminal(page)}", promised ${p.text}`);
          continue;
        }
        p.bytes.forEach((b, i) => {
          const shown = p.kind === 'iram' ? cells[p.address + i] : sfrs[SFR_NAMES[p.address + i]];
          expect(shown === (p.kind === 'iram' ? hex(b) : `${hex(b)}h`), `${p.kind} ${hex(p.address + i)}h shows ${shown}, promised ${hex(b)}`);
        });
      }
      // The instruction about to run is lit in the source and the listing.
      const lit = await page.evaluate(() => {
        const v = window.kasm51Test.editor;
        const e = document.querySelector('#editor .cm-current');
        const l = document.querySelector('#listing .cm-current');
        return { line: e ? v.state.doc.lineAt(v.posAtDOM(e)).number : -1, listing: l ? l.textContent : '' };
      });
      expect(lit.line === line, `source line ${lit.line} lit, want ${line}`);
      expect(/^[0-9A-F]{4}  80FE\s+done:/i.test(lit.listing), `listing line lit: ${lit.listing}`);
      await clickGutter(page, line);  // the breakpoint off again
    });
  }

  await check('demo.asm in the page: greets, echoes typing upper-cased, the page answers while it runs, Stop stops it', async () => {
    const source = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(page, source);
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    await page.click('#sim-run');
    await page.waitForFunction(() => document.querySelector('.terminal').textContent === 'kasm51\n');
    await page.click('.terminal');
    await page.keyboard.type('abc, xyz!');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.terminal').textContent === 'kasm51\nABC, XYZ!\n')
      .catch(async () => { throw new Error(`terminal: ${JSON.stringify(await terminal(page))}`); });
    // While it runs at full speed the page goes on painting, and Stop stops
    // it. (How long the page may stall and Stop may take is measured by
    // bench/page_responsive.sh.)
    await painted(page);
    await page.click('#sim-stop');
    await page.waitForFunction(() => document.getElementById('sim-stop').disabled);
    expect(/stopped at/.test(await status(page)), `status: ${await status(page)}`);
  });

  await check('Step, Step over a call and Run to cursor', async () => {
    const source = readFileSync(join(root, 'examples', 'mul16.asm'), 'utf8');
    await setSource(page, source);
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    const pc = () => page.$eval('.regs-pane .reg-value', (e) => e.textContent);
    await page.waitForFunction(() => document.querySelector('.regs-pane .reg-value').textContent === '0000h')
      .catch(async () => { throw new Error(`PC after reset ${await pc()}`); });
    await page.click('#sim-step');
    await waitStatus(page, /about to run/);
    const after = await pc();
    expect(after !== '0000h', 'Step did not move the PC');
    // Step until the PC is on a call, then over it.
    let s = '';
    let wrote = 0;
    for (let i = 0; i < 40; ++i) {
      const line = await page.evaluate(() => {
        const v = window.kasm51Test.editor;
        const e = document.querySelector('#editor .cm-current');
        return e ? v.state.doc.lineAt(v.posAtDOM(e)).text : '';
      });
      if (/\b[al]call\b/i.test(line)) {
        s = line;
        break;
      }
      const ran = await page.evaluate(() => window.kasm51Test.machine.state.instructions);
      const was = await page.evaluate(() => [...window.kasm51Test.machine.state.iram]);
      await page.click('#sim-step');
      await page.waitForFunction((n) => window.kasm51Test.machine.state.instructions > n, {}, ran);
      // The RAM cells the step changed flash, and only those.
      const now = await page.evaluate(() => [...window.kasm51Test.machine.state.iram]);
      const changed = now.map((b, a) => (b !== was[a] ? a : -1)).filter((a) => a >= 0 && a < 128);
      const flashed = await page.$$eval('.ram-cell', (cells) => cells.map((c, a) => (c.classList.contains('changed') ? a : -1)).filter((a) => a >= 0 && a < 128));
      expect(JSON.stringify(flashed) === JSON.stringify(changed), `flashed ${flashed}, the step changed ${changed}`);
      wrote += changed.length;
    }
    expect(wrote > 0, 'no step wrote internal RAM');
    expect(s, 'no call reached by stepping');
    const before = await page.evaluate(() => window.kasm51Test.machine.state);
    await page.click('#sim-over');
    await page.waitForFunction((pc) => window.kasm51Test.machine.state.pc !== pc && !window.kasm51Test.machine.running, {}, before.pc);
    const over = await page.evaluate(() => window.kasm51Test.machine.state);
    const length = /lcall/i.test(s) ? 3 : 2;
    expect(over.pc === before.pc + length && over.sp === before.sp, `Step over ${s.trim()}: PC ${over.pc.toString(16)}, SP ${over.sp}, from ${before.pc.toString(16)}`);
    // Run to cursor: the cursor on "done".
    const done = lineOf(source, /^done:/i);
    await page.evaluate((n) => {
      const v = window.kasm51Test.editor;
      v.dispatch({ selection: { anchor: v.state.doc.line(n).from } });
    }, done);
    await page.click('#sim-cursor');
    await waitStatus(page, /at the cursor/);
    expect((await status(page)).includes(`line ${done}`), `status: ${await status(page)}`);
  });

  await check('watch expressions: the library\'s answers at each stop, kept across reloads, removed from the keyboard', async () => {
    await setSource(page, 'count\tdata\t30h\n\torg\t0\nstart:\tmov\tcount, #3\n\tmov\ta, #5\nhere:\tsjmp\there\n\tend\n');
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    for (const e of ['count', 'a == 5 && here == 5', 'nothing + 1']) {
      await page.focus('#watch-input');
      await page.keyboard.type(e);
      await page.keyboard.press('Enter');
    }
    const values = (p) => p.$$eval('.watch-value', (v) => v.map((e) => e.textContent));
    await page.waitForFunction(() => document.querySelectorAll('.watch-value').length === 3 && document.querySelector('.watch-value').textContent);
    expect((await values(page))[0] === '00h = 0', `at reset: ${await values(page)}`);
    for (let i = 0; i < 2; ++i) {
      const ran = await page.evaluate(() => window.kasm51Test.machine.state.instructions);
      await page.click('#sim-step');
      await page.waitForFunction((n) => window.kasm51Test.machine.state.instructions > n, {}, ran);
    }
    await page.waitForFunction(() => document.querySelector('.watch-value').textContent === '03h = 3')
      .catch(async () => { throw new Error(`after two steps: ${await values(page)}`); });
    const shown = await values(page);
    expect(shown[1] === '01h = 1', `a == 5 && here == 5: ${shown[1]}`);
    expect(/unknown name 'nothing'/.test(shown[2]) && (await page.$$eval('.watch-value.fault', (v) => v.length)) === 1, `an unknown name: ${shown[2]}`);
    // Another page of the same site finds the list kept.
    const again = await newPage(session, { width: 1600, height: 1000 });
    await again.waitForFunction(() => document.querySelectorAll('.watch-text').length === 3);
    const kept = await again.$$eval('.watch-text', (t) => t.map((e) => e.textContent));
    await again.close();
    expect(kept.join('|') === 'count|a == 5 && here == 5|nothing + 1', `kept: ${kept}`);
    // Each removed with Tab to its button and Enter; the list kept empty.
    for (let n = 3; n > 0; --n) {
      await page.focus('.watch-remove');
      await page.keyboard.press('Enter');
      await page.waitForFunction((m) => document.querySelectorAll('.watch').length === m, {}, n - 1);
    }
    expect((await page.evaluate(() => localStorage.getItem('kasm51.watches'))) === '[]', 'the empty list is not kept');
  });

  await check('registers, flags, RAM and SFRs typed by hand while stopped, as the assembler writes numbers', async () => {
    await setSource(page, 'count\tdata\t30h\n\torg\t0\nstart:\tmov\tcount, #3\n\tmov\ta, #5\nhere:\tsjmp\there\n\tend\n');
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    const m = () => page.evaluate(() => window.kasm51Test.machine.state);
    const reg = (name) => page.evaluateHandle((n) => [...document.querySelectorAll('.regs-pane .reg')]
      .find((r) => r.querySelector('.reg-name').textContent === n).querySelector('.reg-value'), name);
    const typeIn = async (text) => {
      await page.waitForSelector('.edit-field:focus');
      await page.keyboard.down('Control');
      await page.keyboard.press('a');
      await page.keyboard.up('Control');
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
    };
    // A by a click, R3 by Enter on it.
    await (await reg('A')).click();
    await typeIn('0FAh');
    await page.waitForFunction(() => window.kasm51Test.machine.state.a === 0xfa);
    await (await reg('R3')).focus();
    await page.keyboard.press('Enter');
    await typeIn('1010b + 2');
    await page.waitForFunction(() => window.kasm51Test.machine.state.r[3] === 12);
    expect(/R3 set to 12/.test(await status(page)), `status: ${await status(page)}`);
    // A value out of range is refused, the field kept and told why; Escape puts the value back.
    await (await reg('B')).click();
    await typeIn('300');
    await page.waitForSelector('.edit-field[aria-invalid="true"]');
    const why = await page.$eval('.edit-why', (e) => e.textContent);
    expect(/out of range/.test(why), `why: ${why}`);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.edit-field'));
    expect((await m()).b === 0, 'B changed');
    // CY switched with Space.
    await page.focus('.flag[role="switch"]');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('.flag[role="switch"]').getAttribute('aria-checked') === 'true');
    expect(((await m()).psw & 0x80) !== 0, 'CY not set');
    // The RAM's byte at 30h: one stop of Tab, the arrow keys to it, Enter.
    await page.focus('.ram-cell[tabindex="0"]');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await typeIn('42h');
    await page.waitForFunction(() => window.kasm51Test.machine.state.iram[0x30] === 0x42);
    expect((await ramCells(page))[0x30] === '42', `the cell at 30h shows ${(await ramCells(page))[0x30]}`);
    // An SFR by name.
    await page.evaluate(() => [...document.querySelectorAll('.sfr')].find((r) => r.querySelector('.sfr-name').textContent === 'TMOD').querySelector('.sfr-value').scrollIntoView());
    const tmod = await page.evaluateHandle(() => [...document.querySelectorAll('.sfr')].find((r) => r.querySelector('.sfr-name').textContent === 'TMOD').querySelector('.sfr-value'));
    await tmod.click();
    await typeIn('21h');
    await page.waitForFunction(() => [...document.querySelectorAll('.sfr')].find((r) => r.querySelector('.sfr-name').textContent === 'TMOD').querySelector('.sfr-value').textContent === '21h');
    // The program goes on from the values typed.
    const ran = (await m()).instructions;
    await page.click('#sim-step');
    await page.waitForFunction((n) => window.kasm51Test.machine.state.instructions > n, {}, ran);
    const after = await m();
    expect(after.iram[0x30] === 3 && after.a === 0xfa && after.r[3] === 12, `after a step: ${after.iram[0x30]} ${after.a} ${after.r[3]}`);
  });

  await check('the breakpoints listed with line and address, a condition checked by the library, each removable', async () => {
    await setSource(page, '\torg\t0\n\tmov\tr0, #0\nloop:\tinc\tr0\n\tmov\t30h, r0\n\tsjmp\tloop\n\tend\n');
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    await clickGutter(page, 4);
    await page.waitForFunction(() => document.querySelectorAll('.bp').length === 1);
    const where = await page.$eval('.bp-where', (e) => e.textContent);
    expect(where === 'line 4, 0003h', `listed as ${where}`);
    await page.focus('.bp-condition');
    await page.keyboard.type('iram[30h] == 4 && r0 > 3');
    await page.keyboard.press('Enter');
    await page.click('#sim-run');
    await waitStatus(page, /at a breakpoint/);
    const s = await page.evaluate(() => window.kasm51Test.machine.state);
    expect(s.pc === 3 && s.r[0] === 5 && s.iram[0x30] === 4, `stopped at ${s.pc} with R0 ${s.r[0]}, 30h ${s.iram[0x30]}`);
    // A condition with no value stops the run and says why.
    await page.$eval('.bp-condition', (e) => { e.value = ''; });
    await page.focus('.bp-condition');
    await page.keyboard.type('nowhere == 1');
    await page.keyboard.press('Enter');
    await page.click('#sim-run');
    await waitStatus(page, /condition has no value: unknown name 'nowhere'/);
    // Removed from the list with the keyboard: the line number's mark goes too.
    await page.focus('.bp .watch-remove');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('.bp').length === 0 && !document.querySelector('#editor .cm-breakpoint'));
  });

  await check('the disassembly around the PC, with labels, follows each step', async () => {
    await setSource(page, '\torg\t0\n\tmov\tr0, #0\nloop:\tinc\tr0\n\tmov\t30h, r0\n\tsjmp\tloop\n\tend\n');
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    await page.focus('.disasm summary');
    await page.keyboard.press('Enter');
    const current = () => page.evaluate(() => {
      const e = document.querySelector('.disasm-row[aria-current="true"]');
      return e ? [...e.children].map((c) => c.textContent).join('|') : '';
    });
    await page.waitForFunction(() => document.querySelector('.disasm-row[aria-current="true"]'));
    expect((await current()) === '0000h|78 00||MOV R0,#00h', `at reset: ${await current()}`);
    await page.click('#sim-step');
    await page.waitForFunction(() => document.querySelector('.disasm-row[aria-current="true"] .disasm-addr')?.textContent === '0002h');
    expect((await current()) === '0002h|08|LOOP:|INC R0', `after a step: ${await current()}`);
    const rows = await page.$$eval('.disasm-text', (t) => t.map((e) => e.textContent));
    expect(rows[2] === 'SJMP 0002h', `the rows: ${rows.slice(0, 4)}`);
    await page.focus('.disasm summary');
    await page.keyboard.press('Enter');
  });

  await check('real time: the machine never runs ahead of the crystal', async () => {
    const source = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(page, source);
    await page.click('#sim-reset');
    await page.waitForFunction(() => window.kasm51Test.machine.state && window.kasm51Test.machine.state.cycles === 0);
    await page.select('#sim-speed', 'real');
    await page.select('#sim-clock', '11059200');
    // A quarter of a second of the crystal takes at least as long on the
    // page's clock; a loaded machine only makes it take longer. (How close
    // to the crystal it keeps is measured by bench/page_responsive.sh.)
    const r = await page.evaluate(async () => {
      const crystal = () => (window.kasm51Test.machine.state.cycles * 12) / 11059200;
      const t0 = performance.now();
      document.getElementById('sim-run').click();
      await new Promise((resolve) => {
        const poll = () => (crystal() >= 0.25 ? resolve() : setTimeout(poll, 5));
        poll();
      });
      const wall = (performance.now() - t0) / 1000;
      const ran = crystal();
      document.getElementById('sim-stop').click();
      await new Promise((resolve) => {
        const poll = () => (document.getElementById('sim-stop').disabled ? resolve() : setTimeout(poll, 5));
        poll();
      });
      return { wall, ran };
    });
    // One instruction's cycles of slack (at most 4 machine cycles).
    expect(r.ran <= r.wall + (4 * 12) / 11059200, `${r.ran.toFixed(4)} s of the crystal ran in ${r.wall.toFixed(4)} s`);
    await page.select('#sim-speed', 'fast');
    await page.select('#sim-clock', '12000000');
  });

  await check('external RAM on request: the page of 256 bytes asked for', async () => {
    await setSource(page, '\torg 0\n\tmov dptr,#1234h\n\tmov a,#5Ah\n\tmovx @dptr,a\nhere:\tsjmp here\n\tend\n');
    await page.click('#sim-reset');
    await page.click('#sim-run');
    await waitStatus(page, /halted at 0006h/);
    await page.click('.xram summary');
    await page.$eval('.xram input', (e) => {
      e.value = '1200';
      e.dispatchEvent(new Event('change'));
    });
    await page.waitForFunction(() => /^1230: 00 00 00 00 5A 00/m.test(document.querySelector('.xram-grid').textContent))
      .catch(async () => { throw new Error(`external RAM shows ${await page.$eval('.xram-grid', (e) => e.textContent.slice(0, 200))}`); });
    await page.click('.xram summary');
  });

  await check('the chip chosen: an 8052 has RAM above 7Fh and timer 2, an 8051 neither', async () => {
    await setSource(page, '\torg 0\n\tmov r0,#90h\n\tmov @r0,#55h\n\tmov 30h,@r0\nhere:\tsjmp here\n\tend\n');
    await page.click('#sim-reset');
    const ramAt = (a) => page.$$eval('.ram-cell', (cells, i) => cells[i].textContent, a);
    const sfrs = () => page.$$eval('.sfr-name', (e) => e.map((x) => x.textContent));
    for (const [chip, at90, at30, t2con] of [['8052', '55', '55', true], ['8051', 'FF', '00', false]]) {
      await page.select('#sim-chip', chip);
      await waitStatus(page, new RegExp(`now an ${chip}: loaded, from reset`));
      await page.click('#sim-run');
      await waitStatus(page, /halted at 0006h/);
      expect(await ramAt(0x90) === at90, `${chip}: 90h shows ${await ramAt(0x90)}`);  // on the 8051, P1
      expect(await ramAt(0x30) === at30, `${chip}: 30h shows ${await ramAt(0x30)}`);
      expect((await sfrs()).includes('T2CON') === t2con, `${chip}: the SFRs are ${await sfrs()}`);
    }
  });

  await check('the chip chosen reaches the assembly: a source for the 8052 names timer 2', async () => {
    const t2 = '\tmov t2con,#4\n\tsetb et2\nhere:\tsjmp here\n\tend\n';
    if (haveSim) sameState(await simulate(page, t2, { steps: 2, chip: '8052' }), native(t2, ['--steps', '2', '--chip', '8052']), 'timer 2 by name');
    await page.select('#sim-chip', '8051');
    await setSource(page, t2);
    await page.click('#sim-run');
    await waitStatus(page, /nothing to run: the program has errors/);
    await page.select('#sim-chip', '8052');
    await page.click('#sim-run');
    await waitStatus(page, /halted at 0005h/);
  });

  await check('a switch pulls its pin low from outside: the pins read it, the program too', async () => {
    // P3.2 (INT0) low: the program copies P3 to 30h.
    await setSource(page, '\torg 0\nloop:\tmov 30h,p3\n\tsjmp loop\n\tend\n');
    await page.click('#sim-reset');
    const switches = await page.$$('.port:nth-of-type(4) .switch');
    await switches[7 - 2].click();  // the switches run from bit 7 to bit 0
    await page.waitForFunction(() => document.querySelectorAll('.pins-value')[3].textContent === 'FBh')
      .catch(async () => { throw new Error(`P3 reads ${await page.$$eval('.pins-value', (e) => e.map((x) => x.textContent))}`); });
    await page.click('#sim-step');
    await page.click('#sim-step');
    await page.waitForFunction(() => document.querySelectorAll('.ram-cell')[0x30].textContent === 'FB');
    await switches[7 - 2].click();
    await page.waitForFunction(() => document.querySelectorAll('.pins-value')[3].textContent === 'FFh');
  });

  await check('F9 and Enter on the line numbers set and clear the breakpoint on the cursor\'s line', async () => {
    await setSource(page, '\torg 0\nloop:\tinc a\n\tsjmp loop\n\tend\n');
    const marked = () => page.evaluate(() => {
      const v = window.kasm51Test.editor;
      return [...document.querySelectorAll('#editor .cm-breakpoint')].map((e) => v.state.doc.lineAt(v.lineBlockAtHeight(e.getBoundingClientRect().top + 2 - v.documentTop).from).number);
    });
    await page.evaluate(() => { const v = window.kasm51Test.editor; v.focus(); v.dispatch({ selection: { anchor: v.state.doc.line(2).from } }); });
    await page.keyboard.press('F9');
    await painted(page);
    expect(JSON.stringify(await marked()) === '[2]', `F9 marked ${await marked()}`);
    // Esc, then Shift+Tab from the text reaches the line numbers; an arrow
    // moves the cursor's line, Enter sets its breakpoint, F9 there clears
    // line 2's.
    await page.keyboard.press('Escape');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    expect(await page.evaluate(() => document.activeElement.classList.contains('cm-lineNumbers')), `Shift+Tab went to ${await page.evaluate(() => document.activeElement.className)}`);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await painted(page);
    expect(JSON.stringify(await marked()) === '[2,3]', `Enter on line 3's number marked ${await marked()}`);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('F9');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press(' ');
    await painted(page);
    expect(JSON.stringify(await marked()) === '[]', `still marked: ${await marked()}`);
  });

  await check('the pin switches are one stop of Tab, the arrow keys move among them', async () => {
    await setSource(page, '\torg 0\nloop:\tsjmp loop\n\tend\n');
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') || document.activeElement.className);
    await page.focus('.port .switch[tabindex="0"]');
    expect(/^P0\.7 outside drive/.test(await focused()), `the first stop is ${await focused()}`);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    expect(/^P1\.6 outside drive/.test(await focused()), `the arrows went to ${await focused()}`);
    await page.keyboard.press('Tab');
    expect(!/outside drive/.test(await focused()), `Tab went on to ${await focused()}`);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    expect(/^P1\.6 outside drive/.test(await focused()), `Shift+Tab came back to ${await focused()}`);
    // The latches as digits: at reset, every one holds 1.
    const latches = await page.$$eval('.port .led', (e) => e.map((x) => x.textContent).join(''));
    expect(latches === '1'.repeat(32), `the latches show ${latches}`);
  });

  await check('the serial terminal is a log that tells what comes politely', async () => {
    const t = await page.$eval('.terminal', (e) => [e.getAttribute('role'), e.getAttribute('aria-live')].join(' '));
    expect(t === 'log polite', `the terminal is ${t}`);
  });

  await check('axe-core finds no violation: the machine open, and while running', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    const found = [];
    const audit = async (state) => {
      for (const v of await axeViolations(p)) found.push(`${state}: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    };
    await setSource(p, readFileSync(join(root, 'examples', 'demo.asm'), 'utf8'));
    if (await p.$eval('#sim-fold', (b) => b.getAttribute('aria-expanded') !== 'true')) await p.click('#sim-fold');
    await p.click('#sim-reset');
    await waitStatus(p, /loaded|reset/);
    await audit('the machine open');
    await p.click('#sim-run');
    await p.waitForFunction(() => document.querySelector('.terminal').textContent === 'kasm51\n');
    await audit('running');
    await p.click('#sim-stop');
    await p.close();
    expect(found.length === 0, found.join('; '));
  });

  // ---- the running layout --------------------------------------------------------
  // Where each part is in the window: in view (whole, not covered by
  // the fixed bar at the bottom, `covered` px), and the page's scroll.
  const placed = (p, covered = 0) => p.evaluate((covered) => {
    // A line of text may run on past the right edge: its start counts.
    const inView = (e, line = false) => {
      if (!e) return false;
      const r = e.getBoundingClientRect();
      return r.height > 0 && r.top >= -1 && r.bottom <= innerHeight - covered + 1 && r.left >= -1 && (line ? r.left < innerWidth : r.right <= innerWidth + 1);
    };
    const q = (sel) => document.querySelector(sel);
    return {
      scroll: document.documentElement.scrollHeight - innerHeight,
      sideways: document.documentElement.scrollWidth - innerWidth,
      current: inView(q('#editor .cm-current'), true), step: inView(q('#sim-step')), run: inView(q('#sim-run')),
      registers: inView(q('.regs-pane')), ram: inView(q('.ram-pane')), terminal: inView(q('.term-pane')),
      changed: [...document.querySelectorAll('.regs-pane .changed')].map((e) => [e.textContent, inView(e)]),
    };
  }, covered);
  const stepOnce = async (p, tap) => {
    const before = await p.evaluate(() => window.kasm51Test.machine.state.instructions);
    if (tap) await p.tap('#sim-step');
    else await p.click('#sim-step');
    await p.waitForFunction((n) => window.kasm51Test.machine.state.instructions > n && /about to run/.test(document.getElementById('sim-status').textContent), {}, before);
    await painted(p);
  };
  const demo = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');

  await check('at 1280 x 720 the source line, the controls, registers, RAM and terminal are in view, the page not scrolling', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await setSource(p, demo, 'demo');
    await p.click('#sim-reset');
    await waitStatus(p, /loaded|reset/);
    for (let i = 0; i < 6; ++i) await stepOnce(p, false);
    const shown = await placed(p);
    const missing = ['current', 'step', 'registers', 'ram', 'terminal'].filter((k) => !shown[k]);
    expect(missing.length === 0 && shown.scroll <= 0, `out of view: ${missing}; the page scrolls ${shown.scroll} px`);
    // Clicking into the terminal scrolls nothing away.
    await p.click('.terminal');
    await painted(p);
    const typing = await placed(p);
    expect(typing.current && typing.step && typing.scroll <= 0 && (await p.evaluate(() => scrollY)) === 0, `after a click in the terminal: ${JSON.stringify(typing)}`);
    await p.click('#editor .cm-content');
    await keepScreenshot(p, join(work, 'running-1280x720.png'));
  });

  await check('on a phone the controls stay in reach, the source line and the registers changed in view after each Step', async () => {
    const p = await newPage(session, { width: 390, height: 844 });
    await p.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await setSource(p, demo, 'demo');
    await p.tap('#sim-reset');
    await waitStatus(p, /loaded|reset/);
    const barHeight = await p.evaluate(() => innerHeight - Math.min(document.querySelector('.sim-bar').getBoundingClientRect().top, document.getElementById('sim-status').getBoundingClientRect().top));
    for (let i = 0; i < 6; ++i) {
      await stepOnce(p, true);
      const shown = await placed(p, barHeight);
      const step = await placed(p);
      expect(step.step && step.run, `step ${i + 1}: the controls are out of reach`);
      expect(shown.current, `step ${i + 1}: the source line is out of view`);
      expect(shown.changed.length > 0 && shown.changed.every(([, v]) => v), `step ${i + 1}: the registers changed ${JSON.stringify(shown.changed)}`);
      expect(shown.sideways <= 0, `step ${i + 1}: the page scrolls sideways by ${shown.sideways} px`);
    }
    // Whatever a finger touches is at least 24 x 24 px.
    const small = await p.evaluate(() => {
      const out = [];
      for (const sel of ['.switch', '.flag', '.ram-cell', '.sim-bar button', '.run-tabs [role="tab"]']) {
        for (const e of document.querySelectorAll(sel)) {
          const r = e.getBoundingClientRect();
          if (r.width > 0 && (r.width < 24 || r.height < 24)) { out.push(`${sel} ${r.width.toFixed(0)} x ${r.height.toFixed(0)}`); break; }
        }
      }
      return out;
    });
    expect(small.length === 0, `under 24 x 24 px: ${small.join('; ')}`);
    await keepScreenshot(p, join(work, 'running-390.png'), process.env.KASM51_PHONE_SCREENSHOT);
  });

  await check('editing the program while it runs stops the run and says so', async () => {
    const source = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(page, source);
    await page.click('#sim-run');
    await waitStatus(page, /running/);
    await page.evaluate(() => {
      const v = window.kasm51Test.editor;
      v.dispatch({ changes: { from: v.state.doc.length, insert: '\n; a comment\n' } });
    });
    await waitStatus(page, /edited/);
    expect(await page.$eval('#sim-run', (b) => !b.disabled), 'Run is not offered again');
  });

  await check('a screenshot of the demo stopped at a breakpoint', async () => {
    const shot = await newPage(session, { width: 1280, height: 720 });
    const source = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await shot.evaluate((text) => {
      window.kasm51Test.shownForTest = window.kasm51Test.nextShown();
      window.kasm51Test.setSource(text, 'demo');
    }, source);
    await shot.evaluate(() => window.kasm51Test.shownForTest);
    await shot.click('#sim-run');
    await shot.waitForFunction(() => document.querySelector('.terminal').textContent === 'kasm51\n');
    await shot.click('.terminal');
    await shot.keyboard.type('Hello');
    await shot.keyboard.press('Enter');
    await shot.waitForFunction(() => document.querySelector('.terminal').textContent === 'kasm51\nHELLO\n');
    // A breakpoint where a typed letter is made upper case, then one more key.
    await clickGutter(shot, lineOf(source, /^notcr:/i));
    await shot.click('.terminal');
    await shot.keyboard.type('w');
    await waitStatus(shot, /at a breakpoint/);
    expect((await status(shot)).includes(`line ${lineOf(source, /^notcr:/i)}`), `status: ${await status(shot)}`);
    await shot.mouse.move(0, 0);
    // The flashes of the values changed fade (animations of their own;
    // the editor's cursor blinks by CSS).
    await shot.waitForFunction(() => document.getAnimations().every((a) => a instanceof CSSAnimation || a.playState !== 'running'));
    await keepScreenshot(shot, join(work, 'simulator.png'), process.env.KASM51_SIM_SCREENSHOT);
  });

  await check('no error on the page', async () => {
    expect(page.problems.length === 0, page.problems.join('; '));
  });
} finally {
  await session.close();
}

checks.finish();
