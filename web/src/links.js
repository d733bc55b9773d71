// The links between the source, the listing and the memory picture: the
// pointer on a source line lights its listing line and its bytes (and the
// magnified row follows them), the pointer on a listing line or an
// address lights the others, and the address under the pointer is told.
import { light } from './views.js';
import { CELL_NAMES } from './memory.js';
import { field, hex4, nearestLabel, rangesOf, recordsOfListing, recordsOfSource } from './records.js';

const hex2 = (v) => v.toString(16).toUpperCase().padStart(2, '0');

export class Links {
  // outputs(): the result whose listing and memory are in view; fresh():
  // whether it is of the text in the editor (else its source lines are
  // not the editor's).
  constructor({ editor, listing, memory, info, outputs, fresh }) {
    Object.assign(this, { editor, listing, memory, info, outputs, fresh });
    this.linked = '';
  }

  // What the pointer last lit, so that a move within the same line or
  // address does nothing; a new result forgets it.
  once(key) {
    if (key === this.linked) return false;
    this.linked = key;
    return true;
  }

  forget() {
    this.linked = '';
  }

  clear() {
    light(this.editor, [], false);
    light(this.listing, [], false);
    this.memory.light([]);
  }

  source(line) {
    if (!this.once(`source ${line}`)) return;
    const p = this.outputs();
    if (!p || line < 0) return this.clear();
    light(this.editor, [line], false);
    if (!this.fresh()) return;
    const ks = recordsOfSource(p, line);
    light(this.listing, ks.map((k) => field(p, k, 'listingLine')).filter((l) => l >= 0), true);
    this.memory.light(rangesOf(p, ks), true);
  }

  listingLine(line) {
    if (line < 0) return this.source(-1);
    const p = this.outputs();
    if (!this.once(`listing ${line}`) || !p) return;
    const ks = recordsOfListing(p, line);
    light(this.listing, [line], false);
    light(this.editor, this.fresh() ? ks.map((k) => field(p, k, 'sourceLine')) : [], true);
    this.memory.light(rangesOf(p, ks));
  }

  // A symbol's definition line (-1: none) and a label's address (-1: none).
  definition(line, address) {
    this.linked = 'symbol';
    light(this.editor, line >= 0 ? [line] : [], false);
    this.memory.light(address >= 0 ? [[address, 1]] : [], true);
  }

  address(address) {
    const p = this.outputs();
    if (!p || address < 0) {
      this.info.textContent = 'point at the picture (or Tab to it and use the arrow keys) to see an address';
      this.source(-1);
      return;
    }
    if (!this.once(`address ${address}`)) return;
    const cells = p.r.cells;
    const kind = cells.length ? cells[address] : 0;
    let text = `${hex4(address)}h`;
    if (kind >= 1 && kind <= 3) text += `: ${hex2(p.r.memory[address])}h`;
    text += ` · ${CELL_NAMES[kind]}`;
    const here = p.labels.get(address);
    if (here) text += ` · label ${here.join(', ')}`;
    else {
      const before = nearestLabel(p.labelAddresses, p.labels, address);
      if (before) text += ` · ${before}`;
    }
    const k = p.owner[address];
    if (k >= 0) {
      const line = field(p, k, 'sourceLine');
      text += ` · line ${line + 1}`;
      light(this.editor, this.fresh() ? [line] : [], true);
      light(this.listing, field(p, k, 'listingLine') >= 0 ? [field(p, k, 'listingLine')] : [], true);
      this.memory.light([[field(p, k, 'address'), field(p, k, 'bytes')]]);
    } else {
      light(this.editor, [], false);
      light(this.listing, [], false);
      this.memory.light([[address, 1]]);
    }
    this.info.textContent = text;
  }
}
