// The picture of the 64 KB code memory: one cell per address, 256 to a
// row, coloured by what the address holds (code, data, a gap filled with
// zero bytes, nothing), a mark at every label, and beside it one row of
// 256 addresses magnified, with each byte's value. The addresses of the
// line under the pointer are lit; the address under the pointer is told.

export const COLOURS = {
  outside: [246, 247, 249],
  gap: [196, 200, 207],
  code: [40, 110, 200],
  data: [32, 160, 96],
  reserved: [230, 190, 90],
  label: [220, 30, 60],
};
const BY_CELL = [COLOURS.outside, COLOURS.gap, COLOURS.code, COLOURS.data, COLOURS.reserved];
const css = (c) => `rgb(${c[0]}, ${c[1]}, ${c[2]})`;
export const CELL_NAMES = ['not part of the program', 'gap, filled with a zero byte', 'code', 'data (DB/DW)',
  'reserved by DS, not written'];

const CELL = 16;  // CSS pixels of a magnified address

export class MemoryPicture {
  // overview, overviewLit: 256 x 256 canvases, one pixel an address;
  // detail, detailLit: 256 x 256 canvases, 16 x 16 addresses of one row.
  constructor({ overview, overviewLit, detail, detailLit, onHover }) {
    this.ratio = Math.max(1, Math.round(window.devicePixelRatio || 1));
    for (const c of [overview, overviewLit]) {
      c.width = 256;
      c.height = 256;
    }
    for (const c of [detail, detailLit]) {
      c.width = 256 * this.ratio;
      c.height = 256 * this.ratio;
    }
    this.ctx = overview.getContext('2d');
    this.octx = overviewLit.getContext('2d');
    this.dctx = detail.getContext('2d');
    this.dlit = detailLit.getContext('2d');
    this.image = this.ctx.createImageData(256, 256);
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
    overviewLit.addEventListener('mousemove', (e) => {
      const at = cellAt(e, overviewLit, 256);
      if (at && at[1] !== this.row) this.magnify(at[1]);
      onHover(at ? at[1] * 256 + at[0] : -1);
    });
    detailLit.addEventListener('mousemove', (e) => {
      const at = cellAt(e, detailLit, 16);
      onHover(at ? this.row * 256 + at[1] * 16 + at[0] : -1);
    });
    for (const c of [overviewLit, detailLit]) c.addEventListener('mouseleave', () => onHover(-1));
  }

  // cells: what each address holds (0 to 4) or null; bytes: the memory;
  // labels: the labels' addresses.
  draw(cells, bytes, labels) {
    this.cells = cells;
    this.bytes = bytes;
    this.labels = new Set(labels);
    const data = this.image.data;
    for (let a = 0, p = 0; a < 65536; ++a, p += 4) {
      const c = cells ? BY_CELL[cells[a]] || COLOURS.outside : COLOURS.outside;
      data[p] = c[0];
      data[p + 1] = c[1];
      data[p + 2] = c[2];
      data[p + 3] = 255;
    }
    for (const a of labels) {
      const p = (a & 0xffff) * 4;
      data[p] = COLOURS.label[0];
      data[p + 1] = COLOURS.label[1];
      data[p + 2] = COLOURS.label[2];
    }
    this.ctx.putImageData(this.image, 0, 0);
    // The row magnified: the first row that holds the program.
    let first = 0;
    if (cells) while (first < 65536 && cells[first] === 0) ++first;
    this.magnify(first < 65536 ? first >> 8 : 0);
    this.light([]);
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

  // Lights the addresses of `ranges` ([address, count] pairs) in both.
  light(ranges) {
    this.lit = ranges;
    const o = this.octx;
    o.clearRect(0, 0, 256, 256);
    const d = this.dlit;
    d.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    d.clearRect(0, 0, 256, 256);
    if (!ranges.length) return;
    o.fillStyle = 'rgba(255, 170, 0, 1)';
    d.strokeStyle = 'rgba(255, 140, 0, 1)';
    d.lineWidth = 2.5;
    for (const [start, count] of ranges) {
      for (let i = 0; i < count; ++i) {
        const a = (start + i) & 0xffff;
        o.fillRect(a & 255, a >> 8, 1, 1);
        if (a >> 8 === this.row) d.strokeRect((a & 15) * CELL + 1, ((a >> 4) & 15) * CELL + 1, CELL - 3, CELL - 3);
      }
    }
    // A ring around the first lit address, so that one byte is seen too.
    const a = ranges[0][0] & 0xffff;
    o.strokeStyle = 'rgba(0, 0, 0, 0.9)';
    o.lineWidth = 1;
    o.strokeRect((a & 255) - 3.5, (a >> 8) - 3.5, 8, 8);
  }
}
