// The page's file server (web/serve.mjs), under node's test runner:
//   node --test tests/web/serve_test.mjs
// A file error answers with its status and the server goes on; files carry
// ETags and are revalidated with them; text and the module are sent gzipped
// to a client that takes it; nothing outside the folder, no dot file and no
// link out of it is served; a refusal is a plain status line; a file
// replaced during the requests is answered whole; a bad port argument gets
// the usage line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { mkdtempSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request, STATUS_CODES } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawn, spawnSync } from 'node:child_process';
import { gunzipSync } from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const serveScript = join(root, 'web', 'serve.mjs');
const { serve } = await import(serveScript);

let dir, server, port;
const page = '<!doctype html>' + '<p>kasm51</p>\n'.repeat(2000);
const wasm = Buffer.alloc(50000, 7);

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kasm51-serve-'));
  mkdirSync(join(dir, 'site'));
  writeFileSync(join(dir, 'site', 'index.html'), page);
  writeFileSync(join(dir, 'site', 'kasm51.wasm'), wasm);
  writeFileSync(join(dir, 'site', '.hidden'), 'secret');
  writeFileSync(join(dir, 'outside.txt'), 'secret');
  symlinkSync(join(dir, 'outside.txt'), join(dir, 'site', 'link.txt'));
  server = await serve(join(dir, 'site'), 0);
  port = server.address().port;
});

after(() => {
  server.close();
  rmSync(dir, { recursive: true, force: true });
});

// One request; resolves to { status, headers, body (a Buffer) }.
function get(path, headers = {}, method = 'GET') {
  return new Promise((ok, fail) => {
    const req = request({ host: '127.0.0.1', port, path, method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', fail);
    req.end();
  });
}

test('the page, with an ETag that a second request revalidates', async () => {
  const first = await get('/');
  assert.equal(first.status, 200);
  assert.equal(first.body.toString(), page);
  assert.match(first.headers['content-type'], /^text\/html/);
  assert.equal(first.headers['x-content-type-options'], 'nosniff');
  assert.ok(first.headers.etag, 'an ETag');
  assert.ok(first.headers['last-modified'], 'a Last-Modified');
  const again = await get('/index.html', { 'If-None-Match': first.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
});

test('the page and the module gzipped for a client that takes it', async () => {
  for (const [path, bytes, type] of [['/index.html', Buffer.from(page), /^text\/html/], ['/kasm51.wasm', wasm, /^application\/wasm/]]) {
    const res = await get(path, { 'Accept-Encoding': 'gzip' });
    assert.equal(res.status, 200, path);
    assert.match(res.headers['content-type'], type, path);
    assert.equal(res.headers['content-encoding'], 'gzip', path);
    assert.ok(res.body.length < bytes.length / 10, `${path}: ${res.body.length} bytes`);
    assert.deepEqual(gunzipSync(res.body), bytes, path);
  }
  const plain = await get('/kasm51.wasm');
  assert.equal(plain.headers['content-encoding'], undefined);
  assert.deepEqual(plain.body, wasm);
});

test('nothing outside the folder, no dot file, no link out of it', async () => {
  for (const path of ['/../outside.txt', '/%2e%2e/outside.txt', '/.hidden', '/link.txt', '/missing.js', '/%00', '/%']) {
    const res = await get(path);
    assert.ok(res.status >= 400 && res.status < 500, `${path}: ${res.status}`);
    assert.ok(!res.body.toString().includes('secret'), path);
  }
  assert.equal((await get('/', {}, 'POST')).status, 405);
});

test('a file error is answered with its status and the server goes on', async (t) => {
  // As a rebuild that removes a file between finding it and opening it, or
  // a file that cannot be read: the opening fails.
  for (const [code, status] of [['ENOENT', 404], ['EACCES', 500], ['EMFILE', 500]]) {
    t.mock.method(fs.promises, 'open', async () => {
      throw Object.assign(new Error(`${code}: ${dir}/site/index.html`), { code });
    });
    const res = await get('/index.html');
    t.mock.restoreAll();
    assert.equal(res.status, status, code);
    assert.ok(!res.body.toString().includes(dir), `${code}: the path shown`);
    assert.equal((await get('/index.html')).status, 200, `after ${code}`);
  }
});

test('a refusal is a plain status line: no stack trace, no path', async () => {
  for (const [path, status] of [['/../../etc/passwd', 403], ['/nothing.js', 404], ['/.hidden', 404], ['/%', 400]]) {
    const res = await get(path);
    assert.equal(res.status, status, path);
    assert.match(res.headers['content-type'], /^text\/plain/, path);
    assert.equal(res.body.toString(), `${status} ${STATUS_CODES[status]}\n`, path);
  }
});

test('a single range', async () => {
  const res = await get('/kasm51.wasm', { Range: 'bytes=10-19' });
  assert.equal(res.status, 206);
  assert.equal(res.headers['content-range'], `bytes 10-19/${wasm.length}`);
  assert.deepEqual(res.body, wasm.subarray(10, 20));
  assert.equal((await get('/kasm51.wasm', { Range: `bytes=${wasm.length}-` })).status, 416);
});

test('a file replaced while it is asked for: each answer is one whole file', async () => {
  // Another process renames two versions of different lengths into place,
  // turn about, until told to stop; each answer must be one of them, its
  // length that of its bytes.
  const versions = ['short\n', 'a much longer version of the file\n'.repeat(3000)];
  const swap = join(dir, 'swap.mjs');
  writeFileSync(swap, `
    import { renameSync, writeFileSync } from 'node:fs';
    const [site, ...versions] = process.argv.slice(2);
    process.stdin.on('data', () => process.exit(0));
    process.stdout.write('ready\\n');
    for (let i = 0; ; i++) {
      writeFileSync(site + '/.next', versions[i % 2]);
      renameSync(site + '/.next', site + '/swapped.txt');
      if (i % 50 === 0) await new Promise((ok) => setImmediate(ok));
    }`);
  writeFileSync(join(dir, 'site', 'swapped.txt'), versions[0]);
  const swapper = spawn(process.execPath, [swap, join(dir, 'site'), ...versions], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((ok) => swapper.stdout.once('data', ok));
  try {
    for (let i = 0; i < 200; i++) {
      const res = await get('/swapped.txt');
      assert.equal(res.status, 200);
      assert.equal(Number(res.headers['content-length']), res.body.length, `request ${i}`);
      assert.ok(versions.includes(res.body.toString()), `request ${i}: ${res.body.length} bytes`);
    }
  } finally {
    const ended = new Promise((ok) => swapper.once('exit', ok));
    swapper.stdin.end('stop\n');
    await ended;
  }
});

test('a bad port argument gets the usage line', () => {
  for (const port of ['abc', '-1', '65536', '80x']) {
    const run = spawnSync(process.execPath, [serveScript, dir, port], { encoding: 'utf8', timeout: 10000 });
    assert.equal(run.status, 2, port);
    assert.match(run.stderr, /^usage: node serve\.mjs DIR \[PORT\]/, port);
    assert.ok(!run.stderr.includes('    at '), `${port}: a stack trace`);
  }
});
