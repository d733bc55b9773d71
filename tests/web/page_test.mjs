// The web page in a real browser: Debian's Chromium, headless, over the
// page served on 127.0.0.1. The native kasm51 and kasm51-hex are the
// reference for every byte the page gives.
//
//   node page_test.mjs PAGE_DIR KASM51 KASM51_HEX CHROMIUM WORK_DIR [GEN_PROGRAM]
//
// Writes WORK_DIR/playground.png (the page with an example loaded; also
// copied to $KASM51_SCREENSHOT when that is set). Prints one line per check
// and "N passed, N failed" at the end; exits 1 when a check failed.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync, chmodSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { axeViolations, keepScreenshot, newPage, open, root, waitForFile } from './browser.mjs';
import { Skip, freshWork, newChecks } from './checks.mjs';
import { parseLanguage } from '../../web/src/language_rules.js';

const [pageDir, kasm51, kasm51Hex, chromium, work, genProgram] = process.argv.slice(2);
freshWork(work, 'usage: node page_test.mjs PAGE_DIR KASM51 KASM51_HEX CHROMIUM WORK_DIR [GEN_PROGRAM]');

const { checks, check, expect } = newChecks();

function sameBytes(a, b, what) {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  if (x.equals(y)) return;
  let i = 0;
  while (i < x.length && i < y.length && x[i] === y[i]) ++i;
  throw new Error(`${what}: differs at byte ${i} (page ${x.length} bytes, kasm51 ${y.length}): ` +
    `${JSON.stringify(x.subarray(i, i + 40).toString('latin1'))} vs ${JSON.stringify(y.subarray(i, i + 40).toString('latin1'))}`);
}

// ---- the native reference ---------------------------------------------------

let runs = 0;
const lprDir = join(work, 'lpr');
mkdirSync(lprDir);
writeFileSync(join(lprDir, 'lpr'), '#!/bin/sh\ncat > "$KASM51_PRINTED"\n');
chmodSync(join(lprDir, 'lpr'), 0o755);

// `kasm51 s.asm s.lst s.obj` on these bytes, answering `answer`.
function native(bytes, answer = 'n') {
  const dir = join(work, `native-${++runs}`);
  mkdirSync(dir);
  writeFileSync(join(dir, 's.asm'), bytes);
  const printed = join(dir, 'printed');
  const r = spawnSync(kasm51, ['s.asm', 's.lst', 's.obj'], {
    cwd: dir, input: answer, maxBuffer: 1 << 28,
    env: { ...process.env, PATH: `${lprDir}:${process.env.PATH}`, KASM51_PRINTED: printed },
  });
  const read = (f) => (existsSync(join(dir, f)) ? readFileSync(join(dir, f)) : Buffer.alloc(0));
  const out = { dir, console: r.stdout, listing: read('s.lst'), object: read('s.obj'), errors: read('s.err'), status: r.status, printed: read('printed') };
  for (const [file, args] of [['s.hex', ['s.obj', 's.hex']], ['s.bin', ['--bin', 's.obj', 's.bin']]]) {
    const h = spawnSync(kasm51Hex, args, { cwd: dir });
    out[file] = h.status === 0 ? read(file) : null;
  }
  return out;
}

// ---- the page side ------------------------------------------------------------

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// window.kasm51.assemble on these bytes (a Uint8Array), or on a string.
async function pageAssemble(page, input) {
  const asString = typeof input === 'string';
  const data = asString ? input : b64(input);
  const r = await page.evaluate(async (data, asString) => {
    const bytes = asString ? data : Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const r = await window.kasm51.assemble(bytes);
    const enc = (u) => {
      let s = '';
      for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const kinds = Object.fromEntries(Object.entries(r).map(([k, v]) => [k, v instanceof Uint8Array ? 'bytes' : typeof v]));
    return { console: enc(r.console), listing: enc(r.listing), object: enc(r.object), errors: enc(r.errors), status: r.status, keys: Object.keys(r).sort(), kinds };
  }, data, asString);
  for (const k of ['console', 'listing', 'object', 'errors']) r[k] = Buffer.from(r[k], 'base64');
  return r;
}

function compareRun(got, want, what) {
  sameBytes(got.console, want.console, `${what}: console`);
  sameBytes(got.listing, want.listing, `${what}: listing`);
  sameBytes(got.object, want.object, `${what}: object file`);
  sameBytes(got.errors, want.errors, `${what}: error file`);
  expect(got.status === want.status, `${what}: status ${got.status}, kasm51 ${want.status}`);
}

// Puts `text` in the editor; resolves once its outputs are in view and the
// frame that lays them out is painted (CodeMirror measures, and applies a
// kept scroll, in the frame after a change).
async function setSource(page, text) {
  await page.bringToFront();  // a tab behind another runs no frames
  await page.evaluate((text) => {
    window.kasm51.shownForTest = window.kasm51Test.nextShown();
    window.kasm51Test.setSource(text);
  }, text);
  await page.evaluate(() => window.kasm51.shownForTest);
  await painted(page);
}

// The next frame painted.
async function painted(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}

// The serial of the result in view, which the print view's sheets carry.
async function serialInView(page) {
  return page.evaluate(() => String(window.kasm51Test.result().r.serial));
}

async function editorText(page) {
  return page.evaluate(() => window.kasm51Test.editor.state.doc.toString());
}

const examples = readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.asm')).sort();
const cases = readdirSync(join(root, 'tests', 'cases'))
  .filter((f) => f.endsWith('.asm') && !existsSync(join(root, 'tests', 'cases', f.replace(/\.asm$/, '.args'))))
  .sort();

const session = await open(pageDir, chromium);
try {
  const page = await newPage(session);
  checks.mainPage = page;

  // ---- the script interface: the same bytes as kasm51 --------------------
  await check('window.kasm51.assemble gives exactly its five outputs', async () => {
    const r = await pageAssemble(page, readFileSync(join(root, 'examples', 'demo.asm')));
    expect(JSON.stringify(r.keys) === JSON.stringify(['console', 'errors', 'listing', 'object', 'status']), `keys ${r.keys}`);
    for (const k of ['console', 'errors', 'listing', 'object']) expect(r.kinds[k] === 'bytes', `${k} is ${r.kinds[k]}`);
    expect(r.kinds.status === 'number', 'status is no number');
  });
  for (const f of examples) {
    await check(`example ${f}: the bytes of kasm51`, async () => {
      const bytes = readFileSync(join(root, 'examples', f));
      compareRun(await pageAssemble(page, bytes), native(bytes), f);
    });
  }
  for (const f of cases) {
    await check(`case ${f}: the bytes of kasm51`, async () => {
      const bytes = readFileSync(join(root, 'tests', 'cases', f));
      compareRun(await pageAssemble(page, bytes), native(bytes), f);
    });
  }
  await check('a string is assembled as its UTF-8 bytes', async () => {
    const text = '; caf\u00e9 \u2014 \u00fcber\n\torg 0\nl\u00e4bel: nop\n\tend\n';
    compareRun(await pageAssemble(page, text), native(Buffer.from(text, 'utf8')), 'UTF-8 text');
  });

  // ---- the examples menu and the outputs in view -------------------------
  await check('the example menu loads every bundled example', async () => {
    for (const f of examples) {
      const name = f.replace(/\.asm$/, '');
      await page.evaluate(() => { window.kasm51.shownForTest = window.kasm51Test.nextShown(); });
      await page.select('#examples', name);
      await page.evaluate(() => window.kasm51.shownForTest);
      const text = await editorText(page);
      expect(text === readFileSync(join(root, 'examples', f), 'utf8'), `${f}: the editor does not hold the example`);
      const want = native(readFileSync(join(root, 'examples', f)));
      const shown = await page.evaluate(() => ({
        listing: window.kasm51Test.listing.state.doc.toString(),
        console: window.kasm51Test.console.state.doc.toString(),
        object: window.kasm51Test.objectText(),
        objectRows: [...document.querySelectorAll('#object .vlist-row')].map((r) => r.textContent).join(''),
      }));
      expect(shown.listing === want.listing.toString('utf8'), `${f}: listing in view differs`);
      expect(shown.console === want.console.toString('utf8'), `${f}: console in view differs`);
      expect(shown.object === want.object.toString('utf8'), `${f}: object file in view differs`);
      expect(shown.objectRows.length > 0 && want.object.toString('utf8').startsWith(shown.objectRows), `${f}: the object file's rows in view differ`);
    }
  });

  // ---- the memory picture --------------------------------------------------
  await check('the memory picture shows the code where the object file puts it', async () => {
    for (const f of examples) {
      await setSource(page, readFileSync(join(root, 'examples', f), 'utf8'));
      const want = native(readFileSync(join(root, 'examples', f)));
      const obj = want.object.toString('latin1');
      const start = parseInt(obj.slice(0, 4), 16);
      const image = Buffer.from(obj.slice(8), 'hex');
      // The picture shows a square of the 64 KB that holds the whole image.
      const { zoom, pixels } = await page.evaluate(() => {
        const z = window.kasm51Test.result().zoom;
        const c = document.getElementById('memory');
        const d = c.getContext('2d').getImageData(0, 0, z.columns, z.columns).data;
        const out = [];
        for (let k = 0; k < z.span; ++k) out.push(`${d[k * 4]},${d[k * 4 + 1]},${d[k * 4 + 2]}`);
        return { zoom: z, pixels: out };
      });
      expect(zoom.start <= start && start + image.length <= zoom.start + zoom.span, `${f}: the picture shows ${JSON.stringify(zoom)}, not the whole image`);
      expect(zoom.span === 256 || image.length > zoom.span / 4 || Math.floor(start / (zoom.span / 4)) !== Math.floor((start + image.length - 1) / (zoom.span / 4)),
        `${f}: a smaller square would hold the image (${JSON.stringify(zoom)})`);
      const colour = { code: '40,110,200', data: '24,128,72', gap: '196,200,207', outside: '246,247,249', label: '220,30,60' };
      for (let k = 0; k < zoom.span; ++k) {
        const a = zoom.start + k;
        const i = (a - start + 65536) & 0xffff;
        const inImage = i < image.length;
        const px = pixels[k];
        if (!inImage) expect(px === colour.outside, `${f}: ${a.toString(16)}h outside the image shows ${px}`);
        else if (image[i] !== 0) expect(px === colour.code || px === colour.data || px === colour.label, `${f}: ${a.toString(16)}h holds ${image[i]} but shows ${px}`);
        else expect(px !== colour.outside, `${f}: ${a.toString(16)}h in the image shows nothing`);
      }
      // The address under the pointer, with its byte.
      const box = await (await page.$('#memory-lit')).boundingBox();
      const a = start + Math.min(3, image.length - 1);
      const cell = box.width / zoom.columns;
      const k = a - zoom.start;
      await page.mouse.move(box.x + ((k % zoom.columns) + 0.5) * cell, box.y + (Math.floor(k / zoom.columns) + 0.5) * cell);
      const info = await page.$eval('#memory-info', (e) => e.textContent);
      const byte = image[a - start].toString(16).toUpperCase().padStart(2, '0');
      const hex4 = (v) => v.toString(16).toUpperCase().padStart(4, '0');
      expect(info.startsWith(`${hex4(a)}h: ${byte}h`), `${f}: pointer at ${a.toString(16)}h shows "${info}"`);
      // The same address in the magnified row.
      const detail = await (await page.$('#memory-detail-lit')).boundingBox();
      const dcell = detail.width / 16;
      await page.mouse.move(detail.x + ((a & 15) + 0.5) * dcell, detail.y + (((a >> 4) & 15) + 0.5) * dcell);
      const again = await page.$eval('#memory-info', (e) => e.textContent);
      expect(again.startsWith(`${hex4(a)}h: ${byte}h`), `${f}: the magnified row at ${a.toString(16)}h shows "${again}"`);
    }
  });

  // ---- typing an error -------------------------------------------------------
  await check('a statement typed with an error is marked and listed, a click jumps to it', async () => {
    const demo = readFileSync(join(root, 'examples', 'mul16.asm'), 'utf8');
    await setSource(page, demo);
    const lines = demo.split('\n').length;  // the typed line's number
    await page.evaluate(() => {
      const v = window.kasm51Test.editor;
      v.focus();
      v.dispatch({ selection: { anchor: v.state.doc.length } });
    });
    await page.keyboard.type(' movx a,#5');
    const typed = await editorText(page);
    expect(typed === `${demo} movx a,#5`, 'the typed text is not in the editor');
    const want = native(Buffer.from(typed));
    expect(want.status === 1, 'kasm51 accepts the statement');
    const message = want.errors.toString().split('\n')[0];
    expect(message.startsWith(`${String(lines).padStart(4)}:  `), `kasm51's error "${message}" is not on line ${lines}`);
    const row = `line ${lines}: ${message.replace(/^ *\d+: +/, '')}`;
    await page.waitForFunction((m) => [...document.querySelectorAll('#errors .vlist-row')].some((r) => r.textContent === m), {}, row);
    const listed = await page.$$eval('#errors .vlist-row', (rows) => rows.map((r) => r.textContent));
    expect(listed.length === 1 && listed[0] === row, `listed ${JSON.stringify(listed)}, kasm51 says ${JSON.stringify(message)}`);
    // The mark: the line's lint range and its gutter marker.
    const marked = await page.evaluate(() => {
      const v = window.kasm51Test.editor;
      const range = document.querySelector('.cm-lintRange-error');
      if (!range) return -1;
      return v.state.doc.lineAt(v.posAtDOM(range)).number;
    });
    expect(marked === lines, `marked line ${marked}, want ${lines}`);
    expect(await page.$('.cm-lint-marker-error'), 'no error marker in the gutter');
    // Away to line 1, then a click on the listed error.
    await page.evaluate(() => window.kasm51Test.editor.dispatch({ selection: { anchor: 0 } }));
    await page.click('#errors .vlist-row');
    const cursor = await page.evaluate(() => {
      const v = window.kasm51Test.editor;
      return v.state.doc.lineAt(v.state.selection.main.head).number;
    });
    expect(cursor === lines, `the cursor went to line ${cursor}, want ${lines}`);
    expect(await page.evaluate(() => window.kasm51Test.editor.hasFocus), 'the editor has no focus');
  });

  // ---- downloads ----------------------------------------------------------------
  await check('the downloads hold the bytes of kasm51 and kasm51-hex', async () => {
    const downloads = join(work, 'downloads');
    mkdirSync(downloads);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const f = 'crc16.asm';
    await page.select('#examples', 'crc16');
    await page.waitForFunction(() => document.body.dataset.status === '0' && !document.getElementById('dl-hex').disabled);
    const want = native(readFileSync(join(root, 'examples', f)));
    for (const [button, file, bytes] of [['#dl-obj', 'crc16.obj', want.object], ['#dl-hex', 'crc16.hex', want['s.hex']],
      ['#dl-bin', 'crc16.bin', want['s.bin']], ['#dl-lst', 'crc16.lst', want.listing]]) {
      expect(bytes && bytes.length, `kasm51 made no ${file}`);
      await page.click(button);
      const path = join(downloads, file);
      await waitForFile(path, bytes.length);
      sameBytes(readFileSync(path), bytes, file);
    }
  });

  // ---- source, listing and memory linked ----------------------------------------------
  await check('the pointer on a source line marks its listing line and bytes, and back', async () => {
    const text = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(page, text);
    const lineNo = text.split('\n').findIndex((l) => /^\s*ljmp\s+start/i.test(l)) + 1;
    expect(lineNo > 0, 'demo.asm has no "ljmp start"');
    const at = await page.evaluate((n) => {
      const v = window.kasm51Test.editor;
      const pos = v.state.doc.line(n).from + 6;
      v.dispatch({ effects: [] });
      const c = v.coordsAtPos(pos);
      return { x: c.left + 2, y: (c.top + c.bottom) / 2 };
    }, lineNo);
    await page.mouse.move(at.x, at.y);
    const lit = await page.evaluate(() => [...document.querySelectorAll('#listing .cm-lit')].map((e) => e.textContent));
    expect(lit.length === 1 && /^0000  020030\s+ljmp\s+start/.test(lit[0]), `listing lit: ${JSON.stringify(lit)}`);
    const overlay = await page.evaluate(() => {
      const c = document.getElementById('memory-lit');
      const d = c.getContext('2d').getImageData(0, 0, 4, 1).data;
      return [0, 1, 2, 3].map((a) => d[a * 4 + 3]);
    });
    expect(overlay[0] > 0 && overlay[1] > 0 && overlay[2] > 0, `bytes 0000h..0002h not lit: ${overlay}`);
    // The pointer on the listing line lights the source line.
    const listingAt = await page.evaluate(() => {
      const e = document.querySelector('#listing .cm-lit');
      const r = e.getBoundingClientRect();
      return { x: r.left + 20, y: r.top + r.height / 2 };
    });
    await page.mouse.move(0, 0);
    await page.mouse.move(listingAt.x, listingAt.y);
    const litSource = await page.evaluate(() => {
      const v = window.kasm51Test.editor;
      return [...document.querySelectorAll('#editor .cm-lit')].map((e) => v.state.doc.lineAt(v.posAtDOM(e)).number);
    });
    expect(litSource.length === 1 && litSource[0] === lineNo, `source lit: ${litSource}, want ${lineNo}`);
  });

  // ---- the hover ---------------------------------------------------------------------
  await check('a hover on a mnemonic or a name shows what the language server shows', async () => {
    const text = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(page, text);
    // A script's assembly in between: the hovers stay of the editor's program.
    await page.evaluate(() => window.kasm51.assemble('\tnop\n\tend\n'));
    const lines = text.split('\n');
    const hoverOn = async (lineNo, column) => {
      await page.mouse.move(0, 0);
      const at = await page.evaluate((n, c) => {
        const v = window.kasm51Test.editor;
        v.dispatch({ selection: { anchor: v.state.doc.line(n).from + c }, scrollIntoView: true });
        const p = v.coordsAtPos(v.state.doc.line(n).from + c);
        return { x: p.left + 3, y: (p.top + p.bottom) / 2 };
      }, lineNo, column);
      await page.mouse.move(at.x, at.y);
      await page.waitForSelector('.cm-tooltip-hover .hover-text');
      return page.$eval('.cm-tooltip-hover .hover-text', (e) => e.textContent);
    };
    const ljmp = lines.findIndex((l) => /^\s*ljmp\s+start/i.test(l));
    const mnemonic = await hoverOn(ljmp + 1, lines[ljmp].toLowerCase().indexOf('ljmp') + 1);
    expect(/LJMP/.test(mnemonic) && /0000  020030/.test(mnemonic), `the hover on ljmp says: ${mnemonic}`);
    const name = await hoverOn(ljmp + 1, lines[ljmp].toLowerCase().indexOf('start') + 1);
    expect(/START/.test(name) && /30/.test(name), `the hover on start says: ${name}`);
    await page.mouse.move(0, 0);
  });

  await check('a tap on a mnemonic shows what the pointer resting on it shows', async () => {
    const phone = await newPage(session, { width: 390, height: 844 });
    await phone.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    const text = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(phone, text);
    const n = text.split('\n').findIndex((l) => /^\s*ljmp\s+start/i.test(l)) + 1;
    const at = await phone.evaluate((n) => {
      const v = window.kasm51Test.editor;
      const line = v.state.doc.line(n);
      v.dispatch({ effects: [], scrollIntoView: true, selection: { anchor: line.from } });
      const c = v.coordsAtPos(line.from + line.text.toLowerCase().indexOf('ljmp') + 1);
      return { x: c.left + 2, y: (c.top + c.bottom) / 2 };
    }, n);
    try {
      await phone.touchscreen.tap(at.x, at.y);
      await phone.waitForSelector('.cm-tooltip.hover-text');
      const said = await phone.$eval('.cm-tooltip.hover-text', (e) => e.textContent);
      expect(/LJMP/.test(said), `the tap shows "${said}"`);
    } finally {
      await phone.close();
    }
  });

  // ---- the print view -----------------------------------------------------------------
  await check('the print view holds the printer copy, paged as kasm51 prints it', async () => {
    const long = [];
    for (let i = 0; i < 120; ++i) long.push(i % 7 ? '\tnop' : `; line ${i}`);
    const text = `\torg 0\n${long.join('\n')}\n\tend\n`;
    await setSource(page, text);
    // A script's assembly does not replace the page's result.
    await page.evaluate(() => window.kasm51.assemble('\torg 0\n\tmov a,#1\n\tend\n'));
    const want = native(Buffer.from(text), 'y');
    expect(want.printed.length > 0, 'the stand-in lpr got nothing');
    const serial = await serialInView(page);
    await page.click('#print-open');
    await page.waitForFunction((serial) => document.getElementById('print-pages').dataset.of === serial
      && !document.getElementById('print-now').disabled, {}, serial);
    const sheets = await page.$$eval('#print-pages .sheet', (s) => s.map((e) => e.textContent));
    expect(sheets.join('') === want.printed.toString('utf8'), 'the sheets are not the printer copy');
    const pages = want.printed.toString().split(/ {71}page: /).length;
    expect(sheets.length === pages, `${sheets.length} sheets for ${pages} pages`);
    expect(/ {71}page:   1\n/.test(sheets[0]) && sheets[0].startsWith('    1: '), 'the first sheet is no first page');
    const pdf = await page.pdf({ format: 'A4', printBackground: false });
    expect(pdf.length > 1000, 'printing made no PDF');
    await page.click('#print-close');
  });
  await check('the print view never shows the copy of another program', async () => {
    // The Ctrl+P copy of a program made ready, then another program in the
    // editor: the view opened at once is empty with Print disabled, and
    // fills with the copy of the program in view alone.
    const first = '\torg 0\n; the first program\n\tnop\n\tend\n';
    await setSource(page, first);
    const firstSerial = await serialInView(page);
    await page.waitForFunction((s) => document.getElementById('print-copy').dataset.of === s, {}, firstSerial);
    const second = '\torg 0\n; the second program\n\tmov a,#2\n\tend\n';
    await setSource(page, second);
    const serial = await serialInView(page);
    const opened = await page.evaluate(() => {
      document.getElementById('print-open').click();
      return {
        sheets: [...document.querySelectorAll('#print-pages .sheet')].map((e) => e.textContent),
        disabled: document.getElementById('print-now').disabled,
      };
    });
    expect(opened.sheets.every((t) => !t.includes('the first program')), 'the view opened with the copy of the program before');
    expect(opened.disabled || opened.sheets.some((t) => t.includes('the second program')), 'Print is offered before the copy is in');
    await page.waitForFunction((s) => document.getElementById('print-pages').dataset.of === s, {}, serial);
    const shown = await page.$$eval('#print-pages .sheet', (s) => s.map((e) => e.textContent).join(''));
    expect(shown.includes('the second program') && !shown.includes('the first program'), 'the view holds another copy');
    await page.click('#print-close');
  });
  // ---- the text kept, and shared ------------------------------------------------------
  await check('the text is kept across a reload', async () => {
    const text = '; kept across reloads\n\tnop\n\tend\n';
    await setSource(page, text);
    await page.reload();
    await page.waitForFunction(() => window.kasm51 && window.kasm51Test && window.kasm51Test.timing);
    expect((await editorText(page)) === text, 'the text was not kept');
  });
  await check('a share link carries the program to another tab', async () => {
    const text = readFileSync(join(root, 'examples', 'sort.asm'), 'utf8');
    await setSource(page, text);
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('share-link').value.includes('#z='));
    const link = await page.$eval('#share-link', (e) => e.value);
    await setSource(page, '; something else\n');
    const other = await newPage(session, { hash: link.slice(link.indexOf('#')) });
    expect((await editorText(other)) === text, 'the shared program did not arrive');
    // The link's fragment is gone once read: a reload shows the latest edit.
    expect((await other.evaluate(() => location.hash)) === '', 'the share link stays in the address bar');
    await other.evaluate(() => window.kasm51Test.editor.dispatch({ changes: { from: 0, insert: '; edited\n' } }));
    await other.evaluate(() => window.kasm51Test.nextShown());
    await other.reload();
    await other.waitForFunction(() => window.kasm51Test && window.kasm51Test.timing);
    expect((await editorText(other)).startsWith('; edited\n'), 'a reload brought the shared text back instead of the edit');
    // The other tab's text before it is offered back, not lost.
    const previous = await other.evaluate(() => JSON.parse(localStorage.getItem('kasm51.previous')).text);
    expect(previous === '; something else\n', 'the text the link replaced was not kept');
    for (const [what, hash] of [['cut short', link.slice(link.indexOf('#'), -6)], ['damaged', '#z=%%%']]) {
      const broken = await newPage(session, { hash });
      const note = await broken.$eval('#kept', (e) => e.textContent);
      expect(/share link could not be read/.test(note), `a link ${what} says "${note}"`);
      expect((await broken.evaluate(() => location.hash)) === '', `a link ${what} stays in the address bar`);
      await broken.close();
    }
    await other.close();
  });

  // ---- the editor, used with the keyboard -------------------------------------------
  // The editor's text after these keys, typed into an empty editor.
  const typeInto = async (p, keys) => {
    await setSource(p, '');
    await p.evaluate(() => window.kasm51Test.editor.focus());
    for (const k of keys) {
      if (k.startsWith('{')) await p.keyboard.press(k.slice(1, -1));
      else await p.keyboard.type(k);
    }
    return editorText(p);
  };
  await check('Tab puts a tab at the cursor, Enter leaves no blank line behind', async () => {
    // A line of a tab alone is left empty, not blank; the next line starts
    // empty, not indented as the one before.
    const text = await typeInto(page, ['start:', '{Tab}', 'mov', '{Tab}', 'a,#12h', '{Enter}', '{Tab}', '{Enter}']);
    expect(text === 'start:\tmov\ta,#12h\n\n', `typed ${JSON.stringify(text)}`);
    for (const k of ['{Backspace}', '{Tab}', 'nop', '{Enter}', '{Tab}', 'end', '{Enter}']) {
      if (k.startsWith('{')) await page.keyboard.press(k.slice(1, -1));
      else await page.keyboard.type(k);
    }
    const program = await editorText(page);
    expect(program === 'start:\tmov\ta,#12h\n\tnop\n\tend\n', `typed ${JSON.stringify(program)}`);
    await page.evaluate(() => { const next = window.kasm51Test.nextShown(); window.kasm51Test.run(); return next; });
    expect((await page.evaluate(() => document.body.dataset.status)) === '0', 'the typed program does not assemble');
  });
  await check("the highlighter colours every word of the module's language by its kind", async () => {
    // The module's own answer, asked here of the page's kasm51.wasm.
    const createKasm51 = createRequire(import.meta.url)(join(pageDir, 'kasm51.js'));
    const M = await createKasm51({ wasmBinary: readFileSync(join(pageDir, 'kasm51.wasm')) });
    const at = M._kasm51_language();
    const L = parseLanguage(Buffer.from(M.HEAPU8.subarray(at, M.HEAPU8.indexOf(0, at))).toString('utf8'));
    const kinds = {
      mnemonic: [...L.mnemonics],
      directive: [...L.directives],
      register: [...L.keywords, ...L.indirect, ...L.names],
      number: ['0ffh', '101b', '42'],
      label: ['loop:'],
      name: ['count'],
    };
    const text = `loop:\t${kinds.mnemonic.join(' ')}\n\t${kinds.directive.join(' ')}\n\tmov ${kinds.register.join(',')}\n\tdb count,0ffh,101b,42\n`;
    await setSource(page, text);
    // The colour of each word the editor shows, by the word.
    const colours = await page.evaluate(() => {
      const out = {};
      for (const line of document.querySelectorAll('#editor .cm-line')) {
        // Each character's colour is its innermost element's (a mark of an
        // error may wrap tokens, or cut one in two); a word has the colours
        // of its characters.
        const chars = [];
        const walk = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
        for (let n = walk.nextNode(); n; n = walk.nextNode()) {
          const colour = getComputedStyle(n.parentElement).color;
          for (const c of n.textContent.toLowerCase()) chars.push([c, colour]);
        }
        chars.push([' ', '']);
        let word = '';
        let seen = new Set();
        for (const [c, colour] of chars) {
          if (/[\s,]/.test(c)) {
            if (word) for (const x of seen) (out[word] ||= new Set()).add(x);
            word = '';
            seen = new Set();
          } else {
            word += c;
            seen.add(colour);
          }
        }
      }
      return Object.fromEntries(Object.entries(out).map(([w, c]) => [w, [...c]]));
    });
    const want = { mnemonic: 'rgb(11, 92, 173)', directive: 'rgb(138, 58, 185)', register: 'rgb(154, 91, 0)',
      number: 'rgb(10, 125, 59)', label: 'rgb(163, 21, 21)' };
    const wrong = [];
    for (const [kind, words] of Object.entries(kinds)) {
      for (const w of words) {
        const got = colours[w] || [];
        if (kind === 'name' ? got.some((c) => Object.values(want).includes(c)) : got.join() !== want[kind]) wrong.push(`${kind} ${w}: ${got}`);
      }
    }
    expect(kinds.mnemonic.includes('djnz') && kinds.register.includes('tf1') && kinds.register.includes('@r1'), 'the module names no djnz, tf1 or @r1');
    expect(wrong.length === 0, `coloured otherwise: ${wrong.slice(0, 8).join('; ')}`);
  });
  await check('the keyboard reaches the editor, leaves it by Esc then Tab, and reaches the lists', async () => {
    await setSource(page, readFileSync(join(root, 'examples', 'demo.asm'), 'utf8'));
    const before = await editorText(page);
    await page.focus('#examples');
    const inEditor = () => page.evaluate(() => window.kasm51Test.editor.hasFocus);
    let presses = 0;
    while (!(await inEditor()) && presses < 20) {
      await page.keyboard.press('Tab');
      ++presses;
    }
    expect(await inEditor(), 'Tab never reached the editor');
    // Tab goes on through the editor it reached, the text untouched.
    await page.keyboard.press('Tab');
    expect(!(await inEditor()), 'a second Tab stayed in the editor');
    expect((await editorText(page)) === before, 'Tab through the editor changed the text');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    expect(await inEditor(), 'Shift+Tab did not come back to the editor');
    // Once a key is pressed there, Tab is the editor's again.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    expect(await inEditor(), 'Tab after a key left the editor');
    expect((await editorText(page)) !== before, 'Tab after a key put no tab in the text');
    await page.keyboard.press('Backspace');
    expect((await editorText(page)) === before, 'Backspace did not take the tab away');
    const hint = await page.$eval('#editor-hint', (e) => ({ text: e.textContent, shown: e.getBoundingClientRect().height > 0 }));
    expect(hint.shown && /Esc/.test(hint.text), `the way out is not shown: ${JSON.stringify(hint)}`);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    expect(!(await inEditor()), 'Esc then Tab stayed in the editor');
    expect((await editorText(page)) === before, 'leaving the editor changed the text');
    const reached = new Set();
    for (let i = 0; i < 30 && reached.size < 3; ++i) {
      const id = await page.evaluate(() => document.activeElement && document.activeElement.id);
      if (['errors', 'symbols', 'memory-lit'].includes(id)) reached.add(id);
      await page.keyboard.press('Tab');
    }
    expect(reached.size === 3, `Tab reached only ${[...reached]}`);
    // The symbols list by keyboard: the arrows choose, Enter goes to the definition.
    await page.focus('#symbols');
    await page.keyboard.press('Home');
    await page.keyboard.press('Enter');
    const lineText = () => window.kasm51Test.editor.state.doc.lineAt(window.kasm51Test.editor.state.selection.main.head).text;
    await page.waitForFunction(() => window.kasm51Test.editor.hasFocus);
    const at = await page.evaluate(lineText);
    expect(/^baud\s+data/i.test(at), `Enter on the first symbol went to "${at}"`);
  });
  await check('Enter leaves no error at once: the empty line is marked when the cursor leaves it', async () => {
    await setSource(page, '\tnop\n\tend\n');
    await page.evaluate(() => { const v = window.kasm51Test.editor; v.focus(); v.dispatch({ selection: { anchor: v.state.doc.line(1).to } }); });
    const shown = page.evaluate(() => window.kasm51Test.nextShown());
    await page.keyboard.press('Enter');
    await shown;
    await painted(page);
    const marked = () => page.evaluate(() => ({
      status: document.body.dataset.status,
      rows: [...document.querySelectorAll('#errors .vlist-row')].map((r) => r.textContent),
      marks: document.querySelectorAll('.cm-lintRange-error').length,
      explained: document.getElementById('error-explain').textContent,
    }));
    const typing = await marked();
    expect(typing.status === '1', 'the empty line is no error to kasm51');
    expect(typing.rows.length === 0 && typing.marks === 0, `the line being typed is marked: ${JSON.stringify(typing)}`);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.querySelectorAll('#errors .vlist-row').length === 1);
    const left = await marked();
    expect(left.rows[0] === 'line 2: bad operation', `listed ${left.rows}`);
    expect(/An empty line is an error in this dialect/.test(left.explained), `explained as ${left.explained}`);
    // F8 to the error puts the cursor on the empty line: its mark stays.
    await page.keyboard.press('F8');
    await painted(page);
    const reached = await page.evaluate(() => ({ line: window.kasm51Test.editor.state.doc.lineAt(window.kasm51Test.editor.state.selection.main.head).number, rows: document.querySelectorAll('#errors .vlist-row').length }));
    expect(reached.line === 2 && reached.rows === 1, `F8 to the empty line: ${JSON.stringify(reached)}`);
    // The library's fix, offered with the explanation, mends it.
    await page.waitForSelector('#error-explain .fix');
    expect((await page.$eval('#error-explain .fix', (b) => b.textContent)) === 'Fix: Make the empty line a comment line: kasm51 takes no empty line', 'another fix is offered');
    const mended = page.evaluate(() => window.kasm51Test.nextShown());
    await page.click('#error-explain .fix');
    await mended;
    expect((await editorText(page)) === '\tnop\n;\n\tend\n', `the fix made ${JSON.stringify(await editorText(page))}`);
    expect((await page.evaluate(() => document.body.dataset.status)) === '0', 'the fixed program does not assemble');
  });
  await check('pointing at an error shows one tooltip, within the window', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await setSource(p, '\tnop\n\tmov a,@r2\n\tend\n');
    const at = await p.$eval('.cm-lintRange-error', (e) => {
      const c = e.getBoundingClientRect();
      return { x: c.left + 3, y: (c.top + c.bottom) / 2 };
    });
    await p.mouse.move(at.x, at.y);
    await p.waitForSelector('.cm-tooltip-lint');
    // Either answer may come last: wait for the language hover's answer too.
    await p.evaluate(() => window.kasm51Test.assembler.hover(window.kasm51Test.result().r.serial, 1, 2));
    await painted(p);
    const tips = await p.evaluate(() => [...document.querySelectorAll('.cm-tooltip')].map((t) => {
      const r = t.getBoundingClientRect();
      return { cls: t.className, top: r.top, bottom: r.bottom };
    }));
    expect(tips.length === 1, `tooltips: ${JSON.stringify(tips)}`);
    expect(tips[0].top >= 0 && tips[0].bottom <= 720, `the tooltip runs out of the window: ${JSON.stringify(tips[0])}`);
    await p.close();
  });
  await check('F8 and Shift+F8 go to the next and the previous error, and say what it means', async () => {
    await setSource(page, '\tnop\n\tmov a,@r2\n\tnop\n\tfoo\n\tnop\n\tmov a,#300\n\tend\n');
    await page.evaluate(() => { const v = window.kasm51Test.editor; v.focus(); v.dispatch({ selection: { anchor: 0 } }); });
    const line = () => page.evaluate(() => { const v = window.kasm51Test.editor; return v.state.doc.lineAt(v.state.selection.main.head).number; });
    const seen = [];
    for (const key of ['F8', 'F8', 'F8', 'F8']) {
      await page.keyboard.press(key);
      seen.push(await line());
    }
    await page.keyboard.down('Shift');
    await page.keyboard.press('F8');
    await page.keyboard.up('Shift');
    seen.push(await line());
    expect(JSON.stringify(seen) === JSON.stringify([2, 4, 6, 2, 6]), `F8, F8, F8, F8, Shift+F8 went to lines ${seen}`);
    const explained = await page.$eval('#error-explain', (e) => e.textContent);
    expect(/^line 6: jump out of page/.test(explained) && explained.length > 60, `the explanation says "${explained}"`);
  });

  // ---- every error where the student looks ------------------------------------------
  const long = `; ${'x'.repeat(150)}`;
  const kinds = [
    ['an error of the run', '\tnop\n\tmov a,@r2\n\tend\n', [['line 2: bad operand', 2, 'error']], /forms of MOV/],
    ['BAD ORG', '\torg 10h\n\tnop\n\torg 5\n\tnop\n\tend\n', [['line 3: BAD ORG', 3, 'error']], /./],
    ['an undefined name at each use', '\tmov a,nowhere\n\tsjmp nowhere\n\tend\n',
      [['line 1: undefined identification : NOWHERE', 1, 'error'], ['line 2: undefined identification : NOWHERE', 2, 'error']], /./],
    ['a missing END', '\tnop\n\tnop\n', [['line 2: no END statement (a warning)', 2, 'warning']], /./],
    ['a line read as two', `${long}\n\tfoo\n\tend\n`, [['line 1 (kasm51 line 2): bad operation', 1, 'error'], ['line 2 (kasm51 line 3): bad operation', 2, 'error']], /120/],
    ['a label longer than 8 characters', 'xlonglabel: nop\n\tljmp xlonglabel\n\tend\n', [['line 2: undefined identification : XLONGLABEL', 2, 'error']], /8 characters/],
    ['an immediate too large', '\tmov a,#300\n\tend\n', [['line 1: jump out of page', 1, 'error']], /./],
    ['an empty line', '\tnop\n\n\tend\n', [['line 2: bad operation', 2, 'error']], /An empty line is an error in this dialect.*\n\nTo mend it: Write a comment line, starting with ;/s],
    ['a label alone on its line', 'loop:\n\tsjmp loop\n\tend\n', [['line 1: bad operation', 1, 'error']], /A label alone on its line.*Join it to the next statement/s],
    ['BAD ORG before a name is reported undefined', '\torg 10h\n\tmov a,nowhere\n\torg 5\n\tend\n', [['line 3: BAD ORG', 3, 'error']], /./],
  ];
  for (const [what, text, want, explanation] of kinds) {
    await check(`errors: ${what} is listed, marked at its line and explained`, async () => {
      await setSource(page, text);
      const shown = await page.evaluate(() => {
        const v = window.kasm51Test.editor;
        const lineOf = (e) => v.state.doc.lineAt(v.posAtDOM(e)).number;
        // A mark on an empty line has no width: its marker in the gutter.
        const gutterLine = (e) => v.state.doc.lineAt(v.lineBlockAtHeight(e.getBoundingClientRect().top + 2 - v.documentTop).from).number;
        return {
          rows: [...document.querySelectorAll('#errors .vlist-row')].map((r) => r.textContent),
          errors: [...document.querySelectorAll('.cm-lintRange-error')].map(lineOf)
            .concat([...document.querySelectorAll('.cm-lint-marker-error')].map(gutterLine)),
          warnings: [...document.querySelectorAll('.cm-lintRange-warning')].map(lineOf),
          status: document.getElementById('status').textContent,
          symbols: [...document.querySelectorAll('#symbols .sym-name')].map((e) => e.textContent),
          marks: window.kasm51Test.result().marks,
        };
      });
      expect(JSON.stringify(shown.rows) === JSON.stringify(want.map((w) => w[0])), `listed ${JSON.stringify(shown.rows)}`);
      for (const [, line, severity] of want) {
        const lines = severity === 'error' ? shown.errors : shown.warnings;
        expect(lines.includes(line), `no ${severity} mark on line ${line}: ${JSON.stringify(shown)}`);
      }
      const errors = want.filter((w) => w[2] === 'error').length;
      expect(errors === 0 ? /no error/.test(shown.status) : shown.status.includes(`${errors} error`), `the status says "${shown.status}"`);
      expect(shown.marks.every((m) => m.explanation.length > 0), 'a mark without an explanation');
      expect(shown.marks.some((m) => explanation.test(m.explanation)), `the explanations do not match ${explanation}: ${shown.marks.map((m) => m.explanation).join(' | ')}`);
      expect(!shown.symbols.includes('NOWHERE'), 'an undefined name is listed among the symbols');
    });
  }
  await check('names come from the run: a long label\'s definition is found', async () => {
    await setSource(page, '\torg 0\nxlonglabel: nop\n\tljmp xlonglab\n\tend\n');
    const names = await page.$$eval('#symbols .sym-name', (e) => e.map((x) => x.textContent));
    expect(JSON.stringify(names) === '["XLONGLAB"]', `symbols ${names}`);
    await page.evaluate(() => window.kasm51Test.editor.dispatch({ selection: { anchor: 0 } }));
    await page.click('#symbols .vlist-row');
    await page.waitForFunction(() => { const v = window.kasm51Test.editor; return v.state.doc.lineAt(v.state.selection.main.head).number === 2; });
    const at = await page.evaluate(() => { const v = window.kasm51Test.editor; const h = v.state.selection.main.head; const l = v.state.doc.lineAt(h); return [l.number, h - l.from]; });
    expect(at[0] === 2 && at[1] === 0, `the definition of XLONGLAB is at ${at}`);
  });

  // ---- stale outputs --------------------------------------------------------------------
  await check('while the text has errors the last good outputs stay, dimmed and marked as stale', async () => {
    const text = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(page, text);
    const good = await page.evaluate(() => ({ listing: window.kasm51Test.listing.state.doc.toString(), object: window.kasm51Test.objectText() }));
    await page.evaluate(() => { const s = window.kasm51Test.listing.scrollDOM; s.scrollTop = 400; });
    const top = await page.evaluate(() => window.kasm51Test.listing.scrollDOM.scrollTop);
    // A blank line typed at the end: kasm51 reads it as a bad operation.
    await page.evaluate(() => { const v = window.kasm51Test.editor; v.focus(); v.dispatch({ selection: { anchor: v.state.doc.length } }); });
    const next = page.evaluate(() => window.kasm51Test.nextShown());
    await page.keyboard.press('Tab');
    await next;
    await painted(page);
    const stale = await page.evaluate(() => ({
      stale: document.body.classList.contains('stale'),
      listing: window.kasm51Test.listing.state.doc.toString(),
      object: window.kasm51Test.objectText(),
      top: window.kasm51Test.listing.scrollDOM.scrollTop,
      note: getComputedStyle(document.querySelector('.listing-pane .stale-note')).display,
      opacity: Number(getComputedStyle(document.getElementById('listing')).opacity),
      status: document.body.dataset.status,
    }));
    expect(stale.status === '1', 'the blank line is no error');
    expect(stale.stale && stale.note !== 'none' && stale.opacity < 1, `not shown as stale: ${JSON.stringify({ ...stale, listing: 0, object: 0 })}`);
    expect(stale.listing === good.listing && stale.object === good.object, 'the last good listing and object file are gone');
    expect(Math.abs(stale.top - top) < 2, `the listing scrolled from ${top} to ${stale.top}`);
    const back = page.evaluate(() => window.kasm51Test.nextShown());
    await page.keyboard.press('Backspace');
    await back;
    expect(!(await page.evaluate(() => document.body.classList.contains('stale'))), 'still stale after the error was mended');
  });

  await check('a keystroke that changes the listing keeps its scroll', async () => {
    const text = readFileSync(join(root, 'examples', 'demo.asm'), 'utf8');
    await setSource(page, text);
    await page.evaluate(() => { window.kasm51Test.listing.scrollDOM.scrollTop = 400; });
    await painted(page);
    const before = await page.evaluate(() => ({ top: window.kasm51Test.listing.scrollDOM.scrollTop, listing: window.kasm51Test.listing.state.doc.toString() }));
    // A letter typed at the end of the first line, a comment above the
    // lines in view: the listing changes there.
    await page.evaluate(() => { const v = window.kasm51Test.editor; v.focus(); v.dispatch({ selection: { anchor: v.state.doc.line(1).to } }); });
    const next = page.evaluate(() => window.kasm51Test.nextShown());
    await page.keyboard.type('x');
    await next;
    await painted(page);
    const after = await page.evaluate(() => ({ top: window.kasm51Test.listing.scrollDOM.scrollTop, listing: window.kasm51Test.listing.state.doc.toString() }));
    expect(after.listing !== before.listing && after.listing.includes('kasm51x'), 'the keystroke did not change the listing');
    expect(before.top > 300 && Math.abs(after.top - before.top) < 2, `the listing scrolled from ${before.top} to ${after.top}`);
  });

  // ---- files ------------------------------------------------------------------------------
  await check('a file opened (button or dropped) names the program, its downloads and Save', async () => {
    const dir = join(work, 'files');
    mkdirSync(dir, { recursive: true });
    const file = join(dir, 'blink.asm');
    const text = '; blink\n\torg 0\nloop:\tcpl p1.0\n\tsjmp loop\n\tend\n';
    writeFileSync(file, text);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    const shown = page.evaluate(() => window.kasm51Test.nextShown());
    await (await page.$('#open-file')).uploadFile(file);
    await shown;
    expect((await editorText(page)) === text, 'the opened file is not in the editor');
    expect((await page.$eval('#source-name', (e) => e.value)) === 'blink.asm', 'the program is not named after its file');
    const waitFor = async (path, bytes) => {
      await waitForFile(path, bytes.length);
      sameBytes(readFileSync(path), bytes, path);
    };
    await page.click('#dl-obj');
    await waitFor(join(dir, 'blink.obj'), native(Buffer.from(text)).object);
    await page.evaluate(() => window.kasm51Test.editor.dispatch({ changes: { from: 0, insert: ';' } }));
    await page.click('#save');
    await waitFor(join(dir, 'blink.asm'), Buffer.from(`;${text}`));
    // Dropped on the editor.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['; dropped\n\tnop\n\tend\n'], 'dropped.asm', { type: 'text/plain' }));
      document.querySelector('#editor .cm-content').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    // The file is read before it is put in the editor, and an assembly of
    // the text before may still be on its way: wait for the text itself.
    await page.waitForFunction(() => window.kasm51Test.editor.state.doc.toString() === '; dropped\n\tnop\n\tend\n');
    expect((await editorText(page)) === '; dropped\n\tnop\n\tend\n', 'the dropped file is not in the editor');
    expect((await page.$eval('#source-name', (e) => e.value)) === 'dropped.asm', 'the dropped file does not name the program');
    // Typed over all of it: no longer that program.
    await page.evaluate(() => { const v = window.kasm51Test.editor; v.focus(); v.dispatch({ selection: { anchor: 0, head: v.state.doc.length } }); });
    await page.keyboard.type('x');
    expect((await page.$eval('#source-name', (e) => e.value)) === 'untitled.asm', 'a text typed over the whole file keeps its name');
    // All of it deleted, then typed anew: untitled too.
    await setSource(page, '; sort\n\tend\n');
    await page.evaluate(() => window.kasm51Test.setSource('; sort\n\tend\n', 'sort'));
    await page.evaluate(() => { const v = window.kasm51Test.editor; v.focus(); v.dispatch({ selection: { anchor: 0, head: v.state.doc.length } }); });
    await page.keyboard.press('Delete');
    await page.keyboard.type('; mine');
    expect((await page.$eval('#source-name', (e) => e.value)) === 'untitled.asm', 'a text deleted and typed anew keeps the old name');
  });
  await check('a program too large for a link is refused, with a file offered instead', async () => {
    let seed = 1;
    const noise = Array.from({ length: 40000 }, () => { seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff; return String.fromCharCode(40 + ((seed >> 16) % 80)); }).join('');
    await setSource(page, `; ${noise}\n\tend\n`);
    await page.$eval('#share-link', (e) => { e.value = ''; });
    await page.click('#share');
    await page.waitForFunction(() => /no link/.test(document.getElementById('kept').textContent))
      .catch(async () => { throw new Error(`the page says "${await page.$eval('#kept', (e) => e.textContent)}"`); });
    const shown = await page.evaluate(() => ({ field: document.getElementById('share-link').value, save: !document.getElementById('share-save').hidden }));
    expect(shown.field === '' && shown.save, `refused link: ${JSON.stringify(shown)}`);
  });

  // ---- layouts ------------------------------------------------------------------------------
  await check('at 1280 x 720 the errors list is in view without scrolling; at 390 px nothing scrolls sideways', async () => {
    const small = await newPage(session, { width: 1280, height: 720 });
    await setSource(small, '\tnop\n\tfoo\n\tend\n');
    const at = await small.evaluate(() => {
      const r = document.getElementById('errors').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: r.height, page: document.documentElement.scrollHeight, rows: document.querySelectorAll('#errors .vlist-row').length };
    });
    expect(at.top >= 0 && at.bottom <= 720 && at.height >= 60 && at.page <= 720 && at.rows === 1, `the errors list at ${JSON.stringify(at)}`);
    await small.screenshot({ path: join(work, 'page-1280x720.png') });
    await small.close();
    const phone = await newPage(session, { width: 390, height: 844 });
    const wide = await phone.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      memory: document.querySelector('.memory-frames').getBoundingClientRect().right,
      widest: Math.max(...[...document.querySelectorAll('body *')].map((e) => e.getBoundingClientRect().right)),
    }));
    expect(wide.page <= 390 && wide.memory <= 390, `at 390 px: ${JSON.stringify(wide)}`);
    await phone.screenshot({ path: join(work, 'page-390.png'), fullPage: true });
    await phone.close();
  });
  await check('every text on the page has a contrast of at least 4.5:1', async () => {
    const fresh = await newPage(session, { width: 1280, height: 720 });
    await setSource(fresh, '\tnop\n\tfoo\n\tend\n');
    const poor = await fresh.evaluate(() => {
      const rgb = (c) => (c.match(/[\d.]+/g) || []).map(Number);
      const lum = ([r, g, b]) => {
        const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
        return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
      };
      const ground = (e) => {
        for (let x = e; x; x = x.parentElement) {
          const c = rgb(getComputedStyle(x).backgroundColor);
          if (c.length === 3 || (c.length === 4 && c[3] === 1)) return c.slice(0, 3);
        }
        return [255, 255, 255];
      };
      const out = [];
      for (const e of document.querySelectorAll('body *')) {
        if (e.closest('button:disabled, dialog:not([open]), [hidden], .sw')) continue;
        const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
        if (!own) continue;
        const r = e.getBoundingClientRect();
        if (!r.width || !r.height) continue;
        const style = getComputedStyle(e);
        if (style.visibility === 'hidden' || style.display === 'none') continue;
        const fg = lum(rgb(style.color));
        const bg = lum(ground(e));
        const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
        if (ratio < 4.5) out.push(`${e.tagName}.${e.className} "${e.textContent.slice(0, 30)}" ${ratio.toFixed(2)}`);
      }
      return [...new Set(out)];
    });
    await fresh.close();
    expect(poor.length === 0, `below 4.5:1: ${poor.slice(0, 8).join('; ')}`);
  });

  // ---- keyboard and screen readers --------------------------------------------------
  await check('axe-core finds no violation: fresh, with errors, the print view open', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    const found = [];
    const audit = async (state) => {
      for (const v of await axeViolations(p)) found.push(`${state}: ${v.id} (${v.targets.slice(0, 3).join(', ')})`);
    };
    await audit('fresh');
    await setSource(p, '\tnop\n\tfoo\n\tmov a,@r2\n\tend\n');
    await audit('with errors');
    await setSource(p, readFileSync(join(root, 'examples', 'demo.asm'), 'utf8'));
    const serial = await serialInView(p);
    await p.click('#print-open');
    await p.waitForFunction((s) => document.getElementById('print-pages').dataset.of === s, {}, serial);
    await audit('the print view open');
    await p.close();
    expect(found.length === 0, found.join('; '));
  });
  await check('the arrow keys on the Example menu choose, Enter loads', async () => {
    const p = await newPage(session);
    const before = await editorText(p);
    await p.focus('#examples');
    await p.keyboard.press('ArrowDown');
    await p.keyboard.press('ArrowDown');
    await painted(p);
    expect((await editorText(p)) === before, 'an arrow key loaded an example');
    const chosen = await p.$eval('#examples', (e) => e.value);
    const want = readFileSync(join(root, 'examples', `${chosen}.asm`), 'utf8');
    const shown = p.evaluate(() => window.kasm51Test.nextShown());
    await p.keyboard.press('Enter');
    await shown;
    expect((await editorText(p)) === want, `Enter did not load ${chosen}`);
    await p.close();
  });
  await check('the source, listing and console views show a focus ring', async () => {
    const rings = [];
    await page.bringToFront();
    for (const id of ['editor', 'listing', 'console']) {
      // The view is focused once the window has the focus too.
      await page.waitForFunction((id) => {
        const v = id === 'editor' ? window.kasm51Test.editor : window.kasm51Test[id];
        v.focus();
        return v.hasFocus && v.dom.classList.contains('cm-focused');
      }, { polling: 'raf' }, id);
      const ring = await page.$eval(`#${id} .cm-editor`, (e) => { const c = getComputedStyle(e); return `${c.outlineStyle} ${c.outlineWidth}`; });
      if (ring !== 'solid 2px') rings.push(`${id}: ${ring}`);
    }
    expect(rings.length === 0, `no ring: ${rings.join('; ')}`);
  });

  // ---- printing outside the print view ---------------------------------------------------
  await check('Ctrl+P outside the print view prints the printer copy, or says why there is none', async () => {
    const p = await newPage(session, { width: 1280, height: 720 });
    await setSource(p, '\torg 0\n\tnop\n\tend\n');
    const serial = await serialInView(p);
    await p.waitForFunction((s) => document.getElementById('print-copy').dataset.of === s, {}, serial);
    const printed = async () => {
      await p.evaluate(() => dispatchEvent(new Event('beforeprint')));
      await p.emulateMediaType('print');
      const seen = await p.evaluate(() => ({
        sheets: [...document.querySelectorAll('.sheet')].filter((e) => e.getBoundingClientRect().height > 0).map((e) => e.textContent),
        hint: document.getElementById('print-hint').getBoundingClientRect().height > 0 ? document.getElementById('print-hint').textContent : '',
      }));
      await p.emulateMediaType(null);
      await p.evaluate(() => dispatchEvent(new Event('afterprint')));
      return seen;
    };
    const good = await printed();
    expect(good.sheets.length === 1 && good.sheets[0].startsWith('    1: ') && !good.hint, `a good program prints ${JSON.stringify(good).slice(0, 200)}`);
    await setSource(p, '\tnop\n\tfoo\n\tend\n');
    const bad = await printed();
    expect(bad.sheets.length === 0 && /No printer copy.*1 error/.test(bad.hint), `a program with an error prints ${JSON.stringify(bad).slice(0, 200)}`);
    await p.close();
  });

  // ---- bad input ----------------------------------------------------------------------
  const bad = [
    ['an empty editor', ''],
    ['binary bytes', Array.from({ length: 256 }, (_, i) => String.fromCharCode(i)).join('').repeat(8)],
    ['NUL bytes and Ctrl-Z', '\tnop\n\tn\u0000op\n\u0000\n\tend\n\u001a\tgarbage after the end of the text\n'],
    ['a line of a megabyte', `\tnop ; ${'x'.repeat(1 << 20)}\n\tend\n`],
    ['100,000 errors', '\tfoo\n'.repeat(100000)],
  ];
  if (genProgram) {
    const r = spawnSync(genProgram, ['kasm51', '65536'], { maxBuffer: 1 << 26 });
    if (r.status === 0) bad.push(['a program that fills the code memory', r.stdout.toString('latin1')]);
  }
  for (const [what, text] of bad) {
    await check(`bad input, ${what}: what kasm51 reports, the text kept, typing goes on`, async () => {
      await setSource(page, text);
      const want = native(Buffer.from(text, 'utf8'));
      const shown = await page.evaluate(() => ({
        console: window.kasm51Test.console.state.doc.toString(),
        status: document.body.dataset.status,
        rows: document.querySelectorAll('#errors .vlist-row').length,
      }));
      expect(shown.console === want.console.toString('utf8'), 'the console in view is not what kasm51 prints');
      expect(shown.status === String(want.status), `status ${shown.status}, kasm51 ${want.status}`);
      expect((await editorText(page)) === text, "the author's text changed");
      const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('kasm51.source')).text);
      expect(kept === text, 'the text was not kept for a reload');
      // Typing goes on: a keystroke is painted. (How long the page stalls on
      // such input is measured by bench/page_responsive.sh.)
      const typed = await page.evaluate(async () => {
        const v = window.kasm51Test.editor;
        v.dispatch({ changes: { from: 0, insert: ';' } });
        await new Promise((r) => requestAnimationFrame(() => r()));
        const shown = v.contentDOM.textContent.startsWith(';');
        v.dispatch({ changes: { from: 0, to: 1, insert: '' } });
        return shown;
      });
      expect(typed, 'a keystroke was not painted');
    });
  }

  // ---- the screenshot ---------------------------------------------------------------------
  await check('a screenshot of the page with an example loaded', async () => {
    const shot = await newPage(session, { width: 1600, height: 1000 });
    await shot.evaluate(() => { window.kasm51.shownForTest = window.kasm51Test.nextShown(); });
    await shot.select('#examples', 'demo');
    await shot.evaluate(() => window.kasm51.shownForTest);
    const text = await editorText(shot);
    const n = text.split('\n').findIndex((l) => /^start:/i.test(l)) + 1;
    const at = await shot.evaluate((n) => {
      const v = window.kasm51Test.editor;
      v.dispatch({ effects: [] });
      const c = v.coordsAtPos(v.state.doc.line(n).from + 10);
      return { x: c.left + 2, y: (c.top + c.bottom) / 2 };
    }, n);
    await shot.mouse.move(at.x, at.y);
    await shot.waitForSelector('.cm-tooltip-hover .hover-text');
    await keepScreenshot(shot, join(work, 'playground.png'), process.env.KASM51_SCREENSHOT);
  });

  await check('no error on the page', async () => {
    expect(page.problems.length === 0, page.problems.join('; '));
  });
} finally {
  await session.close();
}

checks.finish();
