// The print view: the printer copy of the listing, numbered and paged as
// kasm51 prints it, one sheet a page, which the browser's own printing
// takes. Printing the page outside the view (Ctrl+P) prints the copy too
// when it is at hand, and otherwise says how to get it; a program with
// errors has no copy, and the sheet says why.
import { sheetsOf } from './print_pages.js';

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder('utf-8');

export class PrintView {
  // assembler: the worker's side; result(): the result in view.
  constructor(assembler, result) {
    this.assembler = assembler;
    this.result = result;
    this.copy = null;  // {of: the result, text}
    $('print-open').addEventListener('click', () => this.open());
    $('print-close').addEventListener('click', () => $('print-view').close());
    $('print-now').addEventListener('click', () => window.print());
    addEventListener('beforeprint', () => this.beforePrint());
    addEventListener('afterprint', () => document.body.classList.remove('printing-copy', 'printing-note'));
  }

  open() {
    $('print-view').showModal();
    this.fill();
  }

  // The printer copy of the result in view, asked for once.
  async copyText() {
    const r = this.result();
    if (!r) return '';
    if (this.copy && this.copy.of === r) return this.copy.text;
    const text = decoder.decode(await this.assembler.printerCopy());
    if (this.result() === r) this.copy = { of: r, text };
    return text;
  }

  // Gets the copy ready for a Ctrl+P (the browser does not wait for it).
  prepare() {
    const r = this.result();
    if (r && r.good) this.copyText().then(() => { if (!$('print-view').open) this.render(this.copy.text); }).catch(() => {});
  }

  async fill() {
    const r = this.result();
    if (r && !r.good) {
      this.note($('print-pages'), r);
      return;
    }
    try {
      this.render(await this.copyText());
    } catch (e) {
      $('print-pages').textContent = `no printer copy: ${e.message}`;
    }
  }

  render(text) {
    const sheets = sheetsOf(text);
    $('print-pages').replaceChildren(...sheets.map((t) => {
      const pre = document.createElement('pre');
      pre.className = 'sheet';
      pre.textContent = t;
      return pre;
    }));
    $('print-pages-count').textContent = `${sheets.length} page${sheets.length > 1 ? 's' : ''}`;
  }

  // Why there is no copy: the errors.
  note(box, r) {
    const errors = r.marks.filter((m) => m.severity === 'error').length;
    const p = document.createElement('p');
    p.className = 'print-note';
    p.textContent = `No printer copy: kasm51 prints the listing only for a program without errors, and this one has ${errors || 'an'} error${errors === 1 ? '' : 's'} (see the errors list). Mend ${errors === 1 ? 'it' : 'them'}, then print again.`;
    box.replaceChildren(p);
    $('print-pages-count').textContent = '';
  }

  beforePrint() {
    if ($('print-view').open) return;
    const r = this.result();
    const hint = $('print-hint');
    if (r && r.good && this.copy && this.copy.of === r) {
      this.render(this.copy.text);
      document.body.classList.add('printing-copy');
      return;
    }
    if (r && !r.good) this.note(hint, r);
    else hint.textContent = 'The printer copy is not ready yet: open the Print view (the button at the top of the page) and print from there.';
    document.body.classList.add('printing-note');
  }
}
