// A static file server for the built page, on the loopback address only.
//
//   node serve.mjs DIR [PORT]     (PORT 0: any free port; the default 8051)
//
// Prints "serving DIR at http://127.0.0.1:PORT/" once it listens. Serves
// GET and HEAD of the files below DIR, nothing else: no directory
// listings, no dot files, no path outside DIR, no symbolic links out of
// it. Each answer is one whole file: it is opened once and its bytes read
// through that descriptor, so that a file replaced meanwhile (a rebuild
// renames a new one into place) is answered with the old file or the new
// one, never the length of one and the bytes of the other. Every file
// carries an ETag (of its bytes) and Last-Modified, a request that has it
// already gets 304, a single range gets 206; compression gzips what a
// client takes gzipped. A refusal or a file error (EACCES, ENOENT while a
// rebuild replaces it, EMFILE) is answered with a plain status line and
// the server goes on: no stack trace, no path of the machine.
import { createServer, STATUS_CODES } from 'node:http';
import fs, { realpathSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import compression from 'compression';
import etag from 'etag';
import fresh from 'fresh';
import mime from 'mime-types';
import parseRange from 'range-parser';

const USAGE = 'usage: node serve.mjs DIR [PORT]   (PORT: 0 to 65535, 0 for any free port; default 8051)';

// Thrown for a request refused with `status`.
class Refused extends Error {
  constructor(status) {
    super(STATUS_CODES[status]);
    this.status = status;
  }
}

// The path asked for, decoded; a path that cannot be decoded, or that
// climbs out with "..", is refused.
function askedPath(url) {
  const raw = url.split('?')[0];
  let path;
  try {
    if (decodeURIComponent(raw).split('/').includes('..')) throw new Refused(403);
    path = decodeURIComponent(new URL(raw, 'http://127.0.0.1').pathname);
  } catch (err) {
    throw err instanceof Refused ? err : new Refused(400);
  }
  if (path.includes('\0')) throw new Refused(400);
  // No dot file or dot folder, as if it were not there.
  if (path.split('/').some((part) => part.startsWith('.'))) throw new Refused(404);
  return path;
}

// The file that answers `path`: inside root once links are followed,
// index.html for a folder. Returns { file } or { redirect } for a folder
// asked for without its closing slash.
async function locate(root, path) {
  let file;
  try {
    file = await fs.promises.realpath(join(root, path));
  } catch {
    throw new Refused(404);
  }
  if (file !== root && !file.startsWith(root + sep)) throw new Refused(404);
  const stat = await fs.promises.stat(file);
  if (!stat.isDirectory()) return { file };
  if (!path.endsWith('/')) return { redirect: path + '/' };
  return locate(root, path + 'index.html');
}

// The file's bytes and its times, read through one descriptor.
async function readWhole(file) {
  const handle = await fs.promises.open(file, 'r');
  try {
    const stat = await handle.stat();
    if (!stat.isFile()) throw new Refused(404);
    return { stat, bytes: await handle.readFile() };
  } finally {
    await handle.close();
  }
}

// The status that answers an error of the file system.
function errorStatus(err) {
  if (err instanceof Refused) return err.status;
  return ['ENOENT', 'ENOTDIR', 'ENAMETOOLONG'].includes(err.code) ? 404 : 500;
}

// A plain answer: the status line as text, nothing more.
function answerPlain(req, res, status, headers = {}) {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  const body = `${status} ${STATUS_CODES[status]}\n`;
  res.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    'X-Content-Type-Options': 'nosniff',
    ...headers,
  });
  res.end(req.method === 'HEAD' ? undefined : body);
}

async function answerFile(root, req, res) {
  const found = await locate(root, askedPath(req.url));
  if (found.redirect) {
    answerPlain(req, res, 301, { Location: encodeURI(found.redirect) });
    return;
  }
  const { stat, bytes } = await readWhole(found.file);
  const headers = {
    'Content-Type': mime.contentType(extname(found.file)) || 'application/octet-stream',
    'Cache-Control': 'no-cache',  // always revalidated, by its ETag
    'X-Content-Type-Options': 'nosniff',
    'Accept-Ranges': 'bytes',
    ETag: etag(bytes),
    'Last-Modified': stat.mtime.toUTCString(),
  };
  if (fresh(req.headers, { etag: headers.ETag, 'last-modified': headers['Last-Modified'] })) {
    res.writeHead(304, headers).end();
    return;
  }
  let body = bytes;
  let status = 200;
  if (req.headers.range) {
    const ranges = parseRange(bytes.length, req.headers.range, { combine: true });
    if (ranges === -1) {
      answerPlain(req, res, 416, { 'Content-Range': `bytes */${bytes.length}` });
      return;
    }
    if (Array.isArray(ranges) && ranges.type === 'bytes' && ranges.length === 1) {
      const { start, end } = ranges[0];
      body = bytes.subarray(start, end + 1);
      status = 206;
      headers['Content-Range'] = `bytes ${start}-${end}/${bytes.length}`;
    }
  }
  headers['Content-Length'] = body.length;
  res.writeHead(status, headers);
  res.end(req.method === 'HEAD' ? undefined : body);
}

export function serve(dir, port = 8051) {
  const root = realpathSync(resolve(dir));
  const compress = compression();
  const server = createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    compress(req, res, () => {
      answerFile(root, req, res).catch((err) => answerPlain(req, res, errorStatus(err)));
    });
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok(server));
  });
}

// The port argument: a whole number from 0 to 65535, or undefined.
export function parsePort(text) {
  if (text === undefined) return 8051;
  if (!/^[0-9]{1,5}$/.test(text) || Number(text) > 65535) return undefined;
  return Number(text);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const port = parsePort(args[1]);
  if (!args[0] || args.length > 2 || port === undefined) {
    console.error(USAGE);
    process.exit(2);
  }
  try {
    const server = await serve(args[0], port);
    console.log(`serving ${args[0]} at http://127.0.0.1:${server.address().port}/`);
  } catch (err) {
    console.error(`serve.mjs: cannot serve ${args[0]} at port ${port}: ${err.message}`);
    process.exit(1);
  }
}
