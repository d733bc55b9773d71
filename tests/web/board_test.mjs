// The board in the page, in Debian's Chromium, headless: each board
// example of examples/ run in the page drives the board's pane to what it
// should show (the counter's digits, the LCD's glass, the motor's speed,
// the keys of the keypad pressed with the pointer and the keyboard
// reaching the program); a board file with a fault shows its line and
// reason and nothing runs; the board survives a share link and a reload,
// and Save downloads it beside the source;
// window.kasm51.simulate(source, {board, at}) gives the read-outs that
// kasm51-sim --board ... --dump gives for the same run; axe-core finds
// nothing wrong with the board on the pins; the layouts of a 1280 x 720
// window and of a phone hold.
//
//   node board_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR
//
// Writes WORK_DIR/board.png (lcd.asm on the default board at 1280 x 720;
// copied to $KASM51_BOARD_SCREENSHOT when that is set). Prints one line
// per check and "N passed, N failed" at the end; exits 1 when one failed.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { axeViolations, keepScreenshot, newPage, open, root } from './browser.mjs';
import { Skip, freshWork, newChecks } from './checks.mjs';

const [pageDir, simArg, chromium, work] = process.argv.slice(2);
const kasm51Sim = simArg ? resolve(simArg) : '';
freshWork(work, 'usage: node board_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR');

const { checks, check, expect } = newChecks();
const example = (name) => readFileSync(join(root, 'examples', name), 'utf8');
const motorBoard = example('motor.toml');
// Two parts on one pin: refused by the library with its line.
const badBoard = '[[part]]\ntype = "buttons"\npins = ["P3.2"]\n[[part]]\ntype = "switches"\npins = ["P3.2"]\n';
writeFileSync(join(work, 'bad.toml'), badBoard);
writeFileSync(join(work, 'motor.toml'), motorBoard);

// ---- the page ----------------------------------------------------------------

async function painted(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

async function setSource(page, text, name = undefined) {
  await page.bringToFront();
  await page.evaluate((text, name) => {
    window.kasm51Test.shownForTest = window.kasm51Test.nextShown();
    window.kasm51Test.setSource(text, name);
  }, text, name);
  await page.evaluate(() => window.kasm51Test.shownForTest);
  await painted(page);
}

const status = (page) => page.$eval('#sim-status', (e) => e.textContent);
async function waitStatus(page, re) {
  await page.waitForFunction((src) => new RegExp(src).test(document.getElementById('sim-status').textContent), {}, re.source)
    .catch(async () => { throw new Error(`the status stays "${await status(page)}", not ${re}`); });
}

// Waits until the label of the board's part `name` matches `re`.
async function waitPart(page, name, re) {
  await page.waitForFunction((name, src) => {
    const e = document.querySelector(`.board-pane [data-part="${name}"]`);
    return e && new RegExp(src).test(e.getAttribute('aria-label'));
  }, {}, name, re.source).catch(async () => {
    const label = await page.evaluate((n) => document.querySelector(`.board-pane [data-part="${n}"]`)?.getAttribute('aria-label'), name);
    throw new Error(`the board's ${name} stays "${label}", not ${re}`);
  });
}

async function openMachine(page) {
  if (await page.$eval('#sim-fold', (b) => b.getAttribute('aria-expanded') !== 'true')) await page.click('#sim-fold');
}

// The board chosen in the pane: 'default', '' for none, or a file.
async function chooseBoard(page, which) {
  if (which === 'default' || which === '') {
    await page.select('#board-choice', which);
  } else {
    const input = await page.$('#board-file');
    await input.uploadFile(join(work, which));
  }
  await page.waitForFunction((which) => {
    const c = window.kasm51Test.machine.boardEditor.choice;
    return which === 'default' || which === '' ? c.text === which : c.name === which;
  }, {}, which);
  await painted(page);
}

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session, { width: 1600, height: 1000 });
  checks.mainPage = page;
  await openMachine(page);

  await check('counter.asm on the default board lights its digits to 0025', async () => {
    await setSource(page, example('counter.asm'), 'counter');
    await chooseBoard(page, 'default');
    await page.click('#sim-run');
    await waitPart(page, 'seg', /showing "0025"/);
    await waitStatus(page, /halted|idle/);
    const lit = await page.$$eval('.board-pane [data-part="seg"] svg', (ds) => ds.map((d) => [...d.querySelectorAll('.seg')].map((s) => (s.classList.contains('on') ? 1 : 0)).join('')));
    // 0, 0, 2, 5: segments a-g and the point.
    expect(JSON.stringify(lit) === JSON.stringify(['11111100', '11111100', '11011010', '10110110']), `the digits' segments ${lit}`);
  });

  await check('lcd.asm shows hello and 8051 on the glass', async () => {
    await setSource(page, example('lcd.asm'), 'lcd');
    await page.click('#sim-reset');
    await page.click('#sim-run');
    await waitPart(page, 'lcd', /LCD: hello \/ 8051$/);
    // The glass is drawn: dark dots on the green.
    const dark = await page.$eval('.board-glass', (c) => {
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] < 80 && d[i + 1] < 80) ++n;
      return n;
    });
    expect(dark > 50, `${dark} dark pixels on the glass`);
  });

  await check('with a board on the pins, Step back is offered not, and says why', async () => {
    await setSource(page, example('lcd.asm'), 'lcd');
    await page.click('#sim-reset');
    await waitStatus(page, /loaded|reset/);
    await page.click('#sim-step');
    await waitStatus(page, /about to run/);
    await page.waitForFunction(() => /board's parts keep no history/.test(document.getElementById('sim-back').title));
    expect(await page.$eval('#sim-back', (b) => b.disabled), 'Step back is enabled with a board on the pins');
  });

  await check('an LED driven at a fifth of the time looks dim, not flickering', async () => {
    // P1.1 low (lit) for 2 of every 10 cycles.
    await setSource(page, '\torg 0\nloop:\tclr p1.1\n\tnop\n\tsetb p1.1\n\tmov r7,#2\nw:\tdjnz r7,w\n\tsjmp loop\n\tend\n', 'pwm');
    await chooseBoard(page, 'default');
    await page.click('#sim-run');
    await page.waitForFunction(() => [...document.querySelectorAll('.board-pane .board-led')]
      .some((l) => /\(P1\.1\): lit at 20 %$/.test(l.getAttribute('aria-label'))));
    const opacity = await page.$$eval('.board-pane .board-led', (ls) => ls.map((l) => l.style.opacity));
    expect(opacity.some((o) => o !== '' && Number(o) < 1), `no LED drawn dim: ${opacity}`);
    await page.click('#sim-stop');
    await page.waitForFunction(() => document.getElementById('sim-stop').disabled);
  });

  await check('keypad.asm hears a key pressed with the pointer, one with Space and one typed', async () => {
    await setSource(page, example('keypad.asm'), 'keypad');
    await page.click('#sim-reset');
    await page.click('#sim-run');
    await waitStatus(page, /running/);
    const key = async (k) => page.$(`.board-pane [data-part="keypad"] button[aria-label="key ${k}"]`);
    const terminal = (text) => page.waitForFunction((t) => document.querySelector('.terminal').textContent === t, {}, text)
      .catch(async () => { throw new Error(`the terminal shows ${JSON.stringify(await page.$eval('.terminal', (e) => e.textContent))}, not ${text} (${await status(page)})`); });
    // The pointer held on 5 until the program sends it.
    const five = await (await key('5')).boundingBox();
    await page.mouse.move(five.x + five.width / 2, five.y + five.height / 2);
    await page.mouse.down();
    await terminal('5');
    expect(await page.$eval('.board-pane [aria-label="key 5"]', (b) => b.getAttribute('aria-pressed')) === 'true', 'key 5 is not shown pressed');
    // The program counts a key once it is let go (keys, 30h).
    const counted = (n) => page.waitForFunction((n) => window.kasm51Test.machine.state.iram[0x30] === n, {}, n);
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('.board-pane [aria-label="key 5"]').getAttribute('aria-pressed') === 'false');
    await counted(1);
    // Space held on the focused 0.
    await (await key('0')).focus();
    await page.keyboard.down('Space');
    await terminal('50');
    await page.keyboard.up('Space');
    await counted(2);
    // '#' typed while the keypad has the focus.
    await page.keyboard.down('#');
    await terminal('50#');
    await page.keyboard.up('#');
    await waitStatus(page, /halted|idle/);
    expect((await page.evaluate(() => window.kasm51Test.machine.state.iram[0x30])) === 3, 'keys is not 3');
  });

  await check('a program waiting in a loop for INT0 is woken by the board\'s button, by pointer and by keyboard', async () => {
    // Each falling edge on P3.2 (INT0, edge-triggered) counts in 30h.
    const source = ' org 0\n ljmp start\n org 3\n inc 30h\n reti\nstart: setb it0\n setb ex0\n setb ea\nwait: sjmp wait\n end\n';
    await setSource(page, source, 'int0');
    await chooseBoard(page, 'default');
    await page.click('#sim-run');
    await waitStatus(page, /waiting: a key or a button of the board may wake/);
    const counted = (n) => page.waitForFunction((n) => window.kasm51Test.machine.state.iram[0x30] === n, {}, n)
      .catch(async () => { throw new Error(`30h is ${await page.evaluate(() => window.kasm51Test.machine.state.iram[0x30])}, not ${n}`); });
    const button = await page.$('.board-pane [data-part="buttons"] button[aria-label^="push button on P3.2"]');
    const box = await button.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await counted(1);
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('.board-pane [aria-label^="push button on P3.2"]').getAttribute('aria-pressed') === 'false');
    await button.focus();
    await page.keyboard.down('Enter');
    await counted(2);
    await page.keyboard.up('Enter');
    await waitStatus(page, /waiting/);
    await page.click('#sim-stop');
    await waitStatus(page, /stopped at/);
  });

  await check('motor.asm on motor.toml turns the motor at three quarters of its speed', async () => {
    await setSource(page, example('motor.asm'), 'motor');
    await chooseBoard(page, 'motor.toml');
    const parts = await page.$eval('.board-list', (l) => l.textContent);
    expect(parts === 'motor (motor): forward P1.0, reverse P1.1', `the parts listed: ${parts}`);
    await page.click('#sim-run');
    await waitPart(page, 'motor', /motor, 7[456]% forward/);
    await waitStatus(page, /halted|idle/);
    // Turning: its rotor drawn at another angle a few frames on.
    const angle = () => page.$eval('.board-rotor', (g) => g.getAttribute('transform'));
    const first = await angle();
    await page.waitForFunction((a) => document.querySelector('.board-rotor').getAttribute('transform') !== a, {}, first);
  });

  await check('a board file with a fault shows its line and reason, and nothing runs', async () => {
    await setSource(page, example('counter.asm'), 'counter');
    await chooseBoard(page, 'bad.toml');
    const fault = await page.$eval('#board-fault', (e) => e.textContent);
    expect(fault.startsWith('bad.toml, line 4: pin P3.2 is used twice for outputs'), `the fault shown: ${fault}`);
    await page.click('#sim-run');
    await waitStatus(page, /nothing runs: the board file has a fault/);
    expect(await page.$eval('.board-parts', (e) => e.querySelectorAll('.board-part').length === 0), 'parts are drawn for a refused board');
    await chooseBoard(page, 'default');
    expect(await page.$eval('#board-fault', (e) => e.hidden), 'the fault stays shown');
  });

  await check('the board survives a share link and a reload', async () => {
    await setSource(page, example('motor.asm'), 'motor');
    await chooseBoard(page, 'motor.toml');
    await page.click('#share');
    await page.waitForFunction(() => !document.getElementById('share-link').hidden);
    const link = await page.$eval('#share-link', (e) => e.value);
    expect(/#z=[A-Za-z0-9_-]+&bz=[A-Za-z0-9_-]+$/.test(link), `the link ${link}`);
    await chooseBoard(page, 'default');
    const p = await newPage(session, { width: 1280, height: 720, hash: link.slice(link.indexOf('#')) });
    await p.waitForFunction((t) => window.kasm51Test.machine.boardEditor.choice.text === t, {}, motorBoard);
    expect(await p.evaluate(() => window.kasm51Test.editor.state.doc.toString().startsWith('; motor.asm')), 'the program did not come with the link');
    // Kept across a reload.
    await p.reload();
    await p.waitForFunction(() => window.kasm51Test && window.kasm51Test.machine && window.kasm51Test.machine.boardEditor.choice.name === 'shared.toml');
    expect(await p.$eval('#board-choice', (s) => s.value) === 'file', 'the board file is not chosen after the reload');
    await p.close();
  });

  await check('Save downloads the board file beside the source', async () => {
    const dir = join(work, 'saved');
    mkdirSync(dir, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    await setSource(page, example('motor.asm'), 'motor');
    await chooseBoard(page, 'motor.toml');
    await page.click('#save');
    for (const [file, text] of [['motor.asm', example('motor.asm')], ['motor.toml', motorBoard]]) {
      const path = join(dir, file);
      // The download lands when the browser has written it whole.
      for (let i = 0; i < 200 && !(existsSync(path) && readFileSync(path, 'utf8') === text); ++i) await new Promise((r) => setTimeout(r, 25));
      expect(existsSync(path) && readFileSync(path, 'utf8') === text, `${file} was not saved whole`);
    }
    await cdp.detach();
  });

  // ---- simulate against kasm51-sim ------------------------------------------------
  // The --dump's board lines from a simulate answer's board.
  const dumpLines = (board) => {
    const lines = [];
    for (const [name, v] of Object.entries(board)) {
      if (name === 'faults') continue;
      if (Array.isArray(v)) v.forEach((line, i) => lines.push(`${name}.line${i + 1}=${JSON.stringify(line)}`));
      else if (typeof v === 'string') lines.push(`${name}=${JSON.stringify(v)}`);
      else if (name === 'leds' || name === 'buttons' || name === 'switches') {
        const h = v.toString(16).toUpperCase();
        lines.push(`${name}=${/^[A-F]/.test(h) ? '0' : ''}${h.padStart(2, '0')}h`);
      } else lines.push(`${name}=${v}`);
    }
    for (const f of board.faults) lines.push(`note at ${f.cycle}: ${f.part}: ${f.text}`);
    return lines.join('\n');
  };
  const runs = [
    ['counter.asm', 'default', []],
    ['lcd.asm', 'default', []],
    ['motor.asm', 'motor.toml', []],
    ['keypad.asm', 'default', ['2ms:press=5', '10ms:release=5', '20ms:press=0', '30ms:release=0', '40ms:press=#', '50ms:release=#']],
    // Writes lost while the controller is busy after power-on: its notes.
    ['lcd-early', 'default', []],
  ];
  const early = 'rs equ 0B5h\nen equ 0B7h\n org 0\n clr 0B6h\n clr en\n mov p2, #0FFh\n setb en\n clr en\n mov p2, #2Fh\n setb en\n clr en\ndone: sjmp done\n end\n';
  for (const [file, board, at] of runs) {
    await check(`simulate(source, {board, at}) reads out ${file} as kasm51-sim --board ${board} --dump does`, async () => {
      if (!kasm51Sim) throw new Skip('kasm51-sim is not built');
      const dir = join(work, `native-${file}`);
      mkdirSync(dir, { recursive: true });
      const source = file === 'lcd-early' ? early : example(file);
      writeFileSync(join(dir, 'p.asm'), source);
      const boardArg = board === 'default' ? 'default' : join(work, board);
      const args = ['p.asm', '--board', boardArg, '--until', 'done', '--dump', ...at.flatMap((a) => ['--at', a])];
      const r = spawnSync(kasm51Sim, args, { cwd: dir });
      expect(r.status === 0, `kasm51-sim exit ${r.status}: ${r.stderr}`);
      const dump = r.stdout.toString();
      const want = dump.slice(dump.indexOf('board:\n') + 7).trimEnd();
      const got = await page.evaluate(async (source, board, at) => {
        const s = await window.kasm51.simulate(source, { until: 'done', board, at });
        return { board: s.board, serial: new TextDecoder().decode(s.serialOut) };
      }, source, board === 'default' ? 'default' : motorBoard, at);
      expect(dumpLines(got.board) === want, `simulate's board:\n${dumpLines(got.board)}\nkasm51-sim's:\n${want}`);
      if (file === 'lcd-early') expect(got.board.faults.length > 0, 'no write was lost');
      if (file === 'keypad.asm') expect(got.serial === '50#', `serial ${got.serial}`);
    });
  }

  await check('simulate refuses a bad board and a bad stimulus with the library\'s reasons', async () => {
    const faults = await page.evaluate(async (bad) => {
      const out = [];
      for (const options of [{ board: bad }, { board: 'default', at: '5ms:press=Z' }, { board: 'default', at: ['5xs:press=5'] }, { board: 7 }]) {
        try {
          await window.kasm51.simulate(' org 0\n sjmp $\n end\n', options);
          out.push('ran');
        } catch (e) {
          out.push(e.message);
        }
      }
      return out;
    }, badBoard);
    expect(faults[0].startsWith('board: 4: pin P3.2 is used twice for outputs'), faults[0]);
    expect(faults[1] === 'at: "5ms:press=Z": no key or button "Z" on the board', faults[1]);
    expect(faults[2].startsWith("at: '5xs:press=5' is no stimulus"), faults[2]);
    expect(faults[3].startsWith('kasm51.simulate: board is'), faults[3]);
  });

  // ---- accessibility and the layouts ---------------------------------------------

  await check('axe-core finds no violation with the board on the pins, stopped and running', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await openMachine(p);
    await setSource(p, example('keypad.asm'), 'keypad');
    await chooseBoard(p, 'default');
    const found = [];
    const audit = async (state) => {
      for (const v of await axeViolations(p)) found.push(`${state}: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    };
    await audit('stopped');
    await p.click('#sim-run');
    await waitStatus(p, /running/);
    await audit('running');
    await p.click('#sim-stop');
    await p.close();
    expect(found.length === 0, found.join('; '));
  });

  await check('at 1280 x 720 the page is 720 px high with the board in view; on a phone nothing scrolls sideways', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await openMachine(p);
    await setSource(p, example('lcd.asm'), 'lcd');
    await chooseBoard(p, 'default');
    await p.click('#sim-run');
    await waitPart(p, 'lcd', /hello \/ 8051$/);
    const shown = await p.evaluate(() => {
      const inView = (e) => {
        const r = e.getBoundingClientRect();
        return r.height > 0 && r.top >= -1 && r.bottom <= innerHeight + 1 && r.left >= -1 && r.right <= innerWidth + 1;
      };
      return {
        scroll: document.documentElement.scrollHeight - innerHeight,
        parts: [...document.querySelectorAll('.board-part')].filter((e) => !inView(e)).map((e) => e.dataset.part),
        terminal: inView(document.querySelector('.term-pane')),
      };
    });
    expect(shown.scroll <= 0 && shown.parts.length === 0 && shown.terminal, `at 1280 x 720: ${JSON.stringify(shown)}`);
    await p.mouse.move(0, 0);
    await keepScreenshot(p, join(work, 'board.png'), process.env.KASM51_BOARD_SCREENSHOT);

    const phone = await newPage(session, { width: 390, height: 844 });
    await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await openMachine(phone);
    await setSource(phone, example('keypad.asm'), 'keypad');
    await chooseBoard(phone, 'default');
    const sideways = await phone.evaluate(() => document.documentElement.scrollWidth - innerWidth);
    const small = await phone.$$eval('.board-key, .board-choose select, .board-choose button, .board-details summary', (ks) => ks.filter((k) => {
      const r = k.getBoundingClientRect();
      return r.width < 24 || r.height < 24;
    }).length);
    await phone.close();
    expect(sideways <= 0 && small === 0, `on a phone: ${sideways} px sideways, ${small} keys or controls under 24 x 24 px`);
  });

  await check('no error on the page', async () => {
    expect(page.problems.length === 0, page.problems.join('; '));
  });
} finally {
  await session.close();
}

checks.finish();
