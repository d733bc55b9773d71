// The web page's speed: the 64 KB benchmark program assembled in the page,
// in headless Chromium, from the request to the outputs in view and
// painted, timed by the page itself (performance.now()). Run by
// bench/page.sh, which builds what it needs.
//
//   node page_bench.mjs PAGE_DIR CHROMIUM PROGRAM KASM51 RUNS
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { open, newPage } from '../tests/web/browser.mjs';

const [pageDir, chromium, program, kasm51, runsText] = process.argv.slice(2);
const runs = Number(runsText || 30);
const source = readFileSync(program);

// The page must give the bytes of kasm51 before its time counts.
const dir = mkdtempSync(join(tmpdir(), 'kasm51-page-bench-'));
writeFileSync(join(dir, 's.asm'), source);
const native = spawnSync(kasm51, ['s.asm', 's.lst', 's.obj'], { cwd: dir, input: 'n', maxBuffer: 1 << 28 });
if (native.status !== 0) throw new Error('kasm51 rejected the program');

const session = await open(pageDir, chromium);
let missed = false;
try {
  const page = await newPage(session);
  const same = await page.evaluate(async (text, lst, obj) => {
    const r = await window.kasm51.assemble(text);
    const dec = new TextDecoder();
    return r.status === 0 && dec.decode(r.listing) === lst && dec.decode(r.object) === obj;
  }, source.toString('latin1'), readFileSync(join(dir, 's.lst'), 'latin1'), readFileSync(join(dir, 's.obj'), 'latin1'));
  if (!same) throw new Error('the page and kasm51 disagree on the program');

  const text = source.toString('latin1');
  for (let i = 0; i < 5; ++i) await page.evaluate((t) => window.kasm51Test.measure(t), text);
  const times = [];
  for (let i = 0; i < runs; ++i) times.push(await page.evaluate((t) => window.kasm51Test.measure(t), text));

  const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  };
  const col = (f) => times.map(f);
  const total = col((t) => t.ms);
  const fmt = (x) => x.toFixed(1).padStart(7);
  console.log(`== the 64 KB program in the page (${source.length} bytes of source), ${runs} runs after 5 warm-up runs`);
  console.log('                                   median      min      max');
  const row = (name, xs) => console.log(`  ${name.padEnd(32)}${fmt(median(xs))}  ${fmt(Math.min(...xs))}  ${fmt(Math.max(...xs))}   ms`);
  row('request to outputs painted', total);
  row('  assembly in the worker', col((t) => t.assembleMs));
  row('  request to result received', col((t) => t.received - t.requested));
  row('  putting the outputs in view', col((t) => t.shown - t.received));
  for (const k of Object.keys(times[0].stages)) row(`      ${k}`, col((t) => t.stages[k]));
  row('  to the next painted frame', col((t) => t.painted - t.shown));
  const m = median(total);
  missed = m > 150;
  console.log(`  target: median <= 150 ms: ${missed ? 'MISSED' : 'met'}`);
  console.log(`  browser: ${await session.browser.version()}`);
} finally {
  await session.close();
}
process.exit(missed ? 3 : 0);
