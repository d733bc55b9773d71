// A run's result as the page uses it: the records by source line,
// listing line and address, the symbols and labels, the names with their
// places, the marks and the rows of the errors list. Plain data and
// functions, without the page: node's test runner checks them
// (tests/web/unit/).

const hex4 = (v) => v.toString(16).toUpperCase().padStart(4, '0');

// For a table of rows of `stride` integers: the first row whose `field`
// is n, for each n (-1 where there is none). Rows come in source order, and
// so in listing order: the rows of one line are a run of neighbours.
export function indexBy(R, stride, field) {
  const n = R.length / stride;
  let lines = 0;
  for (let k = 0; k < n; ++k) lines = Math.max(lines, R[k * stride + field] + 1);
  const first = new Int32Array(lines + 1).fill(-1);
  for (let k = n - 1; k >= 0; --k) {
    const l = R[k * stride + field];
    if (l >= 0) first[l] = k;
  }
  return first;
}

// The rows whose `field` is `line`, by the index indexBy made.
export function rowsOf(R, stride, first, field, line) {
  const out = [];
  if (line < 0 || line >= first.length) return out;
  for (let k = first[line]; k >= 0 && k < R.length / stride && R[k * stride + field] === line; ++k) out.push(k);
  return out;
}

// NAME TAB value TAB 1|0 lines: the symbols in the order of the report.
export function parseSymbols(text) {
  return text.split('\n').filter(Boolean).map((row) => {
    const [name, value, label] = row.split('\t');
    return { name, value: Number(value), label: label === '1' };
  });
}

const KINDS = { l: 'label', d: 'data', e: 'equ', u: 'undefined' };

function parsePlace(text) {
  const [line, from, to] = text.split(',').map(Number);
  return line >= 0 ? { line, from, to } : null;
}

// NAME TAB kind TAB value TAB definition TAB uses lines, a place being
// line,from,to and the uses apart by ';': a Map by upper-case name.
export function parseNames(text) {
  const names = new Map();
  for (const row of text.split('\n')) {
    if (!row) continue;
    const [name, kind, value, definition, uses] = row.split('\t');
    const key = KINDS[kind] === 'equ' ? `=${name}` : name;  // an EQU name may also be a label
    names.set(key, {
      name, kind: KINDS[kind] || 'undefined', value: Number(value),
      definition: parsePlace(definition), uses: uses ? uses.split(';').map(parsePlace).filter(Boolean) : [],
    });
  }
  return names;
}

// The editor's names of the severities the module numbers 1 to 4.
const SEVERITIES = [null, 'error', 'warning', 'info', 'hint'];

// The marks: rows of integers by `layout`, one message line each, and
// their explanations (each once, ended by RS).
export function parseMarks(ints, layout, messages, explanations = '') {
  const text = messages.split('\n');
  const explained = explanations.split('\x1e');
  const out = [];
  for (let k = 0, i = 0; i + layout.stride <= ints.length; ++k, i += layout.stride) {
    out.push({
      line: ints[i + layout.line], from: ints[i + layout.from], toLine: ints[i + layout.toLine], to: ints[i + layout.to],
      severity: SEVERITIES[ints[i + layout.severity]] || 'error', code: ints[i + layout.code],
      kasm51Line: ints[i + layout.kasm51Line], message: text[k] || '',
      explanation: explained[ints[i + layout.explanation]] || '',
    });
  }
  return out;
}

// A mark's row in the errors list: the editor's line number, and
// kasm51's where it counts the line otherwise (after a line it reads as
// several).
export function errorRow(mark) {
  let where = `line ${mark.line + 1}`;
  if (mark.kasm51Line > 0 && mark.kasm51Line !== mark.line + 1) where += ` (kasm51 line ${mark.kasm51Line})`;
  const kind = { warning: ' (a warning)', info: ' (a note)', hint: ' (a hint)' }[mark.severity] || '';
  return `${where}: ${mark.message}${kind}`;
}

// The mark after (direction 1) or before (-1) the cursor's line and
// column, around the ends; -1 when there is none.
export function nextMark(marks, line, column, direction) {
  if (!marks.length) return -1;
  const after = (m) => m.line > line || (m.line === line && m.from > column);
  const before = (m) => m.line < line || (m.line === line && m.from < column);
  if (direction > 0) {
    const i = marks.findIndex(after);
    return i >= 0 ? i : 0;
  }
  for (let i = marks.length - 1; i >= 0; --i) if (before(marks[i])) return i;
  return marks.length - 1;
}

// The labels by address, and their addresses in order.
export function labelsOf(symbols) {
  const labels = new Map();
  for (const s of symbols) {
    if (!s.label) continue;
    if (!labels.has(s.value)) labels.set(s.value, []);
    labels.get(s.value).push(s.name);
  }
  return { labels, addresses: [...labels.keys()].sort((a, b) => a - b) };
}

// The nearest label at or before an address, as NAME+offset; '' when
// there is none.
export function nearestLabel(addresses, labels, address) {
  let lo = 0;
  let hi = addresses.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (addresses[mid] <= address) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  if (found < 0) return '';
  return `${labels.get(addresses[found])[0]}+${address - addresses[found]}`;
}

// The part of the 64 KB the memory picture shows: the smallest aligned
// square of 16 x 16, 32 x 32, ... 256 x 256 addresses that holds every
// address of the program (cells not 0); all of it when there is none.
export function zoomOf(cells) {
  let lo = -1;
  let hi = -1;
  if (cells && cells.length === 65536) {
    for (let a = 0; a < 65536; ++a) if (cells[a]) { lo = a; break; }
    for (let a = 65535; a >= 0; --a) if (cells[a]) { hi = a; break; }
  }
  if (lo < 0) return { start: 0, columns: 256, span: 65536 };
  for (let columns = 16; columns < 256; columns *= 2) {
    const span = columns * columns;
    const start = lo - (lo % span);
    if (hi < start + span) return { start, columns, span };
  }
  return { start: 0, columns: 256, span: 65536 };
}

// What the page needs of a run's result.
export function prepare(r) {
  const rec = r.layout.records;
  const R = r.records;
  const owner = new Int32Array(65536).fill(-1);
  for (let k = 0, n = R.length / rec.stride; k < n; ++k) {
    const at = R[k * rec.stride + rec.address];
    for (let b = 0; b < R[k * rec.stride + rec.bytes]; ++b) owner[(at + b) & 0xffff] = k;
  }
  const symbols = parseSymbols(r.symbols);
  const { labels, addresses } = labelsOf(symbols);
  const marks = parseMarks(r.marks, r.layout.marks, r.markMessages, r.explanations);
  return {
    r, R, rec, owner, symbols, labels, labelAddresses: addresses, marks,
    errorRows: marks.map(errorRow),
    names: null,  // asked for when first needed (parseNames)
    bySource: indexBy(R, rec.stride, rec.sourceLine),
    byListing: indexBy(R, rec.stride, rec.listingLine),
    zoom: zoomOf(r.cells.length ? r.cells : null),
    // A result the outputs come from: no error and no warning kasm51 counts.
    good: r.status === 0,
  };
}

// A field of record k.
export function field(p, k, name) {
  return p.R[k * p.rec.stride + p.rec[name]];
}

// The records of a source line or a listing line.
export function recordsOfSource(p, line) {
  return rowsOf(p.R, p.rec.stride, p.bySource, p.rec.sourceLine, line);
}
export function recordsOfListing(p, line) {
  return rowsOf(p.R, p.rec.stride, p.byListing, p.rec.listingLine, line);
}

// [address, count] of the bytes the records put in code memory.
export function rangesOf(p, ks) {
  return ks.filter((k) => field(p, k, 'bytes') > 0).map((k) => [field(p, k, 'address'), field(p, k, 'bytes')]);
}

export { hex4 };
