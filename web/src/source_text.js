// The editor's text as a whole: its name (an opened file's, an
// example's, or "program"), kept across reloads; the examples menu and
// "the text before" that a newly loaded text replaced; opening and saving
// a file; the share link.
import { EXAMPLES } from 'kasm51:examples';
import { replaceText } from './editor.js';
import { download, acceptFiles, programName } from './files.js';
import { loadKept, keep, keepPrevious, takePrevious, shareLink, sharedProgram, MAX_LINK } from './keeping.js';

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();

export class SourceText {
  // onKeep(note, warning): what to tell of the keeping and sharing ('' for
  // nothing), a warning when something the author wanted did not happen;
  // onReplaced(): the text is another program now; onChoice(value): a
  // choice of the examples menu that is no example (an exercise), true
  // when it took it; board: the board on the pins, which travels with the
  // program ({get() -> {text, name}, set({text, name})}).
  constructor({ onKeep, onReplaced, onChoice = () => false, board }) {
    this.onKeep = onKeep;
    this.onReplaced = onReplaced;
    this.onChoice = onChoice;
    this.board = board;
    this.name = 'program';
    this.keepTimer = 0;
  }

  attach(editor) {
    this.editor = editor;
    addEventListener('pagehide', () => this.keepNow());
    document.addEventListener('visibilitychange', () => document.visibilityState === 'hidden' && this.keepNow());

    $('source-name').addEventListener('change', () => this.setName(programName($('source-name').value)));
    $('open').addEventListener('click', () => $('open-file').click());
    acceptFiles($('open-file'), $('editor'), (file) => this.open(file));
    $('save').addEventListener('click', () => this.save());
    $('share').addEventListener('click', () => this.share());
    $('share-save').addEventListener('click', () => this.save());
    this.fillExamples();
  }

  text() {
    return this.editor.state.doc.toString();
  }

  setName(name) {
    this.name = name || 'program';
    $('source-name').value = `${this.name}.asm`;
    this.keepSoon();
  }

  // Hands `bytes` over as a download named after the program.
  download(bytes, ext) {
    download(bytes, `${this.name}.${ext}`);
  }

  // The source, and beside it the board file on the pins (NAME.toml).
  save() {
    this.download(encoder.encode(this.text()), 'asm');
    const board = this.board ? this.board.get() : null;
    if (board && board.text && board.text !== 'default') this.download(encoder.encode(board.text), 'toml');
  }

  async open(file) {
    let text;
    try {
      text = await file.text();
    } catch (e) {
      this.onKeep(`${file.name} could not be read: ${e.message}`, true);
      return;
    }
    keepPrevious(this.text(), this.name);
    this.setSource(text, programName(file.name));
    this.onKeep(`opened ${file.name}`);
  }

  keepSoon() {
    clearTimeout(this.keepTimer);
    this.keepTimer = setTimeout(() => this.keepNow(), 300);
  }

  keepNow() {
    clearTimeout(this.keepTimer);
    if (!this.editor) return;
    const fault = keep(this.text(), this.name);
    if (fault) this.onKeep(`not kept across reloads: ${fault}`, true);
  }

  // Replaces the editor's text (undo brings the old one back).
  setSource(text, name) {
    this.onReplaced();
    replaceText(text);
    this.setName(name);
    this.keepNow();
    this.updatePrevious();
  }

  fillExamples() {
    const menu = $('examples');
    for (const ex of EXAMPLES) {
      const option = document.createElement('option');
      option.value = ex.name;
      option.textContent = `${ex.name}.asm`;
      menu.appendChild(option);
    }
    this.previousOption = document.createElement('option');
    this.previousOption.value = '\u0000previous';
    this.previousOption.textContent = 'the text before';
    menu.appendChild(this.previousOption);
    // The arrow keys on the closed menu change its value (and Chromium
    // tells a change at once): they only choose, Enter loads the choice.
    let keyed = false;
    let chosen = '';
    menu.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && chosen) {
        e.preventDefault();
        load(chosen);
        return;
      }
      if (['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown'].includes(e.key) || e.key.length === 1) {
        keyed = true;
        setTimeout(() => { keyed = false; }, 0);  // the change this key makes comes before
      }
    });
    menu.addEventListener('blur', () => {
      if (chosen) menu.value = chosen = '';
    });
    menu.addEventListener('change', () => {
      if (keyed) {
        chosen = menu.value;
        return;
      }
      load(menu.value);
    });
    const load = (choice) => {
      chosen = '';
      menu.value = '';
      if (this.onChoice(choice)) return;
      const now = this.text();
      if (choice === this.previousOption.value) {
        const previous = takePrevious(true);
        if (previous != null) {
          keepPrevious(now, this.name);
          this.setSource(previous.text, previous.name);
        }
        return;
      }
      const ex = EXAMPLES.find((e) => e.name === choice);
      if (!ex) return;
      if (now !== ex.text) keepPrevious(now, this.name);
      this.setSource(ex.text, ex.name);
    };
  }

  updatePrevious() {
    if (this.previousOption) this.previousOption.hidden = takePrevious(false) == null;
  }

  // A link that carries the program, in a field and on the clipboard; a
  // program too large for a link is refused, with a file offered instead.
  async share() {
    const made = await shareLink(this.text(), location.href, this.board ? this.board.get().text : '');
    const field = $('share-link');
    if (made.tooLong) {
      field.hidden = true;
      $('share-save').hidden = false;
      this.onKeep(`no link: this program would make a link of ${Math.ceil(made.tooLong / 1024)} KB, and links longer than ${MAX_LINK / 1024} KB are not kept whole everywhere. Save it as a file and send that instead.`, true);
      return;
    }
    $('share-save').hidden = true;
    field.value = made.link;
    field.hidden = false;
    field.select();
    try {
      await navigator.clipboard.writeText(made.link);
      this.onKeep('link copied');
    } catch {
      this.onKeep('the link is in the field: copy it from there');
    }
  }

  // The first text: a shared program, else the text kept, else the demo.
  // A share link's fragment is dropped from the address bar once read,
  // so that a reload shows the latest edit.
  async start() {
    const shared = await sharedProgram(location.hash);
    if (shared) history.replaceState(null, '', location.pathname + location.search);
    const kept = loadKept();
    if (shared && shared.text != null) {
      if (kept && kept.text !== shared.text) keepPrevious(kept.text, kept.name);
      this.setSource(shared.text, 'shared');
      if (shared.board !== undefined && this.board) await this.board.set({ text: shared.board, name: shared.board === 'default' ? 'default' : 'shared.toml' });
      return;
    }
    if (kept) this.setSource(kept.text, kept.name);
    else {
      const demo = EXAMPLES.find((e) => e.name === 'demo') || EXAMPLES[0];
      this.setSource(demo ? demo.text : '', demo ? demo.name : 'program');
    }
    if (shared && shared.broken) this.onKeep(`the share link could not be read (${shared.broken}): nothing was loaded from it`, true);
    this.updatePrevious();
  }
}
