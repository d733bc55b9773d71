// The built page served on 127.0.0.1 and Debian's Chromium, headless,
// driven by puppeteer-core (from web/node_modules): shared by the browser
// tests and the page's benchmark.
import { createRequire } from 'node:module';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(root, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');
const { serve } = await import(join(root, 'web', 'serve.mjs'));

// Starts the server and the browser; `close()` ends both and removes the
// browser's profile.
export async function open(pageDir, chromium) {
  const server = await serve(pageDir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), 'kasm51-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new tab on the page, with the assembler loaded and its first run in
// view, and the page's test hooks (window.kasm51Test) set.
export async function newPage(session, { width = 1600, height = 1000, hash = '' } = {}) {
  const page = await session.browser.newPage();
  // A wait lasts until what it waits for holds: a loaded machine only
  // makes it longer. A check that never holds is ended by the test's own
  // time limit (CTest's TIMEOUT), which names the test.
  page.setDefaultTimeout(0);
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  await page.setViewport({ width, height });
  await page.goto(`${session.url}?test-hooks${hash}`);
  await page.waitForFunction(() => window.kasm51Test && window.kasm51Test.timing);
  page.problems = problems;
  return page;
}

// Waits until the download `path` holds `size` bytes (Chromium writes a
// download under another name and renames it once complete; a file of
// that name may be there before, as when the page saves over the file it
// opened).
export async function waitForFile(path, size) {
  while (!(existsSync(path) && statSync(path).size === size)) await new Promise((r) => setTimeout(r, 20));
}

// The longest time the page's main thread stayed away, in ms, while
// `action` ran in the page: a timer ticking every 10 ms measures it.
export async function longestStall(page, action) {
  await page.evaluate(() => {
    window.stallProbe = { last: performance.now(), worst: 0 };
    window.stallProbe.timer = setInterval(() => {
      const now = performance.now();
      window.stallProbe.worst = Math.max(window.stallProbe.worst, now - window.stallProbe.last);
      window.stallProbe.last = now;
    }, 10);
  });
  await action();
  return page.evaluate(() => {
    clearInterval(window.stallProbe.timer);
    return window.stallProbe.worst;
  });
}

// The accessibility rules axe-core (web/node_modules) finds broken on the
// page as it stands: [{id, impact, help, targets}], none when all holds.
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
export async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, targets: v.nodes.map((n) => n.target.join(' ')) }));
  });
}

// Takes the screenshot `file` of a page a check made for it (also copied to
// `copyTo` when that is set), then closes the page; throws when the page
// reported a problem.
export async function keepScreenshot(page, file, copyTo) {
  await page.screenshot({ path: file });
  if (copyTo) copyFileSync(file, copyTo);
  const problems = page.problems;
  await page.close();
  if (problems.length) throw new Error(problems.join('; '));
}
