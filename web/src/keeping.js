// The author's text across reloads (localStorage), the text that a newly
// loaded example or shared program replaced, and the share link: the
// program's UTF-8 bytes, deflated, in base64url behind "#z=" in the URL's
// fragment, which never reaches a server (an exercise's link, behind
// "#x=", the same way); the board on its pins behind "&board=default", or
// a board file's text deflated behind "&bz=".

const KEPT = 'kasm51.source';
const PREVIOUS = 'kasm51.previous';

function read(key) {
  try {
    const raw = localStorage.getItem(key);
    if (raw == null) return null;
    const value = JSON.parse(raw);
    return typeof value.text === 'string' ? { text: value.text, name: String(value.name || 'program') } : null;
  } catch {
    return null;
  }
}

function write(key, text, name) {
  try {
    localStorage.setItem(key, JSON.stringify({ text, name }));
    return '';
  } catch (e) {
    return e && e.name === 'QuotaExceededError' ? 'the text is larger than the browser keeps' : String(e);
  }
}

export function loadKept() {
  return read(KEPT);
}

// Keeps the text; returns '' or why it could not be kept.
export function keep(text, name) {
  return write(KEPT, text, name);
}

export function keepPrevious(text, name) {
  if (text) write(PREVIOUS, text, name);
}

// The text kept as the one before; with `remove`, it is taken away.
export function takePrevious(remove) {
  const previous = read(PREVIOUS);
  if (remove) {
    try {
      localStorage.removeItem(PREVIOUS);
    } catch {
      // nothing to remove
    }
  }
  return previous;
}

function toBase64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A shared program larger than this is refused: a small link may inflate
// to far more than a page should take.
const MAX_SHARED = 8 << 20;

async function through(stream, bytes, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      await reader.cancel();
      throw new Error('too large');
    }
    chunks.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

// The longest link made: longer ones are not kept whole by every browser,
// mail program and chat.
export const MAX_LINK = 32 * 1024;

// A text deflated and written in base64url.
async function pack(text) {
  return toBase64url(await through(new CompressionStream('deflate-raw'), new TextEncoder().encode(text)));
}

// A packed text read back; throws with why when it is damaged or too large.
async function unpack(packed) {
  let bytes;
  try {
    bytes = await through(new DecompressionStream('deflate-raw'), fromBase64url(packed), MAX_SHARED);
  } catch (e) {
    throw new Error(e && e.message === 'too large' ? 'the program in it is too large' : 'it is damaged or cut short');
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new Error('it is damaged');
  }
}

// A link to this page that carries `text` behind `tag` ("#z=" a program,
// "#x=" an exercise), then `extra`: {link}, or {tooLong: length} when it
// would be longer than MAX_LINK.
export async function packedLink(text, href, tag, extra = '') {
  const link = `${href.split('#')[0]}${tag}${await pack(text)}${extra}`;
  return link.length > MAX_LINK ? { tooLong: link.length } : { link };
}

// A program's link; `board`: '' (none), 'default' or a board file's text,
// carried too.
export async function shareLink(text, href, board = '') {
  const extra = board === 'default' ? '&board=default' : board ? `&bz=${await pack(board)}` : '';
  return packedLink(text, href, '#z=', extra);
}

// What a link's fragment carries behind `tag`: null for nothing, {text}
// for a text, {broken: why} for a link that is damaged or cut short.
export async function packedText(hash, tag) {
  if (!hash.startsWith(tag)) return null;
  const m = /^#[a-z]=([A-Za-z0-9_-]*)$/.exec(hash);
  if (!m) return { broken: 'it holds characters a share link never has' };
  try {
    return { text: await unpack(m[1]) };
  } catch (e) {
    return { broken: e.message };
  }
}

// What a program's link carries: null for no program, {text} for one
// ({text, board} when it carries a board too), {broken: why} for a link
// that is damaged or cut short.
export async function sharedProgram(hash) {
  if (!hash.startsWith('#z=')) return null;
  const m = /^#z=([A-Za-z0-9_-]*)(&board=default|&bz=([A-Za-z0-9_-]*))?$/.exec(hash);
  if (!m) return { broken: 'it holds characters a share link never has' };
  try {
    const text = await unpack(m[1]);
    const board = m[2] === '&board=default' ? 'default' : m[3] !== undefined ? await unpack(m[3]) : undefined;
    return board === undefined ? { text } : { text, board };
  } catch (e) {
    return { broken: e.message };
  }
}
