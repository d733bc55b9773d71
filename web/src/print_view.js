// The print view: the printer copy of the listing, numbered and paged as
// kasm51 prints it, one sheet a page, which the browser's own printing
// takes. Printing the page outside the view (Ctrl+P) prints the copy too
// when it is at hand, and otherwise says how to get it; a program with
// errors has no copy, and the sheet says why.
//
// Two sets of sheets: the view's (#print-pages) and the one made ready
// for a Ctrl+P (#print-copy), each tagged with the result it was made
// from (data-of, the result's serial). The view opens empty with Print
// disabled until the copy of the result in view is in; an answer for a
// result that is no longer in view is dropped.
import { sheetsOf } from './print_pages.js';

const $ = (id) => document.getElementById(id);
const decoder = new TextDecoder('utf-8');

// The delay after a result before its copy is made ready for a Ctrl+P.
const PRINT_READY_MS = 800;

export class PrintView {
  // assembler: the worker's side; result(): the result in view.
  constructor(assembler, result) {
    this.assembler = assembler;
    this.result = result;
    this.copy = null;  // {of: the result, text: a promise of its copy}
    this.timer = 0;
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

  // A new result in view: the copies of the one before are no copies of
  // it; the open view fills again, the Ctrl+P copy is made ready soon.
  update() {
    clear($('print-copy'));
    if ($('print-view').open) this.fill();
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.prepare(), PRINT_READY_MS);
  }

  // A promise of the printer copy of result r, asked for once.
  copyText(r) {
    if (!this.copy || this.copy.of !== r) {
      this.copy = { of: r, text: this.assembler.printerCopy(r.r.serial).then((bytes) => decoder.decode(bytes)) };
      this.copy.text.catch(() => { if (this.copy && this.copy.of === r) this.copy = null; });
    }
    return this.copy.text;
  }

  // Gets the copy ready for a Ctrl+P (the browser does not wait for it).
  prepare() {
    const r = this.result();
    if (!r || !r.good) return;
    this.copyText(r).then((text) => {
      if (this.result() === r) render($('print-copy'), text, r);
    }, () => {});
  }

  // The view's sheets: of the result in view, once its copy is in.
  async fill() {
    const r = this.result();
    const pages = $('print-pages');
    clear(pages);
    $('print-now').disabled = true;
    $('print-pages-count').textContent = r && r.good ? 'making the copy…' : '';
    if (!r) return;
    if (!r.good) {
      this.note(pages, r);
      return;
    }
    let text;
    try {
      text = await this.copyText(r);
    } catch (e) {
      if (this.result() === r) {
        pages.textContent = `no printer copy: ${e.message}`;
        $('print-pages-count').textContent = '';
      }
      return;
    }
    if (this.result() !== r || !$('print-view').open) return;
    const sheets = render(pages, text, r);
    $('print-pages-count').textContent = `${sheets} page${sheets > 1 ? 's' : ''}`;
    $('print-now').disabled = false;
  }

  // Why there is no copy: the errors.
  note(box, r) {
    const errors = r.marks.filter((m) => m.severity === 'error').length;
    const p = document.createElement('p');
    p.className = 'print-note';
    p.textContent = `No printer copy: kasm51 prints the listing only for a program without errors, and this one has ${errors || 'an'} error${errors === 1 ? '' : 's'} (see the errors list). Mend ${errors === 1 ? 'it' : 'them'}, then print again.`;
    box.replaceChildren(p);
  }

  beforePrint() {
    const r = this.result();
    const ready = (box) => r && r.good && box.dataset.of === String(r.r.serial);
    if ($('print-view').open ? ready($('print-pages')) : ready($('print-copy'))) {
      if (!$('print-view').open) document.body.classList.add('printing-copy');
      return;
    }
    const hint = $('print-hint');
    if (r && !r.good) this.note(hint, r);
    else hint.textContent = 'The printer copy is not ready yet: open the Print view (the button at the top of the page) and print from there once it shows the copy.';
    document.body.classList.add('printing-note');
  }
}

function clear(box) {
  box.replaceChildren();
  box.dataset.of = '';
}

// Puts the sheets of `text` in `box`, tagged with result r; their count.
function render(box, text, r) {
  const sheets = sheetsOf(text);
  box.replaceChildren(...sheets.map((t) => {
    const pre = document.createElement('pre');
    pre.className = 'sheet';
    pre.textContent = t;
    return pre;
  }));
  box.dataset.of = String(r.r.serial);
  return sheets.length;
}
