// The picture of the code memory: one cell per address, coloured by what
// the address holds (code, data, a gap filled with zero bytes, nothing), a
// mark at every label, over the part of the 64 KB the program uses (a
// square of 16 x 16 addresses up to all of it, 256 x 256); beside it one
// row of 256 addresses magnified, with each byte's value. The addresses of
// the line under the pointer are lit, and the magnified row follows them;
// the address under the pointer (or the keyboard's, with the arrow keys)
// is told.

export const COLOURS = {
  outside: [246, 247, 249],
  gap: [196, 200, 207],
  code: [40, 110, 200],
  data: [24, 128, 72],
  reserved: [230, 190, 90],
  label: [220, 30, 60],
};
const BY_CELL = [COLOURS.outside, COLOURS.gap, COLOURS.code, COLOURS.data, COLOURS.reserved];
const css = (c) => `rgb(${c[0]}, ${c[1]}, ${c[2]})`;
export const CELL_NAMES = ['not part of the program', 'gap, filled with a zero byte', 'code', 'data (DB/DW)',
  'reserved by DS, not written'];

const CELL = 16;  // CSS pixels of a magnified address

export class MemoryPicture {
  // overview, overviewLit: square canvases, one pixel an address of the
  // part shown; detail, detailLit: 16 x 16 addresses of one row.
  constructor({ overview, overviewLit, detail, detailLit, onHover }) {
    this.ratio = Math.max(1, Math.round(window.devicePixelRatio || 1));
    this.overview = overview;
    this.overviewLit = overviewLit;
    this.zoom = { start: 0, columns: 256, span: 65536 };
    this.setZoom(this.zoom);
    for (const c of [detail, detailLit]) {
      c.width = 256 * this.ratio;
      c.height = 256 * this.ratio;
    }
    this.ctx = overview.getContext('2d');
    this.octx = overviewLit.getContext('2d');
    this.dctx = detail.getContext('2d');
    this.dlit = detailLit.getContext('2d');
    this.cells = null;
    this.bytes = null;
    this.labels = new Set();
    this.row = 0;  // the row of 256 addresses magnified
    this.lit = [];
    const cellAt = (event, canvas, per) => {
      const rect = canvas.getBoundingClientRect();
      const x = Math.floor(((event.clientX - rect.left) / rect.width) * per);
      const y = Math.floor(((event.clientY - rect.top) / rect.height) * per);
      return x >= 0 && x < per && y >= 0 && y < per ? [x, y] : null;
    };
    const point = (address) => {
      if (address >= 0 && address >> 8 !== this.row) this.magnify(address >> 8);
      onHover(address);
    };
    overviewLit.addEventListener('mousemove', (e) => {
      const at = cellAt(e, overviewLit, this.zoom.columns);
      point(at ? this.zoom.start + at[1] * this.zoom.columns + at[0] : -1);
    });
    // The keyboard's address: the arrow keys move it, Esc lets it go.
    this.keyAddress = -1;
    overviewLit.tabIndex = 0;
    overviewLit.addEventListener('keydown', (e) => {
      const { start, columns, span } = this.zoom;
      const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns, PageUp: -256, PageDown: 256 };
      if (e.key === 'Escape') {
        this.keyAddress = -1;
        onHover(-1);
        return;
      }
      if (!(e.key in moves)) return;
      e.preventDefault();
      const at = this.keyAddress < 0 ? start : Math.max(start, Math.min(start + span - 1, this.keyAddress + moves[e.key]));
      this.keyAddress = at;
      point(at);
    });
    overviewLit.addEventListener('blur', () => {
      if (this.keyAddress >= 0) onHover(-1);
      this.keyAddress = -1;
    });
    detailLit.addEventListener('mousemove', (e) => {
      const at = cellAt(e, detailLit, 16);
      onHover(at ? this.row * 256 + at[1] * 16 + at[0] : -1);
    });
    for (const c of [overviewLit, detailLit]) c.addEventListener('mouseleave', () => onHover(-1));
  }

  // The part shown: {start, columns, span} (records.js zoomOf).
  setZoom(zoom) {
    this.zoom = zoom;
    for (const c of [this.overview, this.overviewLit]) {
      c.width = zoom.columns;
      c.height = zoom.columns;
    }
    this.image = this.overview.getContext('2d').createImageData(zoom.columns, zoom.columns);
  }

  // cells: what each address holds (0 to 4) or null; bytes: the memory;
  // labels: the labels' addresses; zoom: the part shown.
  draw(cells, bytes, labels, zoom) {
    this.cells = cells;
    this.bytes = bytes;
    this.labels = new Set(labels);
    if (zoom.start !== this.zoom.start || zoom.columns !== this.zoom.columns) this.setZoom(zoom);
    const data = this.image.data;
    for (let i = 0, p = 0; i < zoom.span; ++i, p += 4) {
      const a = zoom.start + i;
      const c = this.labels.has(a) ? COLOURS.label : cells ? BY_CELL[cells[a]] || COLOURS.outside : COLOURS.outside;
      data[p] = c[0];
      data[p + 1] = c[1];
      data[p + 2] = c[2];
      data[p + 3] = 255;
    }
    this.ctx.putImageData(this.image, 0, 0);
    // The row magnified: the first row that holds the program.
    let first = 0;
    if (cells) while (first < 65536 && cells[first] === 0) ++first;
    this.magnify(first < 65536 ? first >> 8 : 0);
    this.light([]);
    this.keyAddress = -1;
  }

  // Magnifies row `row` (addresses row * 256 to row * 256 + 255).
  magnify(row) {
    this.row = row;
    const d = this.dctx;
    const r = this.ratio;
    d.setTransform(r, 0, 0, r, 0, 0);
    d.clearRect(0, 0, 256, 256);
    d.font = '9px "DejaVu Sans Mono", monospace';
    d.textAlign = 'center';
    d.textBaseline = 'middle';
    for (let i = 0; i < 256; ++i) {
      const a = row * 256 + i;
      const kind = this.cells ? this.cells[a] : 0;
      const x = (i & 15) * CELL;
      const y = (i >> 4) * CELL;
      d.fillStyle = css(BY_CELL[kind] || COLOURS.outside);
      d.fillRect(x, y, CELL - 1, CELL - 1);
      if (kind >= 1 && kind <= 3) {
        d.fillStyle = kind === 1 ? '#3d4455' : '#fff';
        d.fillText(this.bytes[a].toString(16).toUpperCase().padStart(2, '0'), x + CELL / 2, y + CELL / 2 + 0.5);
      }
      if (this.labels.has(a)) {
        d.fillStyle = css(COLOURS.label);
        d.fillRect(x, y, CELL - 1, 3);
      }
    }
    this.onMagnify && this.onMagnify(row);
    this.light(this.lit);
  }

  // Lights the addresses of `ranges` ([address, count] pairs) in both;
  // with `follow`, the row of the first is magnified.
  light(ranges, follow = false) {
    if (follow && ranges.length && (ranges[0][0] & 0xffff) >> 8 !== this.row) {
      this.lit = ranges;
      this.magnify((ranges[0][0] & 0xffff) >> 8);
      return;
    }
    this.lit = ranges;
    const o = this.octx;
    const { start, columns, span } = this.zoom;
    o.clearRect(0, 0, columns, columns);
    const d = this.dlit;
    d.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    d.clearRect(0, 0, 256, 256);
    if (!ranges.length) return;
    o.fillStyle = 'rgba(255, 170, 0, 1)';
    d.strokeStyle = 'rgba(255, 140, 0, 1)';
    d.lineWidth = 2.5;
    for (const [at, count] of ranges) {
      for (let i = 0; i < count; ++i) {
        const a = (at + i) & 0xffff;
        const k = a - start;
        if (k >= 0 && k < span) o.fillRect(k % columns, Math.floor(k / columns), 1, 1);
        if (a >> 8 === this.row) d.strokeRect((a & 15) * CELL + 1, ((a >> 4) & 15) * CELL + 1, CELL - 3, CELL - 3);
      }
    }
    // A ring around the first lit address, so that one byte is seen too.
    const k = (ranges[0][0] & 0xffff) - start;
    if (k < 0 || k >= span) return;
    const r = Math.max(1, columns / 64);
    o.strokeStyle = 'rgba(0, 0, 0, 0.9)';
    o.lineWidth = Math.max(0.25, columns / 256);
    o.strokeRect((k % columns) - 1.5 * r, Math.floor(k / columns) - 1.5 * r, 1 + 3 * r, 1 + 3 * r);
  }
}
