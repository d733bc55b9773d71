// A static file server for the built page, on the loopback address only.
//
//   node serve.mjs DIR [PORT]     (PORT 0: any free port; the default 8051)
//
// Prints "serving DIR at http://127.0.0.1:PORT/" once it listens. Serves
// GET and HEAD of the files below DIR, nothing else: no directory
// listings, no dot files, no path outside DIR, no symbolic links out of
// it. The files go through serve-static (send): an ETag and Last-Modified
// on every file, 304 for a request that has it already, ranges, and a
// file error (EACCES, ENOENT while a rebuild replaces it, EMFILE) answered
// with its status instead of ending the server; compression gzips what a
// client takes gzipped.
import { createServer } from 'node:http';
import { realpathSync } from 'node:fs';
import { realpath } from 'node:fs/promises';
import { join, resolve, sep } from 'node:path';
import compression from 'compression';
import finalhandler from 'finalhandler';
import serveStatic from 'serve-static';

const USAGE = 'usage: node serve.mjs DIR [PORT]   (PORT: 0 to 65535, 0 for any free port; default 8051)';

// Whether the path asked for leads to a file inside root once links are
// followed (or to nothing, which the file server then answers with 404).
async function inside(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  } catch {
    return false;
  }
  if (path.includes('\0')) return false;
  try {
    const file = await realpath(join(root, path));
    return file === root || file.startsWith(root + sep);
  } catch {
    return true;
  }
}

export function serve(dir, port = 8051) {
  const root = realpathSync(resolve(dir));
  const files = serveStatic(root, {
    index: ['index.html'],
    dotfiles: 'ignore',
    fallthrough: false,
    setHeaders(res) {
      res.setHeader('Cache-Control', 'no-cache');  // always revalidated, by its ETag
      res.setHeader('X-Content-Type-Options', 'nosniff');
    },
  });
  const compress = compression();
  const server = createServer(async (req, res) => {
    const done = finalhandler(req, res);
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    if (!(await inside(root, req.url))) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    compress(req, res, (err) => (err ? done(err) : files(req, res, done)));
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
