// The board's editor, at the head of the board's pane: no board, the
// default board, or a board file loaded from disk (or from a share link);
// the parts and their pins listed as the library read them; a file with a
// fault or a pin two parts drive shown with its line and reason, and the
// machine refusing to run until another board is chosen. The choice is
// kept across reloads. Whether a board file holds, and its parts, is the
// library's answer (through the worker's 'sim-board-check').
import { el } from './panes.js';
import { acceptFiles } from '../files.js';

const KEPT = 'kasm51.board';

// The board kept across reloads: {text, name}, text '' for none.
export function keptBoard() {
  try {
    const v = JSON.parse(localStorage.getItem(KEPT) || 'null');
    if (v && typeof v.text === 'string') return { text: v.text, name: String(v.name || (v.text === 'default' ? 'default' : 'board.toml')) };
  } catch { /* none kept */ }
  return { text: '', name: '' };
}

function keepBoard(choice) {
  try {
    localStorage.setItem(KEPT, JSON.stringify({ text: choice.text, name: choice.name }));
  } catch { /* not kept: it still holds on this page */ }
}

export class BoardEditor {
  // `check(text)`: the library's answer for a board text, {fault, parts};
  // `changed(choice)`: a board that holds was chosen. The choice goes in
  // `head` (the pane's heading), the fault and the parts in `parent`.
  constructor(parent, { check, changed, head = parent }) {
    this.check = check;
    this.changed = changed;
    this.choice = { text: '', name: '', fault: '', parts: [] };
    this.select = el('select', { id: 'board-choice', 'aria-label': 'the board on the pins' },
      el('option', { value: '', text: 'no board' }),
      el('option', { value: 'default', text: 'the default board' }),
      this.fileOption = el('option', { value: 'file', text: 'board file', hidden: '' }));
    this.select.addEventListener('change', () => {
      const v = this.select.value;
      if (v === 'file') return this.set(this.file || { text: '', name: '' });
      return this.set({ text: v, name: v });
    });
    this.input = el('input', { type: 'file', id: 'board-file', accept: '.toml,text/plain', hidden: '' });
    const open = el('button', { type: 'button', id: 'board-open', text: 'Board file…', title: 'load a board file (TOML) from disk' });
    open.addEventListener('click', () => this.input.click());
    acceptFiles(this.input, open, async (file) => {
      let text;
      try {
        text = await file.text();
      } catch (e) {
        this.showFault(`${file.name} could not be read: ${e.message}`);
        return;
      }
      this.set({ text, name: file.name });
    });
    this.fault = el('div', { id: 'board-fault', class: 'board-fault', role: 'alert' });
    this.list = el('ul', { class: 'board-list' });
    this.details = el('details', { class: 'board-details' }, el('summary', { text: 'parts and pins' }), this.list);
    this.details.hidden = true;
    head.append(el('span', { class: 'board-choose' }, el('label', {}, el('span', { class: 'board-choose-name', text: 'board ' }), this.select), open, this.input));
    parent.append(this.fault, this.details);
  }

  // A board chosen (or read from a link or the kept one): checked by the
  // library, listed, kept, and handed on when it holds.
  async set({ text, name }) {
    const answer = text ? await this.check(text) : { fault: '', parts: [] };
    if (text && text !== 'default') {
      this.file = { text, name };
      this.fileOption.hidden = false;
      this.fileOption.textContent = name || 'board file';
    }
    this.select.value = !text ? '' : text === 'default' ? 'default' : 'file';
    this.choice = { text, name, fault: answer.fault, parts: answer.parts };
    keepBoard(this.choice);
    this.list.replaceChildren(...answer.parts.map((p) => el('li', {}, el('strong', { text: p.name }), ` (${p.type}): ${p.pins.map(([role, pin]) => `${role} ${pin}`).join(', ')}`)));
    this.details.hidden = answer.parts.length === 0;
    const where = /^\d+:/.test(answer.fault) ? `, line ${answer.fault}` : `: ${answer.fault}`;
    if (answer.fault) this.showFault(`${name || 'the board file'}${where}; nothing runs until the board is mended or another is chosen`);
    else this.showFault('');
    await this.changed(this.choice);
  }

  showFault(text) {
    this.fault.textContent = text;
    this.fault.hidden = !text;
  }
}
