// The picture of the 64 KB code memory: one cell per address, 256 to a
// row, coloured by what the address holds (code, data, a gap filled with
// zero bytes, nothing), with a mark at every label, the addresses of the
// line under the pointer lit, and the address under the pointer told.

const SIZE = 2;  // CSS pixels per address
export const COLOURS = {
  outside: [246, 247, 249],
  gap: [196, 200, 207],
  code: [40, 110, 200],
  data: [32, 160, 96],
  reserved: [230, 190, 90],
  label: [220, 30, 60],
};
const BY_CELL = [COLOURS.outside, COLOURS.gap, COLOURS.code, COLOURS.data, COLOURS.reserved];
export const CELL_NAMES = ['not part of the program', 'gap, filled with a zero byte', 'code', 'data (DB/DW)',
  'reserved by DS, not written'];

export class MemoryPicture {
  constructor(canvas, overlay, { onHover }) {
    this.canvas = canvas;
    this.overlay = overlay;
    for (const c of [canvas, overlay]) {
      c.width = 256 * SIZE;
      c.height = 256 * SIZE;
    }
    this.ctx = canvas.getContext('2d');
    this.octx = overlay.getContext('2d');
    this.image = this.ctx.createImageData(256 * SIZE, 256 * SIZE);
    this.cells = null;
    this.lit = [];
    const at = (event) => {
      const rect = overlay.getBoundingClientRect();
      const x = Math.floor(((event.clientX - rect.left) / rect.width) * 256);
      const y = Math.floor(((event.clientY - rect.top) / rect.height) * 256);
      return x >= 0 && x < 256 && y >= 0 && y < 256 ? y * 256 + x : -1;
    };
    overlay.addEventListener('mousemove', (e) => onHover(at(e)));
    overlay.addEventListener('mouseleave', () => onHover(-1));
  }

  // cells: what each address holds (0 to 4); labels: their addresses.
  draw(cells, labels) {
    this.cells = cells;
    const data = this.image.data;
    const row = 256 * SIZE * 4;
    for (let a = 0; a < 65536; ++a) {
      const c = cells ? BY_CELL[cells[a]] || COLOURS.outside : COLOURS.outside;
      const x = (a & 255) * SIZE;
      const y = (a >> 8) * SIZE;
      for (let dy = 0; dy < SIZE; ++dy) {
        let p = (y + dy) * row + x * 4;
        for (let dx = 0; dx < SIZE; ++dx, p += 4) {
          data[p] = c[0];
          data[p + 1] = c[1];
          data[p + 2] = c[2];
          data[p + 3] = 255;
        }
      }
    }
    // A label: the upper half of its cell in the label colour.
    for (const a of labels) {
      const x = (a & 255) * SIZE;
      const y = (a >> 8) * SIZE;
      for (let dx = 0; dx < SIZE; ++dx) {
        const p = y * row + (x + dx) * 4;
        data[p] = COLOURS.label[0];
        data[p + 1] = COLOURS.label[1];
        data[p + 2] = COLOURS.label[2];
      }
    }
    this.ctx.putImageData(this.image, 0, 0);
    this.light([]);
  }

  // Lights the addresses of `ranges` ([address, count] pairs).
  light(ranges) {
    this.lit = ranges;
    const o = this.octx;
    o.clearRect(0, 0, 256 * SIZE, 256 * SIZE);
    if (!ranges.length) return;
    o.fillStyle = 'rgba(255, 170, 0, 0.95)';
    o.strokeStyle = 'rgba(0, 0, 0, 0.9)';
    o.lineWidth = 1;
    for (const [start, count] of ranges) {
      for (let i = 0; i < count; ++i) {
        const a = (start + i) & 0xffff;
        o.fillRect((a & 255) * SIZE, (a >> 8) * SIZE, SIZE, SIZE);
      }
    }
    // A ring around the first lit address, so that one byte is seen too.
    const a = ranges[0][0] & 0xffff;
    o.strokeRect((a & 255) * SIZE - 3.5, (a >> 8) * SIZE - 3.5, SIZE + 7, SIZE + 7);
  }
}
