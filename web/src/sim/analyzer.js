// The logic analyzer: the pins of the page's machine over time, drawn from
// the library's recording (web_analyzer.h, asked through the worker's
// sim-analyzer requests): the ports chosen as buses, single pins as lines,
// the serial bytes sent (TXD) and received (RXD) as the bytes they are; a
// time axis in µs at the crystal chosen, and in machine cycles; two
// cursors that measure a time and its frequency; zoom and scroll by mouse
// and keyboard; live while the machine runs (one window asked a frame, at
// most one request under way); Export VCD, the file kasm51-sim --vcd
// writes.
//
// The machine (machine.js) gives: host.assembler (the worker's requests),
// hz() (the crystal), running, ensureLoaded().
import { el } from './panes.js';
import { download, programName } from '../files.js';

const ROW = 18;      // px: one signal's row
const AXIS = 16;     // px: the time axis above the rows
const LABELS = 58;   // px: the signals' names at the left
const KEPT = 'kasm51.analyzer';
const P3_NAMES = ['RXD', 'TXD', 'INT0', 'INT1', 'T0', 'T1', 'WR', 'RD'];

// Every signal, in the order they are drawn: each port as a bus, then its
// pins, then the serial line's bytes.
const SIGNALS = [];
for (let port = 0; port < 4; ++port) {
  SIGNALS.push({ id: `P${port}`, kind: 'bus', port, mask: (0xff << (8 * port)) >>> 0 });
  for (let bit = 0; bit < 8; ++bit) {
    SIGNALS.push({ id: `P${port}.${bit}`, kind: 'pin', port, bit, mask: (1 << (8 * port + bit)) >>> 0,
      title: port === 3 ? P3_NAMES[bit] : '' });
  }
}
SIGNALS.push({ id: 'TXD', kind: 'serial', sent: true, serial: 1, title: 'the bytes sent' });
SIGNALS.push({ id: 'RXD', kind: 'serial', sent: false, serial: 2, title: 'the bytes received' });
const DEFAULT = ['P1', 'P1.0', 'P1.1', 'P2', 'TXD', 'RXD'];

function keptChoice() {
  try {
    const v = JSON.parse(localStorage.getItem(KEPT) || 'null');
    if (Array.isArray(v)) return v.filter((id) => SIGNALS.some((s) => s.id === id));
  } catch { /* the default */ }
  return DEFAULT;
}

const hex2 = (v) => v.toString(16).toUpperCase().padStart(2, '0');
const printable = (b) => (b >= 0x20 && b < 0x7f ? ` '${String.fromCharCode(b)}'` : '');

// A frequency in Hz as a person reads it.
function frequencyText(hz) {
  if (!Number.isFinite(hz)) return '';
  if (hz >= 1e6) return `${(hz / 1e6).toFixed(3)} MHz`;
  if (hz >= 1e3) return `${(hz / 1e3).toFixed(3)} kHz`;
  return `${hz.toFixed(3)} Hz`;
}

// A step of 1, 2 or 5 times a power of ten, at least `v`.
function niceStep(v) {
  const p = 10 ** Math.floor(Math.log10(v));
  for (const m of [1, 2, 5, 10]) if (m * p >= v) return m * p;
  return 10 * p;
}

// The window's values (web_analyzer.h window_bytes) as rows and bytes.
function decode(v, from, to) {
  const w = { kept: v[0], dropped: v[1], begins: v[2], start: v[3], rows: [], bytes: [], from, to };
  let i = 6;
  for (let n = 0; n < v[4]; ++n, i += 5) w.rows.push({ cycle: v[i], last: v[i + 1], levels: v[i + 2], changed: v[i + 3], count: v[i + 4] });
  for (let n = 0; n < v[5]; ++n, i += 3) w.bytes.push({ cycle: v[i], sent: v[i + 1] === 1, byte: v[i + 2] });
  return w;
}

export class Analyzer {
  constructor(pane, machine) {
    this.pane = pane;
    this.machine = machine;
    this.chosen = new Set(keptChoice());
    this.recording = false;
    this.from = 0;          // the view: its first cycle and its width in cycles
    this.span = 2000;
    this.follow = true;     // the view's right edge follows the newest cycle
    this.cycles = 0;        // the machine's cycles at the last answer
    this.cursors = { a: null, b: null };
    this.active = 'a';
    this.selected = 0;      // the signal row the keys' edge jumps use
    this.data = null;
    this.asking = false;
    this.again = false;
    this.geometry = { ROW, AXIS, LABELS };  // where the rows are drawn, for the page's tests
    this.build();
  }

  build() {
    const { pane } = this;
    this.recordButton = el('button', { type: 'button', id: 'an-record', 'aria-pressed': 'false', title: 'record the pins from now (a reset starts the recording again)', text: 'Record' });
    this.recordButton.addEventListener('click', () => this.record(!this.recording).catch((e) => this.say(`the analyzer failed: ${e.message}`)));
    // A button named by its text; a sign's (+, -) by its title.
    const button = (id, text, title, action) => {
      const b = el('button', { type: 'button', id, title, text });
      if (!/\w/.test(text)) b.setAttribute('aria-label', title);
      b.addEventListener('click', action);
      return b;
    };
    const checks = el('div', { class: 'an-choices' });
    for (const s of SIGNALS) {
      const box = el('input', { type: 'checkbox', value: s.id });
      box.checked = this.chosen.has(s.id);
      box.addEventListener('change', () => {
        if (box.checked) this.chosen.add(s.id);
        else this.chosen.delete(s.id);
        try {
          localStorage.setItem(KEPT, JSON.stringify([...this.chosen]));
        } catch { /* kept on this page only */ }
        this.selected = Math.min(this.selected, Math.max(0, this.signals().length - 1));
        this.ask();
      });
      checks.append(el('label', { class: `an-choice ${s.kind}`, title: s.title || (s.kind === 'bus' ? `port ${s.id} as a bus` : `pin ${s.id}`) }, box, s.id));
    }
    this.exportButton = button('an-export', 'Export VCD', 'export the recording as a VCD file (GTKWave)', () => this.exportVcd().catch((e) => this.say(`the VCD export failed: ${e.message}`)));
    const bar = el('div', { class: 'an-bar' }, el('h2', { text: 'Analyzer', title: 'the logic analyzer: the pins over time' }), this.recordButton,
      el('details', { class: 'an-signals' }, el('summary', { text: 'Signals' }), checks),
      button('an-zoom-in', '+', 'zoom in', () => this.zoom(0.5)),
      button('an-zoom-out', '\u2212', 'zoom out', () => this.zoom(2)),
      button('an-fit', 'Fit', 'the whole recording', () => this.fit()),
      button('an-newest', 'Newest', 'follow the newest changes', () => this.newest()),
      this.exportButton);
    this.canvas = el('canvas', { id: 'an-canvas', tabindex: '0', role: 'img', 'aria-describedby': 'an-readout an-info',
      'aria-label': 'the pins over time: left and right scroll, + and - zoom, Home the whole recording, End the newest, up and down choose a signal, A and B choose a cursor, [ and ] move it to the signal\'s previous or next change, Escape clears the cursors' });
    this.view = el('div', { class: 'an-view' }, this.canvas);
    // The cursors' measure is told as it changes (a polite live region);
    // the view's range, which changes every frame of a run, is not.
    this.readout = el('div', { id: 'an-readout', class: 'an-readout', role: 'status' });
    this.info = el('span', { id: 'an-info', class: 'an-info' });
    this.bytesLine = el('span', { id: 'an-bytes', class: 'an-bytes' });
    pane.append(bar, this.view, this.readout, el('div', { class: 'an-foot' }, this.info, this.bytesLine));
    this.pointer();
    this.canvas.addEventListener('keydown', (e) => this.key(e));
    this.canvas.addEventListener('focus', () => this.draw());
    this.canvas.addEventListener('blur', () => this.draw());
    new ResizeObserver(() => this.ask()).observe(this.view);
    this.say();
  }

  signals() {
    return SIGNALS.filter((s) => this.chosen.has(s.id));
  }

  // The pins (bit 8 * port + bit) and the serial line (1 sent, 2 received) chosen.
  choice(signals = this.signals()) {
    let pins = 0;
    let serial = 0;
    for (const s of signals) {
      if (s.kind === 'serial') serial |= s.serial;
      else pins = (pins | s.mask) >>> 0;
    }
    return { pins, serial };
  }

  request(data) {
    return this.machine.host.assembler.request({ op: 'sim-analyzer', ...data });
  }

  visible() {
    return this.pane.getClientRects().length > 0 && this.view.clientWidth > LABELS;
  }

  // ---- recording ----------------------------------------------------------------

  async record(on) {
    if (on && !(await this.machine.ensureLoaded())) return;
    const r = await this.request({ action: 'record', on });
    if (!r || r.fault) return;
    this.recording = r.recording;
    this.recordButton.setAttribute('aria-pressed', String(this.recording));
    this.recordButton.textContent = this.recording ? 'Recording' : 'Record';
    this.cycles = r.cycles;
    if (this.recording) {
      this.from = r.cycles;
      this.follow = true;
      this.cursors = { a: null, b: null };
    }
    this.ask();
  }

  async exportVcd() {
    if (!this.machine.loaded) {
      this.say('nothing recorded: Record, then run');
      return;
    }
    const r = await this.request({ action: 'vcd', clock: this.machine.hz() });
    if (!r || !r.vcd) return;
    const name = programName(document.getElementById('source-name')?.value || 'program');
    download(r.vcd, `${name}.vcd`);
    this.say(`exported ${name}.vcd`);
  }

  // The machine shown (a step, a stop, a reset, a load): the view follows.
  shown(state) {
    if (state.cycles < this.cycles) {
      // A reset or a load: the recording starts again at cycle 0.
      this.from = 0;
      this.follow = true;
      this.cursors = { a: null, b: null };
    }
    this.cycles = state.cycles;
    this.ask();
  }

  // The worker was restarted: no recording is left.
  lost() {
    this.recording = false;
    this.recordButton.setAttribute('aria-pressed', 'false');
    this.recordButton.textContent = 'Record';
  }

  // ---- the view -------------------------------------------------------------------

  // A window asked for the view now; one request at a time, the next
  // asked once it is answered. While the machine runs and the view is in
  // sight, asked again every frame.
  ask() {
    if (this.asking) {
      this.again = true;
      return;
    }
    if (!this.visible() || !this.machine.loaded) {
      this.draw();
      return;
    }
    this.asking = true;
    requestAnimationFrame(() => this.askNow().finally(() => {
      this.asking = false;
      const live = this.recording && this.machine.running && this.visible();
      if (this.again || live) {
        this.again = false;
        this.ask();
      }
    }));
  }

  async askNow() {
    if (this.follow) this.from = Math.max(0, this.cycles - this.span);
    const from = Math.max(0, Math.floor(this.from));
    const to = Math.ceil(this.from + this.span);
    const { pins, serial } = this.choice();
    const r = await this.request({ action: 'window', from, to, pins, serial, most: Math.max(1, this.width()) }).catch(() => null);
    if (!r || !r.values) return;
    this.cycles = r.cycles;
    this.data = decode(r.values, from, to);
    if (this.follow && this.cycles > to) this.from = Math.max(0, this.cycles - this.span);
    this.draw();
  }

  width() {
    return Math.max(1, this.view.clientWidth - LABELS);
  }

  x(cycle) {
    return LABELS + ((cycle - this.from) / this.span) * this.width();
  }

  cycleAt(x) {
    return this.from + ((x - LABELS) / this.width()) * this.span;
  }

  us(cycles) {
    return (cycles * 12e6) / this.machine.hz();
  }

  draw() {
    const signals = this.signals();
    const c = this.canvas;
    const W = Math.max(LABELS + 1, this.view.clientWidth);
    const H = AXIS + ROW * Math.max(1, signals.length) + 2;
    const dpr = window.devicePixelRatio || 1;
    c.style.width = `${W}px`;
    c.style.height = `${H}px`;
    if (c.width !== Math.round(W * dpr) || c.height !== Math.round(H * dpr)) {
      c.width = Math.round(W * dpr);
      c.height = Math.round(H * dpr);
    }
    const g = c.getContext('2d');
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    g.clearRect(0, 0, W, H);
    g.font = '11px "DejaVu Sans Mono", ui-monospace, monospace';
    g.textBaseline = 'middle';
    this.drawAxis(g, W);
    const w = this.data;
    const end = Math.min(this.from + this.span, this.cycles);
    signals.forEach((s, i) => {
      const y = AXIS + ROW * i;
      if (i === this.selected && document.activeElement === c) {
        g.fillStyle = '#eef3ff';
        g.fillRect(0, y, W, ROW);
      }
      g.fillStyle = '#454d63';
      g.fillText(s.id, 4, y + ROW / 2);
      if (!w || w.begins < 0) return;
      const startX = Math.max(LABELS, this.x(Math.max(w.begins, this.from)));
      const endX = Math.min(W, this.x(end));
      if (endX <= startX) return;
      g.save();
      g.beginPath();
      g.rect(LABELS, y, W - LABELS, ROW);
      g.clip();
      if (s.kind === 'pin') this.drawPin(g, s, y, startX, endX);
      else if (s.kind === 'bus') this.drawBus(g, s, y, startX, endX);
      else this.drawBytes(g, s, y, startX, endX);
      g.restore();
    });
    for (const [name, color] of [['a', '#1d4ed8'], ['b', '#c2410c']]) {
      const at = this.cursors[name];
      if (at === null) continue;
      const x = this.x(at);
      if (x < LABELS || x > W) continue;
      g.strokeStyle = color;
      g.setLineDash(this.active === name ? [] : [4, 3]);
      g.beginPath();
      g.moveTo(x + 0.5, AXIS - 4);
      g.lineTo(x + 0.5, H);
      g.stroke();
      g.setLineDash([]);
      g.fillStyle = color;
      g.fillText(name.toUpperCase(), x + 3, AXIS - 5);
    }
    this.say();
  }

  drawAxis(g, W) {
    const usSpan = this.us(this.span);
    const step = niceStep((usSpan / this.width()) * 90);
    const first = Math.ceil(this.us(this.from) / step) * step;
    g.strokeStyle = '#c9ced8';
    g.fillStyle = '#5b6477';
    g.beginPath();
    g.moveTo(LABELS, AXIS - 0.5);
    g.lineTo(W, AXIS - 0.5);
    for (let t = first; t <= this.us(this.from + this.span); t += step) {
      const x = Math.round(this.x((t * this.machine.hz()) / 12e6)) + 0.5;
      g.moveTo(x, AXIS - 5);
      g.lineTo(x, AXIS);
      g.fillText(`${Number(t.toPrecision(6))} µs`, x + 2, AXIS / 2 - 1);
    }
    g.stroke();
    g.fillText('µs', 4, AXIS / 2 - 1);
  }

  drawPin(g, s, y, startX, endX) {
    const w = this.data;
    const hi = y + 3;
    const lo = y + ROW - 3;
    const shift = 8 * s.port + s.bit;
    let level = (w.start >>> shift) & 1;
    let x = startX;
    g.strokeStyle = '#15803d';
    g.fillStyle = '#15803d';
    g.beginPath();
    g.moveTo(x, level ? hi : lo);
    for (const r of w.rows) {
      if (!((r.changed >>> shift) & 1)) continue;
      const rx = Math.max(startX, this.x(r.cycle));
      g.lineTo(rx, level ? hi : lo);
      level = (r.levels >>> shift) & 1;
      if (r.count > 1) {
        // More changes than the column shows: a block where they fall.
        const bx = Math.max(rx + 1, this.x(r.last));
        g.fillRect(rx, hi, bx - rx, lo - hi);
        g.moveTo(bx, level ? hi : lo);
        x = bx;
      } else {
        g.lineTo(rx, level ? hi : lo);
        x = rx;
      }
    }
    g.lineTo(Math.max(x, endX), level ? hi : lo);
    g.stroke();
  }

  // A value held between two times, as a box with its text where it fits.
  box(g, x0, x1, y, text, color) {
    if (x1 - x0 < 1) return;
    const top = y + 3;
    const bottom = y + ROW - 3;
    const mid = y + ROW / 2;
    const slant = Math.min(3, (x1 - x0) / 2);
    g.strokeStyle = color;
    g.beginPath();
    g.moveTo(x0, mid);
    g.lineTo(x0 + slant, top);
    g.lineTo(x1 - slant, top);
    g.lineTo(x1, mid);
    g.lineTo(x1 - slant, bottom);
    g.lineTo(x0 + slant, bottom);
    g.closePath();
    g.stroke();
    if (g.measureText(text).width + 6 < x1 - x0) {
      g.fillStyle = '#1d2330';
      g.fillText(text, x0 + slant + 2, mid);
    }
  }

  drawBus(g, s, y, startX, endX) {
    const w = this.data;
    const shift = 8 * s.port;
    let value = (w.start >>> shift) & 0xff;
    let x = startX;
    for (const r of w.rows) {
      if (!((r.changed >>> shift) & 0xff)) continue;
      const rx = Math.max(startX, this.x(r.cycle));
      this.box(g, x, rx, y, hex2(value), '#1d4ed8');
      value = (r.levels >>> shift) & 0xff;
      x = r.count > 1 ? Math.max(rx + 1, this.x(r.last)) : rx;
      if (r.count > 1) {
        g.fillStyle = '#1d4ed8';
        g.fillRect(rx, y + 3, x - rx, ROW - 6);
      }
    }
    this.box(g, x, Math.max(x, endX), y, hex2(value), '#1d4ed8');
  }

  drawBytes(g, s, y, startX, endX) {
    const bytes = this.data.bytes.filter((b) => b.sent === s.sent);
    g.strokeStyle = '#9aa1af';
    g.beginPath();
    const first = bytes.length ? Math.max(startX, this.x(bytes[0].cycle)) : endX;
    g.moveTo(startX, y + ROW / 2);
    g.lineTo(first, y + ROW / 2);
    g.stroke();
    bytes.forEach((b, i) => {
      const x0 = Math.max(startX, this.x(b.cycle));
      const x1 = i + 1 < bytes.length ? this.x(bytes[i + 1].cycle) : endX;
      this.box(g, x0, Math.max(x0 + 1, x1), y, `${hex2(b.byte)}${printable(b.byte)}`, '#7c3aed');
    });
  }

  // The readout: the cursors, their Δt and frequency, the view, the bytes in view.
  say(note = '') {
    const t = (cycles) => `${this.us(cycles).toFixed(3)} µs`;
    const parts = [];
    const { a, b } = this.cursors;
    if (a !== null) parts.push(`A ${t(a)} (cycle ${Math.round(a)})`);
    if (b !== null) parts.push(`B ${t(b)} (cycle ${Math.round(b)})`);
    if (a !== null && b !== null) {
      const d = Math.abs(b - a);
      parts.push(`Δt ${t(d)} = ${Math.round(d)} cycles${d > 0 ? `, ${frequencyText(1e6 / this.us(d))}` : ''}`);
    }
    const w = this.data;
    const view = `view: cycles ${Math.round(this.from)}–${Math.round(this.from + this.span)} (${t(this.from)}–${t(this.from + this.span)})`;
    const kept = !this.recording ? 'not recording: Record, then run' :
      `${w ? w.kept : 0} changes kept${w && w.dropped ? ` (the oldest ${w.dropped} dropped)` : ''}`;
    const signal = this.signals()[this.selected];
    const text = [parts.join(' · '), note].filter(Boolean).join('\n');
    if (this.readout.textContent !== text) this.readout.textContent = text;
    const info = `${view} · ${kept}${signal ? ` · signal ${signal.id}` : ''}`;
    if (this.info.textContent !== info) this.info.textContent = info;
    const shown = w ? w.bytes.slice(0, 64) : [];
    const line = shown.length ? shown.map((x) => `${x.sent ? 'TXD' : 'RXD'} ${hex2(x.byte)}${printable(x.byte)}`).join(', ') : '';
    if (this.bytesLine.textContent !== line) this.bytesLine.textContent = line;
  }

  // ---- zoom, scroll, cursors --------------------------------------------------------

  zoom(factor, around = null) {
    const at = around ?? (this.cursors[this.active] !== null && this.inView(this.cursors[this.active]) ? this.cursors[this.active] : this.from + this.span / 2);
    const span = Math.min(2 ** 42, Math.max(8, this.span * factor));
    this.from = Math.max(0, at - ((at - this.from) / this.span) * span);
    this.span = span;
    this.follow = this.follow && factor > 1;
    this.ask();
  }

  scroll(cycles) {
    this.from = Math.max(0, this.from + cycles);
    this.follow = false;
    this.ask();
  }

  fit() {
    const begins = this.data && this.data.begins >= 0 ? this.data.begins : 0;
    this.from = begins;
    this.span = Math.max(8, this.cycles - begins);
    this.follow = false;
    this.ask();
  }

  newest() {
    this.follow = true;
    this.ask();
  }

  inView(cycle) {
    return cycle >= this.from && cycle <= this.from + this.span;
  }

  // Brings `cycle` into the view.
  show(cycle) {
    if (!this.inView(cycle)) {
      this.from = Math.max(0, cycle - this.span / 2);
      this.follow = false;
    }
  }

  place(name, cycle) {
    this.cursors[name] = Math.max(0, Math.round(cycle));
    this.active = name;
    this.show(this.cursors[name]);
    this.ask();
  }

  // The change nearest pixel `x` in the window drawn (within 6 px), else the cycle there.
  snap(x) {
    const cycle = this.cycleAt(x);
    let best = cycle;
    let bestPx = 6;
    const w = this.data;
    if (w) {
      for (const at of [...w.rows.map((r) => r.cycle), ...w.bytes.map((b) => b.cycle)]) {
        const px = Math.abs(this.x(at) - x);
        if (px < bestPx) {
          bestPx = px;
          best = at;
        }
      }
    }
    return best;
  }

  // The active cursor to the previous or next change of the signal chosen.
  async jump(forward) {
    const signal = this.signals()[this.selected];
    if (!signal) return;
    const from = this.cursors[this.active] ?? (forward ? this.from : this.from + this.span);
    const { pins, serial } = this.choice([signal]);
    const r = await this.request({ action: 'edge', cycle: Math.round(from), pins, serial, forward });
    if (!r || r.cycle === undefined) return;
    if (r.cycle < 0) {
      this.say(`no ${forward ? 'later' : 'earlier'} change of ${signal.id} kept`);
      return;
    }
    this.place(this.active, r.cycle);
  }

  key(e) {
    const n = this.signals().length;
    const k = e.key;
    let handled = true;
    if (k === 'ArrowLeft') this.scroll(-this.span / 8);
    else if (k === 'ArrowRight') this.scroll(this.span / 8);
    else if (k === '+' || k === '=') this.zoom(0.5);
    else if (k === '-' || k === '_') this.zoom(2);
    else if (k === 'Home') this.fit();
    else if (k === 'End') this.newest();
    else if (k === 'ArrowUp' && n) this.selected = (this.selected + n - 1) % n;
    else if (k === 'ArrowDown' && n) this.selected = (this.selected + 1) % n;
    else if (k === 'a' || k === 'b') {
      // A cursor not yet placed starts where the other one is, else in the middle.
      this.active = k;
      const other = this.cursors[k === 'a' ? 'b' : 'a'];
      if (this.cursors[k] === null) this.place(k, other !== null && this.inView(other) ? other : this.from + this.span / 2);
    } else if (k === '[' || k === ']') this.jump(k === ']').catch(() => {});
    else if (k === 'Escape' && (this.cursors.a !== null || this.cursors.b !== null)) this.cursors = { a: null, b: null };
    else handled = false;
    if (!handled) return;
    e.preventDefault();
    e.stopPropagation();
    this.draw();
  }

  pointer() {
    const c = this.canvas;
    let down = null;
    c.addEventListener('pointerdown', (e) => {
      down = { x: e.clientX, from: this.from, moved: false, b: e.shiftKey || e.button === 2 };
      c.setPointerCapture(e.pointerId);
    });
    c.addEventListener('pointermove', (e) => {
      if (!down) return;
      const dx = e.clientX - down.x;
      if (Math.abs(dx) > 3) down.moved = true;
      if (down.moved) {
        this.from = Math.max(0, down.from - (dx / this.width()) * this.span);
        this.follow = false;
        this.ask();
      }
    });
    c.addEventListener('pointerup', (e) => {
      if (!down) return;
      const { moved, b } = down;
      down = null;
      if (moved) return;
      const x = e.clientX - c.getBoundingClientRect().left;
      if (x < LABELS) {
        const row = Math.floor((e.clientY - c.getBoundingClientRect().top - AXIS) / ROW);
        if (row >= 0 && row < this.signals().length) this.selected = row;
        this.draw();
        return;
      }
      this.place(b ? 'b' : 'a', this.snap(x));
    });
    c.addEventListener('contextmenu', (e) => e.preventDefault());
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      const x = e.clientX - c.getBoundingClientRect().left;
      if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) this.scroll(((e.deltaX || e.deltaY) / this.width()) * this.span);
      else this.zoom(e.deltaY > 0 ? 1.25 : 0.8, this.cycleAt(Math.max(LABELS, x)));
    }, { passive: false });
  }
}
