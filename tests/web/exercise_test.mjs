// Exercises in the page, in a real browser, as a student uses them: one
// opened from the Example menu, its task read, Check (F7) run, the result
// texts compared with kasm51-sim --test on the same exercise, submission
// and seed, a failed test clicked and the machine seen at it, a fix
// typed, the progress found again after a reload, Submit's file, the
// exercise's link (which holds no hidden test) opened, an exercise opened
// from its files, the keyboard, axe-core and the two layouts.
//
//   node exercise_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR
//
// Prints one line per check and "N passed, N failed" at the end; exits 1
// when a check failed.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateRawSync } from 'node:zlib';
import { axeViolations, keepScreenshot, newPage, open, root } from './browser.mjs';
import { freshWork, newChecks } from './checks.mjs';

const [pageDir, kasm51Sim, chromium, work] = process.argv.slice(2);
freshWork(work, 'usage: node exercise_test.mjs PAGE_DIR KASM51_SIM CHROMIUM WORK_DIR');

const { checks, check, expect } = newChecks();
const folder = join(root, 'examples', 'exercises');
const exerciseFile = (name) => readFileSync(join(folder, name), 'utf8');

// kasm51-sim --test on the exercise and the text, with the seed: the
// report's lines, without their indent.
let graded = 0;
function grader(exercise, text, seed) {
  const file = join(work, `submission-${++graded}.asm`);
  writeFileSync(file, text);
  const r = spawnSync(kasm51Sim, ['--test', join(folder, exercise), file, '--seed', seed], { encoding: 'utf8' });
  expect(r.status === 0 || r.status === 1, `kasm51-sim --test ended with ${r.status}: ${r.stderr}`);
  return r.stdout.split('\n').filter((l) => l.startsWith('  ')).map((l) => l.slice(2));
}

// The names of the hidden tests of an exercise file.
function hiddenNames(toml) {
  return toml.split('[[test]]').slice(1).filter((b) => /^hidden\s*=\s*true/m.test(b)).map((b) => /^name\s*=\s*"([^"]*)"/m.exec(b)[1]);
}

const editorText = (page) => page.evaluate(() => window.kasm51Test.editor.state.doc.toString());
const resultLines = (page) => page.$$eval('#exercise-results li', (items) => items.map((li) => ({
  text: li.textContent, failed: !!li.querySelector('button.ex-failed'), kind: li.className,
})));
const seedShown = (page) => page.$eval('#exercise-seed', (e) => (/seed (\d+)/.exec(e.textContent) || [])[1]);

async function painted(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

// Check pressed (F7 with the editor focused, or a click) and its new
// results in view.
async function checkNow(page, how = 'key') {
  const before = await seedShown(page);
  if (how === 'key') {
    await page.click('#editor .cm-content');
    await page.keyboard.press('F7');
  } else {
    await page.click('#exercise-check');
  }
  await page.waitForFunction((seed) => {
    const m = /seed (\d+)/.exec(document.getElementById('exercise-seed').textContent);
    return m && m[1] !== seed && document.querySelectorAll('#exercise-results li').length > 0;
  }, {}, before || '');
  return { seed: await seedShown(page), lines: await resultLines(page) };
}

// The page's lines of a check against the grader's on the same text.
function sameAsGrader(exercise, text, got) {
  const want = grader(exercise, text, got.seed);
  for (const line of got.lines) {
    if (line.kind.includes('total')) continue;  // of the visible tests alone
    expect(want.includes(line.text), `the page shows "${line.text}", which kasm51-sim --test does not print:\n${want.join('\n')}`);
  }
  const visible = want.filter((l) => /^(PASS|FAIL) /.test(l) && !l.includes('(hidden)'));
  const shown = got.lines.filter((l) => /^(PASS|FAIL) /.test(l.text));
  expect(shown.length === visible.length, `the page shows ${shown.length} lines of tests and limits, the grader ${visible.length} visible ones`);
}

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session);
  checks.mainPage = page;
  const starter = exerciseFile('add16_starter.asm');
  const toml = exerciseFile('add16.toml');
  let fixed = '';
  let lastLines = [];

  await check('the Example menu opens an exercise: its task beside the editor, its starter code in it', async () => {
    await page.select('#examples', '\u0000exercise:add16.toml');
    await page.waitForFunction(() => !document.getElementById('exercise-pane').hidden && document.getElementById('exercise-title').textContent);
    const pane = await page.evaluate(() => ({
      title: document.getElementById('exercise-title').textContent,
      task: document.getElementById('exercise-task').textContent,
      code: [...document.querySelectorAll('#exercise-task code')].map((c) => c.textContent),
      tests: document.getElementById('exercise-tests').textContent,
      check: document.getElementById('exercise-check').title,
    }));
    expect(pane.title === 'A 16-bit addition', `the title is "${pane.title}"`);
    expect(pane.task.startsWith('Add the 16-bit number in 30h') && pane.code.includes('done'), `the task reads "${pane.task}", its code ${pane.code}`);
    expect(/3 visible tests/.test(pane.tests) && /2 more hidden/.test(pane.tests), `the tests are told as "${pane.tests}"`);
    expect(/F7/.test(pane.check), `the Check button's title names no key: "${pane.check}"`);
    await page.waitForFunction((t) => window.kasm51Test.editor.state.doc.toString() === t, {}, starter);
    expect(await page.$eval('#source-name', (e) => e.value) === 'add16.asm', 'the program is not named after the exercise');
  });

  await check('Check (F7) on the starter: every visible test failed, each line as kasm51-sim --test prints it', async () => {
    const got = await checkNow(page, 'key');
    const tests = got.lines.filter((l) => /^(PASS|FAIL) (?!limits)/.test(l.text));
    expect(tests.length === 3 && tests.every((l) => l.failed), `the tests shown: ${JSON.stringify(tests)}`);
    expect(tests.some((l) => /expected iram\[34h\]=45h \(found 00h\)/.test(l.text)), `no line says what was expected and found: ${tests.map((l) => l.text).join(' | ')}`);
    expect(!got.lines.some((l) => /hidden/.test(l.text)), 'a hidden test is shown');
    sameAsGrader('add16.toml', await editorText(page), got);
  });

  await check('a click on a failed test sets it up on the machine and runs it to where it failed', async () => {
    const button = (await page.$$('#exercise-results button.ex-failed'))[2];
    expect(button, 'no third failed test to click');
    expect(/carry out/.test(await button.evaluate((b) => b.textContent)), 'the third test is not "carry out"');
    await button.click();
    await page.waitForFunction(() => /test 'carry out' set up and run/.test(document.getElementById('sim-status').textContent));
    const at = await page.evaluate(() => {
      const s = window.kasm51Test.machine.state;
      return { status: document.getElementById('sim-status').textContent, pc: s.pc, iram: [...s.iram.slice(0x30, 0x36)], open: document.getElementById('sim-fold').getAttribute('aria-expanded') };
    });
    // The setup of "carry out": 30h..33h = 00 F0 00 20; the starter stands at done.
    expect(at.iram.join() === [0, 0xf0, 0, 0x20, 0, 0].join(), `the internal RAM from 30h: ${at.iram}`);
    expect(at.pc === 0 && /at its label/.test(at.status) && at.open === 'true', `the machine: ${JSON.stringify(at)}`);
    // done: (line 4 of the starter, at 0000h) is the line about to run.
    const lit = await page.evaluate(() => [...document.querySelectorAll('#editor .cm-line.cm-current')].map((l) => l.textContent));
    expect(lit.length === 1 && /^done:/.test(lit[0]), `the line lit in the editor: ${JSON.stringify(lit)}`);
  });

  await check('a fix typed in the editor passes every visible test, as the grader says', async () => {
    // The caret at the end of "; your code here", then the fix typed.
    const line = starter.split('\n').findIndex((l) => l.includes('your code here')) + 1;
    await page.evaluate((n) => {
      const v = window.kasm51Test.editor;
      v.focus();
      v.dispatch({ selection: { anchor: v.state.doc.line(n).to } });
    }, line);
    for (const l of [' mov a,30h', ' add a,32h', ' mov 34h,a', ' mov a,31h', ' addc a,33h', ' mov 35h,a']) {
      await page.keyboard.press('Enter');
      await page.keyboard.type(l);
    }
    fixed = await editorText(page);
    expect(/addc a,33h/.test(fixed), `the text typed is not in the editor:\n${fixed}`);
    const got = await checkNow(page, 'click');
    const tests = got.lines.filter((l) => /^(PASS|FAIL) /.test(l.text));
    expect(tests.length === 4 && tests.every((l) => l.text.startsWith('PASS')), `not all passed: ${tests.map((l) => l.text).join(' | ')}`);
    expect(got.lines.some((l) => l.text === 'total 3/3'), `the total: ${got.lines.map((l) => l.text).join(' | ')}`);
    sameAsGrader('add16.toml', fixed, got);
    lastLines = got.lines.map((l) => l.text);
  });

  await check('after a reload the exercise, the student\'s text and the last results are back', async () => {
    await page.reload();
    await page.waitForFunction(() => window.kasm51Test && window.kasm51Test.timing && !document.getElementById('exercise-pane').hidden &&
      document.querySelectorAll('#exercise-results li').length > 0);
    expect(await page.$eval('#exercise-title', (e) => e.textContent) === 'A 16-bit addition', 'another exercise is open');
    expect(await editorText(page) === fixed, 'the student\'s text is not back');
    const lines = (await resultLines(page)).map((l) => l.text);
    expect(lines.join('\n') === lastLines.join('\n'), `the results after the reload:\n${lines.join('\n')}`);
    // An example opened meanwhile is no text of the exercise: opened from
    // the menu again, the exercise brings the student's text back.
    const demo = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await page.select('#examples', 'demo');
    await page.waitForFunction((t) => window.kasm51Test.editor.state.doc.toString() === t, {}, demo);
    await page.evaluate(() => window.kasm51Test.exercises.keepNow());
    await page.select('#examples', '\u0000exercise:add16.toml');
    await page.waitForFunction(() => /your text of this exercise is back/.test(document.getElementById('exercise-status').textContent));
    expect(await editorText(page) === fixed, 'opening the exercise again lost the student\'s text');
  });

  await check('Submit saves the text as add16.asm', async () => {
    const dir = join(work, 'downloads');
    mkdirSync(dir, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    await page.click('#exercise-submit');
    const path = join(dir, 'add16.asm');
    await page.waitForFunction(() => /saved as add16\.asm/.test(document.getElementById('exercise-status').textContent));
    // The file is whole once its bytes are all there (looked for once a frame).
    for (let frames = 0; frames < 5000 && !(existsSync(path) && readFileSync(path).length === Buffer.byteLength(fixed)); ++frames) await painted(page);
    expect(existsSync(path), 'add16.asm was not downloaded');
    expect(readFileSync(path, 'utf8') === fixed, 'the file holds another text');
  });

  let link = '';
  await check('the exercise link holds the task, the starter and the visible tests, no hidden one', async () => {
    await page.click('#exercise-share');
    await page.waitForFunction(() => !document.getElementById('exercise-link').hidden && document.getElementById('exercise-link').value);
    link = await page.$eval('#exercise-link', (e) => e.value);
    const packed = /#x=([A-Za-z0-9_-]+)$/.exec(link);
    expect(packed, `no exercise in the link ${link}`);
    const carried = JSON.parse(inflateRawSync(Buffer.from(packed[1], 'base64url')).toString('utf8'));
    const hidden = hiddenNames(toml);
    expect(hidden.length === 2, `add16.toml has ${hidden.length} hidden tests`);
    for (const name of hidden) expect(!carried.text.includes(name), `the link holds the hidden test "${name}"`);
    expect(!/hidden/.test(carried.text), 'the link\'s exercise says "hidden"');
    expect(carried.text.includes('no carry') && carried.text.includes('add16_starter') === false && carried.text.includes('your code here'),
      `the link lacks a visible test or the starter:\n${carried.text}`);
  });

  await check('the link opens the exercise elsewhere with its starter, and Check runs its visible tests', async () => {
    const p = await newPage(session, { hash: link.slice(link.indexOf('#')) });
    await p.waitForFunction(() => !document.getElementById('exercise-pane').hidden && document.getElementById('exercise-title').textContent === 'A 16-bit addition');
    expect(/3 visible tests/.test(await p.$eval('#exercise-tests', (e) => e.textContent)), 'the tests are told otherwise');
    expect(!/hidden/.test(await p.$eval('#exercise-tests', (e) => e.textContent)), 'the link\'s exercise has hidden tests');
    expect(!(await p.evaluate(() => location.hash)), 'the link stays in the address bar');
    const got = await checkNow(p, 'click');
    expect(got.lines.filter((l) => /^(PASS|FAIL) (?!limits)/.test(l.text)).length === 3, `the lines: ${got.lines.map((l) => l.text).join(' | ')}`);
    await p.close();
  });

  await check('an exercise opened from its files: the .toml alone asks for its starter, both together open it', async () => {
    const input = await page.$('#exercise-file');
    await input.uploadFile(join(folder, 'bcd.toml'));
    await page.waitForFunction(() => /choose it together with the exercise/.test(document.getElementById('exercise-status').textContent));
    expect(await page.$eval('#exercise-title', (e) => e.textContent) === 'A 16-bit addition', 'a refused file replaced the exercise');
    await input.uploadFile(join(folder, 'bcd.toml'), join(folder, 'bcd_starter.asm'));
    await page.waitForFunction(() => document.getElementById('exercise-title').textContent === 'Binary to BCD');
    await page.waitForFunction((t) => window.kasm51Test.editor.state.doc.toString() === t, {}, exerciseFile('bcd_starter.asm'));
  });

  await check('the keyboard reaches Check and a failed test, and Enter works them', async () => {
    await page.focus('#exercise-open');
    let presses = 0;
    while (!(await page.evaluate(() => document.activeElement && document.activeElement.id === 'exercise-check')) && presses++ < 40) await page.keyboard.press('Tab');
    expect(presses < 40, 'Tab never reached Check');
    const before = await seedShown(page);
    await page.keyboard.press('Enter');
    await page.waitForFunction((seed) => {
      const m = /seed (\d+)/.exec(document.getElementById('exercise-seed').textContent);
      return m && m[1] !== seed && document.querySelector('#exercise-results button.ex-failed');
    }, {}, before || '');
    presses = 0;
    while (!(await page.evaluate(() => document.activeElement && document.activeElement.classList.contains('ex-failed'))) && presses++ < 40) await page.keyboard.press('Tab');
    expect(presses < 40, 'Tab never reached a failed test');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /set up and run/.test(document.getElementById('sim-status').textContent));
  });

  await check('axe-core finds nothing broken with the exercise open and checked', async () => {
    const found = (await axeViolations(page)).map((v) => `${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    expect(found.length === 0, `broken: ${found.join('; ')}`);
  });

  await check('at 1280 x 720 the task, Check, the results and the editor are in view, the page not scrolling', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await p.waitForFunction(() => !document.getElementById('exercise-pane').hidden && document.querySelectorAll('#exercise-results li').length > 0);
    const shown = await p.evaluate(() => {
      const inView = (e) => {
        const r = e.getBoundingClientRect();
        return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
      };
      return {
        task: inView(document.getElementById('exercise-title')), check: inView(document.getElementById('exercise-check')),
        editor: inView(document.querySelector('#editor .cm-line')) && document.querySelector('#editor .cm-scroller').clientHeight >= 10 * document.querySelector('#editor .cm-line').offsetHeight,
        scroll: document.documentElement.scrollHeight - innerHeight, sideways: document.documentElement.scrollWidth - innerWidth,
      };
    });
    expect(shown.task && shown.check && shown.editor && shown.scroll <= 0 && shown.sideways <= 0, `out of view: ${JSON.stringify(shown)}`);
    await keepScreenshot(p, join(work, 'exercise-1280x720.png'));
  });

  await check('on a phone (390 px) the exercise fits sideways and Check is reached', async () => {
    const p = await newPage(session, { width: 390, height: 844 });
    await p.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await p.waitForFunction(() => !document.getElementById('exercise-pane').hidden);
    const before = await seedShown(p);
    await p.tap('#exercise-check');
    await p.waitForFunction((seed) => (/seed (\d+)/.exec(document.getElementById('exercise-seed').textContent) || [])[1] !== seed, {}, before || '');
    const fit = await p.evaluate(() => {
      const b = document.getElementById('exercise-check').getBoundingClientRect();
      return { sideways: document.documentElement.scrollWidth - innerWidth, width: b.width, height: b.height };
    });
    expect(fit.sideways <= 0 && fit.width >= 24 && fit.height >= 24, `on a phone: ${JSON.stringify(fit)}`);
    await keepScreenshot(p, join(work, 'exercise-390.png'));
  });

  await check('a failed test of the LCD exercise runs on its board: the pane shows the LCD', async () => {
    await page.setViewport({ width: 1600, height: 1000 });
    await page.select('#examples', '\u0000exercise:lcd_message.toml');
    await page.waitForFunction(() => document.getElementById('exercise-title').textContent === 'A message on the LCD');
    await checkNow(page, 'click');
    const button = (await page.$$('#exercise-results button.ex-failed'))[0];
    expect(button, 'no failed test to click');
    await button.click();
    await page.waitForFunction(() => /test 'hello'/.test(document.getElementById('sim-status').textContent));
    await page.waitForSelector('.board-pane [data-part="lcd"]');
    const back = await page.$eval('#sim-back', (b) => ({ disabled: b.disabled, title: b.title }));
    expect(back.disabled, `Step back is offered with the test's board on the pins: ${back.title}`);
  });

  await check('the page reported no error', async () => {
    expect(page.problems.length === 0, page.problems.join('; '));
  });
} finally {
  await session.close();
}
checks.finish();
