// The machine's panes: registers, internal RAM, SFRs, ports, the serial
// terminal and external RAM, built as elements and filled from one
// decoded state (state.js) at a time. No knowledge of the worker here:
// machine.js drives them.
import { hex2, hex4 } from './state.js';
import { SentBytes } from './history.js';

const el = (tag, attrs = {}, ...children) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else e.setAttribute(k, v);
  }
  e.append(...children);
  return e;
};

const PSW_BITS = [['CY', 'carry'], ['AC', 'auxiliary carry'], ['F0', 'flag 0'], ['RS1', 'register bank select 1'],
  ['RS0', 'register bank select 0'], ['OV', 'overflow'], ['-', 'user bit (PSW.1)'], ['P', 'parity of A']];
const P3_NAMES = ['RXD', 'TXD', 'INT0', 'INT1', 'T0', 'T1', 'WR', 'RD'];

// A duration of `cycles` machine cycles (12 periods each) at `clock` Hz.
export function timeText(cycles, clock) {
  const s = (cycles * 12) / clock;
  if (s < 1e-3) return `${(s * 1e6).toFixed(1)} µs`;
  if (s < 1) return `${(s * 1e3).toFixed(3)} ms`;
  return `${s.toFixed(3)} s`;
}

// Flashes an element whose value changed (marked by the class "changed"
// until its value stays the same), without a layout of the page.
const FLASH = [{ backgroundColor: '#ffd23f' }, { backgroundColor: 'transparent' }];
function flash(e) {
  e.classList.add('changed');
  e.animate(FLASH, { duration: 900, easing: 'ease-out' });
}

// A value typed by hand in place of `e` (a click, or Enter or F2 on it):
// Enter writes it through `edit(text)` (a promise of {ok, text}), Escape
// or leaving the field puts the value back. A refusal keeps the field
// open, marked invalid, with the reason as its description.
let fieldCount = 0;
function editOnClick(e, name, edit) {
  const open = () => {
    if (e.querySelector('input')) return;
    const was = e.textContent;
    // No field inside a button: the role comes back with the value.
    const role = e.getAttribute('role');
    if (role) e.removeAttribute('role');
    const back = () => {
      if (role) e.setAttribute('role', role);
      // A value written is in view already (the state shown replaced
      // the field); else the value shown before comes back.
      if (e.contains(input)) e.textContent = was;
      e.focus();
    };
    const why = el('span', { class: 'edit-why', id: `edit-why-${++fieldCount}` });
    const input = el('input', { type: 'text', class: 'edit-field', 'aria-label': `new value of ${name}`, 'aria-describedby': why.id,
      value: was.split(' ')[0], spellcheck: 'false', autocomplete: 'off' });
    let done = false;
    const close = () => {
      done = true;
      back();
    };
    input.addEventListener('keydown', async (k) => {
      k.stopPropagation();
      if (k.key === 'Escape') close();
      if (k.key !== 'Enter') return;
      k.preventDefault();
      const r = await edit(input.value.trim());
      if (r && r.ok) {
        close();
        return;
      }
      input.setAttribute('aria-invalid', 'true');
      why.textContent = r ? r.text : '';
    });
    input.addEventListener('blur', () => !done && setTimeout(() => !done && close(), 0));
    e.replaceChildren(input, why);
    input.focus();
    input.select();
  };
  e.addEventListener('click', open);
  e.addEventListener('keydown', (k) => {
    if ((k.key === 'Enter' || k.key === 'F2') && k.target === e) {
      k.preventDefault();
      open();
    }
  });
}

// A value that can be edited: a button named by what it holds.
function editable(e, name, onEdit, place) {
  e.tabIndex = 0;
  e.setAttribute('role', 'button');
  e.setAttribute('aria-roledescription', 'editable value');
  e.title = `${name}: click or Enter to type a new value`;
  editOnClick(e, name, (text) => onEdit(place, 0, text));
  return e;
}

export class RegistersPane {
  constructor(parent, onEdit = null) {
    this.cells = {};
    const row = (name, title) => {
      const value = el('span', { class: 'reg-value' });
      this.cells[name] = value;
      if (onEdit && ['PC', 'A', 'B', 'SP', 'DPTR', 'PSW'].includes(name)) editable(value, name, onEdit, name);
      return el('div', { class: 'reg', title }, el('span', { class: 'reg-name', text: name }), value);
    };
    this.flags = PSW_BITS.map(([n, title], i) => {
      const f = el('span', { class: 'flag', title: `${title} (PSW.${7 - i})`, text: n });
      // A flag is switched by a click, Space or Enter; P is A's parity,
      // which the machine keeps.
      if (onEdit && n !== 'P') {
        f.tabIndex = 0;
        f.setAttribute('role', 'switch');
        f.setAttribute('aria-label', `${title} (PSW.${7 - i})`);
        const place = n === '-' ? 'PSW.1' : n;
        const flip = () => onEdit(place, 0, f.classList.contains('on') ? '0' : '1');
        f.addEventListener('click', flip);
        f.addEventListener('keydown', (k) => {
          if (k.key === 'Enter' || k.key === ' ') {
            k.preventDefault();
            flip();
          }
        });
      }
      return f;
    });
    this.bank = el('span', { class: 'bank' });
    this.r = Array.from({ length: 8 }, (_, i) => {
      const v = el('span', { class: 'reg-value' });
      if (onEdit) editable(v, `R${i}`, onEdit, `R${i}`);
      return { v, box: el('div', { class: 'reg' }, el('span', { class: 'reg-name', text: `R${i}` }), v) };
    });
    parent.append(
      el('div', { class: 'regs' }, row('PC', 'program counter: the instruction about to run'), row('A', 'accumulator'),
        row('B', 'B register'), row('SP', 'stack pointer'), row('DPTR', 'data pointer (DPH:DPL)'), row('PSW', 'program status word')),
      el('div', { class: 'flags', role: 'group', 'aria-label': 'PSW flags' }, ...this.flags),
      el('div', { class: 'bank-line' }, 'register bank ', this.bank),
      el('div', { class: 'regs rn' }, ...this.r.map((x) => x.box)),
      el('div', { class: 'counts' }, row('cycles', 'machine cycles since reset'), row('time', 'time since reset at the crystal chosen'),
        row('instructions', 'instructions run since reset')),
    );
  }

  show(s, prev, clock) {
    const set = (name, text) => {
      const e = this.cells[name];
      if (e.textContent !== text) {
        if (prev && name !== 'cycles' && name !== 'time' && name !== 'instructions') flash(e);
        e.textContent = text;
      }
    };
    set('PC', hex4(s.pc));
    set('A', `${hex2(s.a)} ${s.a.toString(2).padStart(8, '0')}b`);
    set('B', hex2(s.b));
    set('SP', hex2(s.sp));
    set('DPTR', hex4(s.dptr));
    set('PSW', hex2(s.psw));
    set('cycles', String(s.cycles));
    set('time', timeText(s.cycles, clock));
    set('instructions', String(s.instructions));
    this.flags.forEach((f, i) => {
      const on = ((s.psw >> (7 - i)) & 1) === 1;
      f.classList.toggle('on', on);
      if (f.hasAttribute('role')) f.setAttribute('aria-checked', String(on));
    });
    this.bank.textContent = `${s.bank}: R0-R7 at ${hex2(s.bank * 8)}-${hex2(s.bank * 8 + 7)}`;
    this.r.forEach((x, i) => {
      const t = hex2(s.r[i]);
      if (x.v.textContent !== t) {
        if (prev && prev.bank === s.bank) flash(x.v);
        x.v.textContent = t;
      }
    });
  }
}

// Internal RAM, 16 x 16: the cells the last step or slice changed flash,
// the stack (from its bottom, judged from the states seen, up to SP) is
// tinted, SP's own cell ringed, the current register bank framed.
export class RamPane {
  constructor(parent, onEdit = null) {
    // A table: a row of 16 cells for each 16 addresses, headed by the
    // address of its first and the low digit of each column.
    const head = el('div', { class: 'ram-row head', role: 'row' }, el('span', { class: 'ram-addr', role: 'cell' }),
      ...Array.from({ length: 16 }, (_, i) => el('span', { class: 'ram-col', role: 'columnheader', text: i.toString(16).toUpperCase() })));
    this.cells = [];
    this.rows = [];
    const grid = el('div', { class: 'ram-grid', role: 'table', 'aria-label': 'internal RAM' }, head);
    for (let r = 0; r < 16; ++r) {
      const cells = Array.from({ length: 16 }, (_, c) => el('span', { class: 'ram-cell', role: 'cell', title: `${hex2(r * 16 + c)}` }));
      this.cells.push(...cells);
      const row = el('div', { class: 'ram-row', role: 'row' }, el('span', { class: 'ram-addr', role: 'rowheader', text: `${(r * 16).toString(16).toUpperCase().padStart(2, '0')}` }), ...cells);
      this.rows.push(row);
      grid.append(row);
    }
    if (onEdit) {
      // One stop of Tab: the arrow keys move among the cells, Enter edits.
      this.cells.forEach((c, a) => {
        c.tabIndex = a === 0 ? 0 : -1;
        editOnClick(c, `the byte at ${hex2(a)}`, (text) => onEdit('', a, text));
      });
      grid.addEventListener('keydown', (k) => {
        const a = this.cells.indexOf(k.target);
        const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -16, ArrowDown: 16 }[k.key];
        if (a < 0 || step === undefined) return;
        k.preventDefault();
        const to = this.cells[(a + step + 256) % 256];
        k.target.tabIndex = -1;
        to.tabIndex = 0;
        to.focus();
      });
    }
    this.note = el('div', { class: 'note ram-note' });
    parent.append(grid, this.note);
    this.stackBase = null;
  }

  reset() {
    this.stackBase = null;
  }

  // The SFRs' names by address, shown at 80h to FFh on the 8051.
  setNames(names) {
    this.sfrAt = new Map(names.map(([n, a]) => [a, n]));
  }

  // The stack's bottom is judged from the states seen: the lowest SP
  // since reset, the reset value 07h forgotten once SP is seen at 10h or
  // above (the program set its own stack).
  show(s, prev) {
    const size = s.chip === '8052' ? 256 : 128;
    const sfrAt = this.sfrAt || new Map();
    if (this.stackBase === null || s.sp < this.stackBase || (this.stackBase === 7 && s.sp >= 0x10)) this.stackBase = s.sp;
    for (let a = 0; a < 256; ++a) {
      const c = this.cells[a];
      if (a >= size) {
        // Direct addresses 80h to FFh of the 8051: the SFRs.
        const name = sfrAt.get(a);
        const t = name ? hex2(s.sfrBytes[a - 0x80]).slice(0, 2) : '';
        if (c.textContent !== t) c.textContent = t;
        if (name && prev && prev.sfrBytes[a - 0x80] !== s.sfrBytes[a - 0x80]) flash(c);
        else c.classList.remove('changed');
        c.classList.toggle('none', !name);
        c.classList.toggle('sfr-cell', !!name);
        c.title = name ? `${name} (${hex2(a)})` : `${hex2(a)}: no register`;
        c.classList.remove('stack', 'sp', 'bank');
        continue;
      }
      c.classList.remove('none', 'sfr-cell');
      const t = hex2(s.iram[a]).slice(0, 2);
      if (c.textContent !== t) c.textContent = t;
      if (prev && prev.iram[a] !== s.iram[a]) flash(c);
      else c.classList.remove('changed');
      c.classList.toggle('stack', a > this.stackBase && a <= s.sp);
      c.classList.toggle('sp', a === s.sp);
      c.classList.toggle('bank', a >= s.bank * 8 && a < s.bank * 8 + 8);
    }
    this.note.textContent = size === 128
      ? '80h-FFh: the SFRs (blue) · orange: the stack, SP ringed · blue lines: R0-R7'
      : '80h-FFh: the 8052\'s upper RAM (@Ri, the stack) · orange: the stack, SP ringed';
  }
}

export class SfrPane {
  constructor(parent, onEdit = null) {
    this.onEdit = onEdit;
    this.list = el('div', { class: 'sfr-list', role: 'group', 'aria-label': 'special function registers' });
    this.rows = new Map();
    parent.append(this.list);
  }

  setNames(names) {
    this.rows.clear();
    this.list.replaceChildren(...names.map(([name, address]) => {
      const v = el('span', { class: 'sfr-value' });
      if (this.onEdit) editable(v, name, this.onEdit, name);
      this.rows.set(name, { v, address });
      return el('div', { class: 'sfr', title: `${name} at ${hex2(address)}` }, el('span', { class: 'sfr-name', text: name }), v);
    }));
  }

  show(s, prev) {
    for (const { v, address } of this.rows.values()) {
      const t = hex2(s.sfrBytes[address - 0x80]);
      if (v.textContent !== t) {
        if (prev) flash(v);
        v.textContent = t;
      }
    }
  }
}

// P0 to P3: the latches as LEDs (lit: 1), the pins' outside drive as
// switches (down: the pin pulled low from outside), and what each pin reads.
export class PortsPane {
  constructor(parent, onDrive) {
    this.rows = [];
    // The 32 switches are one stop of Tab; the arrow keys move among them
    // (left and right along a port, up and down from port to port).
    const group = el('div', { class: 'ports', role: 'group', 'aria-label': 'pins driven from outside: the arrow keys move, Enter or Space switches' });
    for (let p = 0; p < 4; ++p) {
      const leds = [];
      const switches = [];
      const names = [];
      const bits = [];
      for (let b = 7; b >= 0; --b) {
        const name = `P${p}.${b}${p === 3 ? ` ${P3_NAMES[b]}` : ''}`;
        const led = el('span', { class: 'led', title: `${name}: latch` });
        const sw = el('button', { type: 'button', class: 'switch', tabindex: p === 0 && b === 7 ? '0' : '-1', title: `${name}: click to pull the pin low from outside` });
        sw.addEventListener('click', () => onDrive(p, b));
        sw.addEventListener('keydown', (e) => this.move(e, p, b));
        leds[b] = led;
        switches[b] = sw;
        names[b] = name;
        bits.push(el('div', { class: 'bit' }, el('span', { class: 'bit-name', text: p === 3 ? P3_NAMES[b] : String(b) }), led, sw));
      }
      const pins = el('span', { class: 'pins-value' });
      this.rows.push({ leds, switches, names, pins });
      group.append(el('div', { class: 'port' }, el('span', { class: 'port-name', text: `P${p}` }), ...bits, pins));
    }
    parent.append(group, el('div', { class: 'note' }, 'latch: 1 or 0 · a switch at 0: the pin pulled low from outside · right: what the pins read'));
  }

  // An arrow key on the switch of pin p.b: the focus to its neighbour.
  move(e, p, b) {
    const moves = { ArrowLeft: [0, 1], ArrowRight: [0, -1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
    let to;
    if (e.key in moves) to = [Math.max(0, Math.min(3, p + moves[e.key][0])), Math.max(0, Math.min(7, b + moves[e.key][1]))];
    else if (e.key === 'Home') to = [p, 7];
    else if (e.key === 'End') to = [p, 0];
    else return;
    e.preventDefault();
    const from = this.rows[p].switches[b];
    const next = this.rows[to[0]].switches[to[1]];
    from.tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
  }

  show(s) {
    this.rows.forEach(({ leds, switches, names, pins }, p) => {
      const latch = s.sfrBytes[[0x80, 0x90, 0xa0, 0xb0][p] - 0x80];
      for (let b = 0; b < 8; ++b) {
        const bit = (latch >> b) & 1;
        leds[b].textContent = String(bit);
        leds[b].classList.toggle('one', bit === 1);
        const low = ((s.drive[p] >> b) & 1) === 0;
        switches[b].classList.toggle('low', low);
        switches[b].setAttribute('aria-pressed', String(low));
        switches[b].textContent = low ? '0' : '1';
        switches[b].setAttribute('aria-label', `${names[b]} outside drive ${low ? '0' : '1'}`);
      }
      pins.textContent = hex2(s.pins[p]);
      pins.title = `what the pins of P${p} read: the latch AND the outside drive`;
    });
  }
}

// What the program sends, as text; what is typed in it is sent in.
// The text a terminal shows for `bytes` sent after `text`.
function shownText(text, bytes) {
  let t = text;
  for (const b of bytes) {
    if (b === 10) t += '\n';
    else if (b === 13) continue;
    else if (b === 8) t = t.slice(0, -1);
    else if (b === 9 || (b >= 32 && b < 127)) t += String.fromCharCode(b);
    else if (b >= 160) t += String.fromCharCode(b);
    else t += '\u00b7';
  }
  return t;
}

export class Terminal {
  constructor(parent, onType) {
    this.text = '';
    // The bytes in view, so that those sent after a state stepped back to
    // can be taken out again (history.js).
    this.sent = new SentBytes();
    // A log: what the program sends is told as it comes, politely.
    this.out = el('pre', { class: 'terminal', tabindex: '0', role: 'log', 'aria-live': 'polite', 'aria-label': 'serial terminal: type here to send' });
    this.hint = el('div', { class: 'note' }, 'click here and type: each key is sent to the serial port (Enter sends 0Dh)');
    this.waiting = el('span', { class: 'note' });
    this.out.addEventListener('keydown', (e) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      let byte = -1;
      if (e.key === 'Enter') byte = 13;
      else if (e.key === 'Backspace') byte = 8;
      else if (e.key === 'Escape') return this.out.blur();
      else if (e.key.length === 1) byte = e.key.charCodeAt(0) < 256 ? e.key.charCodeAt(0) : 63;
      if (byte < 0) return undefined;
      e.preventDefault();
      onType(new Uint8Array([byte]));
      return undefined;
    });
    parent.append(this.out, el('div', { class: 'terminal-foot' }, this.hint, this.waiting));
  }

  clear() {
    this.text = '';
    this.out.textContent = '';
    this.sent.clear();
  }

  // Bytes sent by the program: LF a new line, CR dropped, BS rubs out.
  append(bytes) {
    if (!bytes.length) return;
    this.sent.push(bytes);
    this.put(shownText(this.text, bytes));
  }

  // The machine stepped back to where it had sent `count` bytes since the
  // reset: the bytes sent after that are taken out of the view.
  takeBackTo(count) {
    if (count >= this.sent.count) return;
    this.sent.cut(count);
    this.put(shownText('', this.sent.bytes()));
  }

  put(text) {
    let t = text;
    if (t.length > 20000) t = t.slice(-16000);
    // Text added to the end is added as a text of its own, so that a
    // screen reader tells only it; a rub-out or a cut sets all again.
    if (t.startsWith(this.text) && this.out.textContent === this.text) this.out.append(t.slice(this.text.length));
    else this.out.textContent = t;
    this.text = t;
    this.out.scrollTop = this.out.scrollHeight;
  }

  show(s) {
    this.waiting.textContent = s.serialIn ? `${s.serialIn} byte${s.serialIn > 1 ? 's' : ''} waiting for the receiver` : '';
  }
}

// External RAM, one page of 256 bytes at a time, read when asked for.
export class XramPane {
  constructor(parent, onOpen) {
    this.page = 0;
    this.bytes = null;
    this.details = el('details', { class: 'xram' });
    this.input = el('input', { type: 'text', value: '0000', size: '5', 'aria-label': 'external RAM page address' });
    this.grid = el('pre', { class: 'xram-grid' });
    this.details.append(el('summary', { text: 'External RAM (64 KB, read on request)' }),
      el('label', {}, 'from ', this.input, 'h '), this.grid);
    this.details.addEventListener('toggle', () => this.details.open && onOpen());
    this.input.addEventListener('change', () => {
      const v = parseInt(this.input.value, 16);
      this.page = Number.isNaN(v) ? 0 : (v >> 8) & 0xff;
      this.input.value = (this.page << 8).toString(16).toUpperCase().padStart(4, '0');
      this.draw();
    });
    parent.append(this.details);
  }

  get open() {
    return this.details.open;
  }

  set(bytes) {
    this.bytes = bytes;
    this.draw();
  }

  draw() {
    if (!this.bytes) return;
    const lines = [];
    for (let r = 0; r < 16; ++r) {
      const at = (this.page << 8) + r * 16;
      const row = [...this.bytes.subarray(at, at + 16)].map((b) => b.toString(16).toUpperCase().padStart(2, '0'));
      lines.push(`${at.toString(16).toUpperCase().padStart(4, '0')}: ${row.join(' ')}`);
    }
    this.grid.textContent = lines.join('\n');
  }
}

export { el };

// The watch expressions: each with its value at the last stop, as the
// library evaluates it (machine.js asks the worker); added in the field
// below them (Enter or Add), each removable. What an expression means is
// the library's: the pane shows the answers.
export class WatchPane {
  constructor(parent, onChange) {
    this.onChange = onChange;
    this.expressions = [];
    this.list = el('ul', { class: 'watch-list', 'aria-label': 'watch expressions' });
    this.input = el('input', { type: 'text', class: 'watch-input', id: 'watch-input', 'aria-label': 'new watch expression',
      placeholder: 'a, @r0, iram[30h], 20h.1, dptr', spellcheck: 'false', autocomplete: 'off' });
    const add = el('button', { type: 'button', class: 'watch-add', text: 'Add', title: 'watch this expression' });
    const form = el('form', { class: 'watch-form' }, this.input, add);
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      this.add();
    });
    add.addEventListener('click', () => this.add());
    parent.append(el('h4', { class: 'watch-head', text: 'Watch' }), this.list, form);
  }

  add() {
    const text = this.input.value.trim();
    if (!text) return;
    this.input.value = '';
    this.set([...this.expressions, text]);
    this.onChange(this.expressions);
  }

  set(expressions) {
    this.expressions = expressions.slice();
    this.list.replaceChildren(...this.expressions.map((text, i) => {
      const value = el('output', { class: 'watch-value', text: '' });
      const remove = el('button', { type: 'button', class: 'watch-remove', text: '\u00d7', 'aria-label': `remove the watch ${text}`, title: 'remove' });
      remove.addEventListener('click', () => {
        this.expressions.splice(i, 1);
        this.set(this.expressions);
        this.onChange(this.expressions);
        this.input.focus();
      });
      return el('li', { class: 'watch' }, el('span', { class: 'watch-text', text }), value, remove);
    }));
  }

  // The answers, in the order of the expressions: {ok, text}, the value in
  // decimal or why it has none.
  show(answers) {
    [...this.list.children].forEach((li, i) => {
      const a = answers[i];
      const out = li.querySelector('.watch-value');
      if (!a) {
        out.textContent = '';
        return;
      }
      out.classList.toggle('fault', !a.ok);
      if (!a.ok) {
        out.textContent = a.text;
        return;
      }
      const v = BigInt(a.text);
      const hex = (v < 0n ? -v : v).toString(16).toUpperCase().padStart(2, '0');
      const t = `${v < 0n ? '-' : ''}${/^[A-F]/.test(hex) ? '0' : ''}${hex}h = ${a.text}`;
      if (out.textContent !== t && out.textContent) flash(out);
      out.textContent = t;
    });
  }
}

// The breakpoints: each with its line and address, a condition (an
// expression the library checks at each stop there: the run goes on while
// it is 0) and a button that removes it.
export class BreakpointsPane {
  // hooks: condition(line, text), remove(line).
  constructor(parent, hooks) {
    this.hooks = hooks;
    this.list = el('ul', { class: 'bp-list', 'aria-label': 'breakpoints' });
    this.empty = el('div', { class: 'note bp-empty', text: 'none: a click on a line number sets one' });
    parent.append(el('h4', { class: 'watch-head', text: 'Breakpoints' }), this.list, this.empty);
  }

  // rows: [{line (from 0), address (-1: none), condition}].
  show(rows) {
    const key = JSON.stringify(rows);
    if (key === this.shown) return;
    this.shown = key;
    this.empty.hidden = rows.length > 0;
    this.list.replaceChildren(...rows.map(({ line, address, condition }) => {
      const where = `line ${line + 1}${address >= 0 ? `, ${hex4(address)}` : ''}`;
      const input = el('input', { type: 'text', class: 'bp-condition', 'aria-label': `condition of the breakpoint at ${where}`,
        placeholder: 'stop always, or when…', spellcheck: 'false', autocomplete: 'off' });
      input.value = condition || '';
      input.addEventListener('change', () => this.hooks.condition(line, input.value.trim()));
      input.addEventListener('keydown', (k) => k.key === 'Enter' && this.hooks.condition(line, input.value.trim()));
      const remove = el('button', { type: 'button', class: 'watch-remove', text: '\u00d7', 'aria-label': `remove the breakpoint at ${where}`, title: 'remove' });
      remove.addEventListener('click', () => this.hooks.remove(line));
      return el('li', { class: 'bp' }, el('span', { class: 'bp-where', text: where }), input, remove);
    }));
  }
}

// Code memory around the PC as the library disassembles it, with the
// program's labels: what runs, for a program loaded as bytes or when the
// source and the bytes differ. Asked for while it is open.
export class DisassemblyPane {
  constructor(parent, onOpen) {
    this.details = el('details', { class: 'disasm' });
    this.list = el('ol', { class: 'disasm-list', 'aria-label': 'disassembly around the PC' });
    this.details.append(el('summary', { text: 'Disassembly around the PC' }), this.list);
    this.details.addEventListener('toggle', () => this.details.open && onOpen());
    parent.append(this.details);
  }

  get open() {
    return this.details.open;
  }

  // lines: "ADDRESS TAB BYTES TAB TEXT TAB LABELS" (web_sim.h disassembly).
  show(text, pc) {
    this.list.replaceChildren(...text.split('\n').filter(Boolean).map((row) => {
      const [address, bytes, instruction, labels] = row.split('\t');
      const at = Number(address);
      const li = el('li', { class: `disasm-row${at === pc ? ' pc' : ''}` },
        el('span', { class: 'disasm-addr', text: hex4(at) }), el('span', { class: 'disasm-bytes', text: bytes }),
        el('span', { class: 'disasm-label', text: labels ? `${labels.split(' ').join(': ')}:` : '' }),
        el('span', { class: 'disasm-text', text: instruction }));
      if (at === pc) li.setAttribute('aria-current', 'true');
      return li;
    }));
  }
}
