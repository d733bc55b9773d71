// The board's pane: each part drawn as it looks, from the view the
// worker sends with the machine's state (src/frontends/web/web_board.h
// board_view: what the eye sees, averaged over the parts' own windows):
// LEDs, buttons and switches, lit 7-segment digits with their points, the
// LCD's glass with its cursor and the user characters of its CGRAM, a
// keypad, a motor turning at its speed, the buzzer's pitch (shown, not
// played). Drawn once a frame at most (requestAnimationFrame), whatever
// the machine's speed. Keys, buttons and switches are pressed with the
// pointer or the keyboard and go to the worker through `press(key, down)`.
import { el } from './panes.js';

const SEGMENTS = ['a', 'b', 'c', 'd', 'e', 'f', 'g'];
// A digit's segments as polygons in a box of 24 x 40.
const SEGMENT_SHAPES = {
  a: '5,2 19,2 16,5 8,5', b: '20,3 20,19 17,17 17,6', c: '20,21 20,37 17,34 17,23', d: '5,38 19,38 16,35 8,35',
  e: '4,21 4,37 7,34 7,23', f: '4,3 4,19 7,17 7,6', g: '5,20 8,18 16,18 19,20 16,22 8,22',
};
const SVG = 'http://www.w3.org/2000/svg';

function svg(tag, attrs = {}, ...children) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  e.append(...children);
  return e;
}

const lcdText = (codes) => codes.map((c) => (c >= 0x20 && c <= 0x7d ? String.fromCharCode(c) : c < 16 ? '\u25a1' : '?')).join('').replace(/\s+$/, '');

export class BoardPane {
  // `body`: where the parts go; `press(key, down)`: a key ("5") or a
  // button's pin ("P3.2") pressed or released.
  constructor(body, press) {
    this.body = body;
    this.press = press;
    this.parts = [];     // the drawn parts, each {name, type, update(view)}
    this.view = null;    // the newest view, drawn at the next frame
    this.drawn = null;
    this.frame = 0;
    this.turning = new Map();  // a motor's name -> its angle
    this.lastFrame = 0;
    this.main = el('div', { class: 'board-main' });
    this.side = el('div', { class: 'board-side' });
    this.root = el('div', { class: 'board-parts' }, this.main, this.side);
    this.note = el('div', { class: 'board-notes', role: 'status' });
    body.append(this.root, this.note);
  }

  // The parts of the board now on the pins ([] for none): drawn afresh.
  setParts(parts) {
    this.main.replaceChildren();
    this.side.replaceChildren();
    this.parts = [];
    this.turning.clear();
    this.view = this.drawn = null;
    this.note.textContent = '';
    for (const part of parts) {
      const made = this.make(part);
      if (made) {
        this.parts.push(made);
        (part.type === 'keypad' ? this.side : this.main).append(made.box);
      }
    }
  }

  make(part) {
    const kinds = { leds: this.leds, buttons: this.contacts, switches: this.contacts, seg7: this.seg7, lcd: this.lcd, keypad: this.keypad, motor: this.motor, buzzer: this.buzzer };
    const make = kinds[part.type];
    if (!make) return null;
    const made = make.call(this, part);
    made.box.classList.add('board-part', `board-${part.type}`);
    made.box.dataset.part = part.name;
    return { name: part.name, type: part.type, ...made };
  }

  leds(part) {
    const lamps = part.pins.map(([, pin], i) => el('span', { class: 'board-led', role: 'img', 'aria-label': `LED ${i} (${pin}): dark`, title: pin }));
    const box = el('div', { role: 'group', 'aria-label': `${part.name}: LEDs` }, ...lamps.slice().reverse());
    return {
      box,
      // As bright as the share of the last persistence window each was lit
      // (a PWM-driven LED looks dim); lit for the eye from 5 % on.
      update(v) {
        lamps.forEach((lamp, i) => {
          const b = v.brightness ? v.brightness[i] : ((v.lit >>> i) & 1) * 100;
          const lit = b >= 5;
          const label = `LED ${i} (${part.pins[i][1]}): ${!lit ? 'dark' : b >= 95 ? 'lit' : `lit at ${b} %`}`;
          if (lamp.getAttribute('aria-label') !== label) {
            lamp.classList.toggle('lit', lit);
            lamp.style.opacity = lit && b < 95 ? String(0.35 + (0.65 * b) / 100) : '';
            lamp.setAttribute('aria-label', label);
          }
        });
      },
    };
  }

  // Push buttons are held while the pointer or a key is down on them; a
  // switch flips at each click or Space.
  contacts(part) {
    const isSwitch = part.type === 'switches';
    const pins = part.pins.map(([, pin]) => pin);
    const keys = pins.map((pin) => {
      const b = el('button', isSwitch ? { type: 'button', class: 'board-key board-contact', role: 'switch', 'aria-checked': 'false', 'aria-label': `switch on ${pin}`, text: pin }
        : { type: 'button', class: 'board-key board-contact', 'aria-pressed': 'false', 'aria-label': `push button on ${pin} (held while pressed)`, text: pin });
      if (isSwitch) {
        b.addEventListener('click', () => this.press(pin, b.getAttribute('aria-checked') !== 'true'));
      } else {
        this.holdable(b, pin);
      }
      return b;
    });
    return {
      box: el('div', { role: 'group', 'aria-label': `${part.name}: ${isSwitch ? 'switches' : 'push buttons'}` }, ...keys),
      update(v) {
        keys.forEach((k, i) => {
          const closed = String(!!v.closed[i]);
          k.setAttribute(isSwitch ? 'aria-checked' : 'aria-pressed', closed);
        });
      },
    };
  }

  // A key held down by the pointer, or by Space or Enter while focused.
  holdable(button, key) {
    let down = false;
    const set = (d) => {
      if (d === down) return;
      down = d;
      button.classList.toggle('held', d);
      this.press(key, d);
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      button.focus();
      button.setPointerCapture?.(e.pointerId);
      set(true);
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(end, () => set(false));
    button.addEventListener('keydown', (e) => {
      if ((e.key === ' ' || e.key === 'Enter') && !e.repeat) {
        e.preventDefault();
        set(true);
      }
    });
    button.addEventListener('keyup', (e) => {
      if (e.key === ' ' || e.key === 'Enter') set(false);
    });
    button.addEventListener('blur', () => set(false));
    // A click made by the keyboard or a script without a pointer: a tap.
    button.addEventListener('click', (e) => {
      if (e.detail === 0 && !down) {
        set(true);
        setTimeout(() => set(false), 0);
      }
    });
  }

  seg7(part) {
    const digits = [];
    const count = part.pins.filter(([role]) => role.startsWith('digit')).length;
    for (let d = 0; d < count; ++d) {
      const shapes = SEGMENTS.map((s) => svg('polygon', { points: SEGMENT_SHAPES[s], class: 'seg' }));
      const dp = svg('circle', { cx: '22', cy: '37', r: '1.8', class: 'seg' });
      digits.push({ shapes: [...shapes, dp], box: svg('svg', { viewBox: '0 0 25 40', class: 'board-digit', 'aria-hidden': 'true' }, ...shapes, dp) });
    }
    const box = el('div', { role: 'img', 'aria-label': `${part.name}: 7-segment digits, dark` }, ...digits.map((d) => d.box));
    return {
      box,
      update(v) {
        digits.forEach((d, i) => {
          const bits = v.digits[i] || 0;
          d.shapes.forEach((s, k) => s.classList.toggle('on', ((bits >> k) & 1) === 1));
        });
        const label = `${part.name}: 7-segment digits showing "${v.text}"`;
        if (box.getAttribute('aria-label') !== label) box.setAttribute('aria-label', label);
      },
    };
  }

  // The glass: each character cell 5 x 8 dots; characters of the ROM as
  // the font draws them, user characters (codes 0-15) dot by dot from
  // CGRAM; the cursor an underline or a blinking block.
  lcd(part) {
    const canvas = el('canvas', { class: 'board-glass', 'aria-hidden': 'true' });
    const label = el('span', { class: 'board-glass-text' });
    const box = el('div', { role: 'img', 'aria-label': `${part.name}: LCD, dark` }, canvas);
    const cell = { w: 9, h: 14 };
    let last = '';
    return {
      box,
      canvas,
      label,
      update(v, time) {
        const blinkOn = v.blink && Math.floor(time / 400) % 2 === 0;
        const key = JSON.stringify([v.codes, v.cursor, v.underline, blinkOn, v.on, v.cgram]);
        const text = v.codes.map(lcdText).join(' / ');
        const aria = `${part.name}: LCD${v.on ? '' : ' (display off)'}: ${text.trim() ? text : 'blank'}`;
        if (box.getAttribute('aria-label') !== aria) box.setAttribute('aria-label', aria);
        if (key === last) return;
        last = key;
        const scale = window.devicePixelRatio || 1;
        const width = v.columns * cell.w + 8;
        const height = v.lines * cell.h + 8;
        if (canvas.width !== Math.round(width * scale)) {
          canvas.width = Math.round(width * scale);
          canvas.height = Math.round(height * scale);
          canvas.style.width = `${width}px`;
          canvas.style.height = `${height}px`;
        }
        const g = canvas.getContext('2d');
        g.setTransform(scale, 0, 0, scale, 0, 0);
        g.fillStyle = '#8fbf3f';
        g.fillRect(0, 0, width, height);
        const dot = (x, y) => g.fillRect(x, y, 1.4, 1.4);
        v.codes.forEach((row, line) => {
          row.forEach((code, c) => {
            const x = 4 + c * cell.w;
            const y = 4 + line * cell.h;
            g.fillStyle = 'rgba(40, 70, 10, 0.08)';
            g.fillRect(x, y, 8, 12);
            g.fillStyle = '#1c2a0c';
            if (code < 16) {
              const at = (code & 7) * 8;
              for (let r = 0; r < 8; ++r) for (let b = 0; b < 5; ++b) if ((v.cgram[at + r] >> (4 - b)) & 1) dot(x + b * 1.6, y + r * 1.5);
            } else if (code !== 0x20) {
              g.font = '11px "DejaVu Sans Mono", monospace';
              g.textBaseline = 'top';
              g.fillText(code >= 0x20 && code <= 0x7d ? String.fromCharCode(code) : '\u2592', x, y);
            }
          });
        });
        if (v.cursor) {
          const [line, c] = v.cursor;
          const x = 4 + c * cell.w;
          const y = 4 + line * cell.h;
          g.fillStyle = '#1c2a0c';
          if (v.underline) g.fillRect(x, y + 11, 8, 1.4);
          if (blinkOn) g.fillRect(x, y, 8, 12);
        }
      },
      animated: (v) => v.blink,
    };
  }

  // The keys are held by the pointer, or by Space or Enter on a focused
  // key; while the keypad has the focus, typing a key's character holds it.
  keypad(part) {
    const keys = [];
    const columns = part.pins.filter(([role]) => role.startsWith('column')).length || 4;
    const grid = el('div', { class: 'board-keys', role: 'group', 'aria-label': `${part.name}: keypad (its keys, or type them while it has the focus)`, style: `grid-template-columns: repeat(${columns}, auto)` });
    const buttons = new Map();
    return {
      box: grid,
      init: (v) => {
        if (keys.length) return;
        [...v.keys].forEach((k) => {
          const b = el('button', { type: 'button', class: 'board-key', 'aria-pressed': 'false', 'aria-label': `key ${k}`, text: k });
          this.holdable(b, k);
          keys.push(b);
          buttons.set(k.toUpperCase(), b);
          grid.append(b);
        });
        const typed = new Set();
        grid.addEventListener('keydown', (e) => {
          const b = buttons.get(e.key.toUpperCase());
          if (!b || e.key.length !== 1 || e.ctrlKey || e.altKey || e.metaKey || e.repeat) return;
          e.preventDefault();
          typed.add(e.key.toUpperCase());
          b.classList.add('held');
          this.press(v.keys[keys.indexOf(b)], true);
        });
        grid.addEventListener('keyup', (e) => {
          const k = e.key.toUpperCase();
          if (!typed.has(k)) return;
          typed.delete(k);
          const b = buttons.get(k);
          b.classList.remove('held');
          this.press(v.keys[keys.indexOf(b)], false);
        });
      },
      update(v) {
        this.init(v);
        keys.forEach((b, i) => b.setAttribute('aria-pressed', String(!!v.pressed[i])));
      },
    };
  }

  motor(part) {
    const rotor = svg('g', { class: 'board-rotor' },
      svg('circle', { cx: '0', cy: '0', r: '15', class: 'board-motor-body' }),
      svg('path', { d: 'M0 0 L0 -13 M0 0 L11 7 M0 0 L-11 7', class: 'board-motor-spokes' }));
    const figure = svg('svg', { viewBox: '-18 -18 36 36', class: 'board-motor-figure', 'aria-hidden': 'true' }, rotor);
    const speed = el('span', { class: 'board-readout' });
    const box = el('div', { role: 'img', 'aria-label': `${part.name}: motor, standing` }, figure, speed);
    return {
      box,
      update: (v, time, dt) => {
        // Full speed: two turns a second, drawn; the direction by the sign.
        const angle = ((this.turning.get(part.name) || 0) + (v.speed / 100) * 720 * (dt / 1000)) % 360;
        this.turning.set(part.name, angle);
        rotor.setAttribute('transform', `rotate(${angle.toFixed(1)})`);
        const text = v.speed === 0 ? 'standing' : `${Math.abs(v.speed)}% ${v.speed > 0 ? 'forward' : 'reverse'}`;
        if (speed.textContent !== text) {
          speed.textContent = text;
          box.setAttribute('aria-label', `${part.name}: motor, ${text}`);
        }
      },
      animated: (v) => v.speed !== 0,
    };
  }

  buzzer(part) {
    const pitch = el('span', { class: 'board-readout' });
    const box = el('div', { role: 'img', 'aria-label': `${part.name}: buzzer, silent` }, el('span', { class: 'board-buzzer-icon', 'aria-hidden': 'true', text: '\u266a' }), pitch);
    return {
      box,
      update(v) {
        const text = v.pitch ? `${v.pitch} Hz` : 'silent';
        if (pitch.textContent !== text) {
          pitch.textContent = text;
          box.setAttribute('aria-label', `${part.name}: buzzer, ${text}`);
        }
      },
    };
  }

  // A new view, drawn at the next frame (views that come faster are
  // dropped but for the newest).
  show(view) {
    if (!view) return;
    this.view = view;
    this.schedule();
  }

  schedule() {
    if (!this.frame) this.frame = requestAnimationFrame((t) => this.draw(t));
  }

  draw(time) {
    this.frame = 0;
    const v = this.view;
    if (!v) return;
    const dt = this.lastFrame ? Math.min(100, time - this.lastFrame) : 0;
    this.lastFrame = time;
    let animated = false;
    const byName = new Map(v.parts.map((p) => [p.name, p]));
    for (const part of this.parts) {
      const pv = byName.get(part.name);
      if (!pv) continue;
      part.update(pv, time, dt);
      if (part.animated && part.animated(pv)) animated = true;
    }
    if (v !== this.drawn) {
      this.drawn = v;
      const last = v.lastNotes[v.lastNotes.length - 1];
      const text = v.notes ? `${v.notes} ${v.notes === 1 ? 'write' : 'writes'} lost · last at cycle ${last.cycle}: ${last.part}: ${last.text}` : '';
      if (this.note.textContent !== text) this.note.textContent = text;
    }
    // A turning motor or a blinking cursor goes on being drawn.
    if (animated) this.schedule();
    else this.lastFrame = 0;
  }
}
