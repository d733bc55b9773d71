// Exercises in the page: one opened from the examples menu (the shipped
// exercises), from files (an exercise's .toml, with its starter chosen
// beside it) or from an exercise link; its task beside the editor, the
// starter code loaded; Check (F7) runs the visible tests through the
// library's grader in the worker, each line as kasm51-sim --test prints
// it, a failed test a button that sets the test up on the machine and
// runs it to where it failed; the student's text and the last results
// kept across reloads (exercise_progress.js); Submit saves the text as the
// file the teacher's grader takes. The library reads the exercise and
// answers in data: this module holds no rule of the exercise file.
import { EXERCISES } from 'kasm51:exercises';
import { renderMarkdown } from './markdown.js';
import { download, programName } from './files.js';
import { keepPrevious } from './keeping.js';
import {
  keptExercise, keepExercise, progressKey, progressOf, keepProgress, exerciseLink, linkedExercise, LINK_TAG,
} from './exercise_progress.js';

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
export const MENU_PREFIX = '\u0000exercise:';

// A seed for the draws of a check, as the grader takes it: a whole number
// of 64 bits, in decimal.
function newSeed() {
  const [hi, lo] = crypto.getRandomValues(new Uint32Array(2));
  return ((BigInt(hi) << 32n) | BigInt(lo)).toString();
}

export class Exercises {
  // host: {assembler, machine, sourceText, say(note, warning)}
  constructor(host) {
    this.host = host;
    this.exercise = null;  // {name, text, files}, as the library reads it
    this.info = null;      // the library's answer on it
    this.result = null;    // the last check: {seed, lines, score, max, text}
    this.keepTimer = 0;
  }

  attach() {
    this.fillMenu();
    $('exercise-open').addEventListener('click', () => $('exercise-file').click());
    $('exercise-file').addEventListener('change', () => {
      const files = [...($('exercise-file').files || [])];
      $('exercise-file').value = '';
      this.openFiles(files);
    });
    $('exercise-check').addEventListener('click', () => this.check());
    $('exercise-submit').addEventListener('click', () => this.submit());
    $('exercise-starter').addEventListener('click', () => this.loadStarter());
    $('exercise-share').addEventListener('click', () => this.share());
    $('exercise-close').addEventListener('click', () => this.close());
    document.addEventListener('keydown', (e) => {
      if (e.key === 'F7' && this.exercise) {
        e.preventDefault();
        this.check();
      }
    });
    addEventListener('pagehide', () => this.keepNow());
  }

  fillMenu() {
    if (!EXERCISES.length) return;
    const group = document.createElement('optgroup');
    group.label = 'Exercises';
    for (const ex of EXERCISES) {
      const option = document.createElement('option');
      option.value = MENU_PREFIX + ex.name;
      option.textContent = `${ex.name} (exercise)`;
      group.appendChild(option);
    }
    $('examples').appendChild(group);
  }

  // A choice of the examples menu: true when it was an exercise.
  chose(value) {
    if (!value.startsWith(MENU_PREFIX)) return false;
    const ex = EXERCISES.find((e) => e.name === value.slice(MENU_PREFIX.length));
    if (ex) this.open({ name: ex.name, text: ex.text, files: { ...ex.files } }).catch((e) => this.tell(e.message, true));
    return true;
  }

  ask(request) {
    return this.host.assembler.request({ op: 'exercise', request });
  }

  base() {
    return programName(this.exercise ? this.exercise.name : 'exercise');
  }

  tell(text, warning = false) {
    if (!this.exercise) {
      this.host.say(text, warning);
      return;
    }
    $('exercise-status').textContent = text;
    $('exercise-status').classList.toggle('warning', warning);
  }

  async openFiles(files) {
    const toml = files.find((f) => /\.toml$/i.test(f.name));
    if (!toml) {
      this.tell('choose the exercise\'s .toml file (with its starter code beside it, when the exercise names one)', true);
      return;
    }
    try {
      const exercise = { name: toml.name, text: await toml.text(), files: {} };
      for (const f of files) if (f !== toml) exercise.files[f.name] = await f.text();
      await this.open(exercise);
    } catch (e) {
      this.tell(`${toml.name} could not be read: ${e.message}`, true);
    }
  }

  // Opens `exercise`: the student's own text of it when some is kept
  // (with the last results), else its starter code; `restoring`: the page
  // came back with it open, its text already in the editor.
  async open(exercise, { restoring = false } = {}) {
    const a = await this.ask({ op: 'open', exercise });
    if (!a.ok) {
      if (restoring) keepExercise(null);
      else this.tell(`the exercise ${exercise.name} cannot be opened: ${a.fault}`, true);
      return false;
    }
    this.keepNow();
    this.exercise = exercise;
    this.info = a;
    this.key = progressKey(exercise);
    const fault = keepExercise(exercise);
    this.showTask();
    const { machine, sourceText } = this.host;
    if (machine.chip.value !== a.chip) {
      machine.chip.value = a.chip;
      machine.chipChanged().catch(() => {});
    }
    const progress = progressOf(this.key);
    this.result = progress ? progress.check : null;
    if (!restoring) {
      const now = sourceText.text();
      const text = progress ? progress.text : a.starter;
      if (now !== text) keepPrevious(now, sourceText.name);
      sourceText.setSource(text, this.base());
    }
    this.showResult();
    if (fault) this.tell(`not kept across reloads: ${fault}`, true);
    else if (restoring) this.tell('');
    else this.tell(progress ? 'your text of this exercise is back, with the last check: Starter code loads the starter again' : 'the starter code is loaded: Check (F7) runs the visible tests');
    return true;
  }

  showTask() {
    const a = this.info;
    $('exercise-pane').hidden = false;
    document.body.classList.add('exercise-open');
    $('exercise-title').textContent = a.title;
    $('exercise-task').replaceChildren(...renderMarkdown(a.task));
    const points = a.tests.reduce((n, t) => n + t.points, 0);
    const visible = `${a.tests.length} visible test${a.tests.length === 1 ? '' : 's'} (${points} point${points === 1 ? '' : 's'})`;
    $('exercise-tests').textContent = a.hidden ? `${visible}; ${a.hidden} more hidden ones the teacher's grader runs` : visible;
    $('exercise-share').disabled = !a.link;
    $('exercise-share').title = a.link ? 'a link that carries the task, the starter code and the visible tests' : a.linkFault;
    $('exercise-link').hidden = true;
  }

  close() {
    this.keepNow();
    this.exercise = null;
    this.info = null;
    this.result = null;
    keepExercise(null);
    $('exercise-pane').hidden = true;
    document.body.classList.remove('exercise-open');
  }

  async check() {
    if (!this.exercise || this.checking) return;
    const text = this.host.sourceText.text();
    this.checking = true;
    $('exercise-check').disabled = true;
    this.tell('checking…');
    try {
      const a = await this.ask({ op: 'check', exercise: this.exercise, source: text, sourceName: `${this.base()}.asm`, seed: newSeed() });
      if (!a.ok) {
        this.tell(`the check could not run: ${a.fault}`, true);
        return;
      }
      this.result = { seed: a.seed, lines: a.lines, score: a.score, max: a.max, text };
      this.showResult();
      this.keepNow();
      const failed = a.lines.filter((l) => l.kind === 'test' && !l.passed).length;
      this.tell(`${a.score}/${a.max} points${failed ? `: ${failed} test${failed > 1 ? 's' : ''} failed; a click on one shows it on the machine` : ''}`, a.score < a.max);
    } catch (e) {
      this.tell(`the check could not run: ${e.message}`, true);
    } finally {
      this.checking = false;
      $('exercise-check').disabled = false;
    }
  }

  // The last check's lines; a failed test's a button onto the machine.
  showResult() {
    const list = $('exercise-results');
    const r = this.result;
    $('exercise-seed').textContent = r ? `the last check, with the seed ${r.seed}${r.text !== this.host.sourceText.text() ? ' (the text changed since)' : ''}` : 'not checked yet';
    list.replaceChildren(...(r ? r.lines : []).map((line) => {
      const li = document.createElement('li');
      li.className = `ex-line ${line.kind} ${line.passed ? 'pass' : 'fail'}`;
      if (line.kind === 'console') {
        const pre = document.createElement('pre');
        pre.textContent = line.text;
        li.appendChild(pre);
      } else if (line.kind === 'test' && !line.passed) {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'ex-failed';
        b.textContent = line.text;
        b.title = 'set this test up on the machine and run it to where it failed';
        b.addEventListener('click', () => this.showOnMachine(line));
        li.appendChild(b);
      } else {
        li.textContent = line.text;
      }
      return li;
    }));
  }

  // The test of a line set up on the machine as the grader sets it up,
  // run on the text now in the editor to where it ends.
  async showOnMachine(line) {
    const name = this.info.tests[line.test] ? this.info.tests[line.test].name : `test ${line.test + 1}`;
    const started = await this.host.machine.runTest({
      op: 'test', exercise: this.exercise, source: this.host.sourceText.text(), sourceName: `${this.base()}.asm`, seed: this.result.seed, test: line.test,
    }, name);
    if (started) this.tell(`test '${name}' is on the machine: its status says where the run ended; Step goes on from there`);
  }

  submit() {
    if (!this.exercise) return;
    download(encoder.encode(this.host.sourceText.text()), `${this.base()}.asm`);
    this.tell(`saved as ${this.base()}.asm: hand that file in`);
  }

  loadStarter() {
    if (!this.info) return;
    const { sourceText } = this.host;
    keepPrevious(sourceText.text(), sourceText.name);
    sourceText.setSource(this.info.starter, this.base());
    this.tell('the starter code is loaded; your text is kept as "the text before" in the Example menu');
  }

  async share() {
    if (!this.info || !this.info.link) return;
    const made = await exerciseLink(this.exercise.name, this.info.link, location.href);
    const field = $('exercise-link');
    if (made.tooLong) {
      field.hidden = true;
      this.tell(`no link: this exercise would make a link of ${Math.ceil(made.tooLong / 1024)} KB; hand out its file instead`, true);
      return;
    }
    field.value = made.link;
    field.hidden = false;
    field.select();
    try {
      await navigator.clipboard.writeText(made.link);
      this.tell('link copied: it holds the task, the starter code and the visible tests, no hidden one');
    } catch {
      this.tell('the link is in the field: it holds the task, the starter code and the visible tests, no hidden one');
    }
  }

  // The student's text of the exercise and the last check, kept.
  edited() {
    clearTimeout(this.keepTimer);
    if (this.exercise) this.keepTimer = setTimeout(() => this.keepNow(), 300);
    if (this.result) $('exercise-seed').textContent = `the last check, with the seed ${this.result.seed}${this.result.text !== this.host.sourceText.text() ? ' (the text changed since)' : ''}`;
  }

  // Kept while the editor holds the exercise's program (named after it):
  // an example or a file opened meanwhile is no text of the exercise.
  keepNow() {
    clearTimeout(this.keepTimer);
    if (!this.exercise || this.host.sourceText.name !== this.base()) return;
    const fault = keepProgress(this.key, { text: this.host.sourceText.text(), check: this.result });
    if (fault) this.tell(`not kept across reloads: ${fault}`, true);
  }

  // At the start: the exercise a link carries (its fragment dropped from
  // the address bar once read), else the one open before the reload.
  async start(hash) {
    if (hash.startsWith(LINK_TAG)) {
      history.replaceState(null, '', location.pathname + location.search);
      const got = await linkedExercise(hash);
      if (got && got.exercise) return this.open(got.exercise);
      this.tell(`the exercise link could not be read (${got ? got.broken : 'empty'}): nothing was loaded from it`, true);
      return false;
    }
    const kept = keptExercise();
    return kept ? this.open(kept, { restoring: true }) : false;
  }
}
