// An exercise's keeping: the exercise open (its file and the files chosen
// beside it) and, for each exercise, the student's text and the last
// check's results, in localStorage across reloads; and the exercise's
// link, whose text the library wrote without the hidden tests.
import { packedLink, packedText } from './keeping.js';

const OPEN = 'kasm51.exercise';
const PROGRESS = 'kasm51.exercise-progress';
export const LINK_TAG = '#x=';

function read(key, fallback) {
  try {
    const v = JSON.parse(localStorage.getItem(key) || 'null');
    return v && typeof v === 'object' ? v : fallback;
  } catch {
    return fallback;
  }
}

function write(key, value) {
  try {
    if (value == null) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
    return '';
  } catch (e) {
    return e && e.name === 'QuotaExceededError' ? 'the exercise is larger than the browser keeps' : String(e);
  }
}

// An exercise as the library reads it: {name, text, files}.
function exerciseOf(v) {
  if (!v || typeof v.name !== 'string' || typeof v.text !== 'string') return null;
  const files = {};
  for (const [k, t] of Object.entries(v.files && typeof v.files === 'object' ? v.files : {})) if (typeof t === 'string') files[k] = t;
  return { name: v.name, text: v.text, files };
}

export function keptExercise() {
  return exerciseOf(read(OPEN, null));
}

// Keeps the exercise open (null: none); '' or why it was not kept.
export function keepExercise(exercise) {
  return write(OPEN, exercise);
}

// What an exercise is known by among the progress kept: its file's name
// and its text, so that another file of the same name starts afresh.
export function progressKey(exercise) {
  let h = 0;
  for (let i = 0; i < exercise.text.length; ++i) h = (Math.imul(h, 31) + exercise.text.charCodeAt(i)) | 0;
  return `${exercise.name}:${(h >>> 0).toString(16)}`;
}

// {text, check} of an exercise, or null.
export function progressOf(key) {
  const p = read(PROGRESS, {})[key];
  return p && typeof p.text === 'string' ? { text: p.text, check: p.check && Array.isArray(p.check.lines) ? p.check : null } : null;
}

export function keepProgress(key, progress) {
  const all = read(PROGRESS, {});
  all[key] = progress;
  return write(PROGRESS, all);
}

// The link of an exercise: {name, text} packed behind "#x=".
export function exerciseLink(name, text, href) {
  return packedLink(JSON.stringify({ name, text }), href, LINK_TAG);
}

// The exercise a link carries: null, {exercise}, or {broken: why}.
export async function linkedExercise(hash) {
  const got = await packedText(hash, LINK_TAG);
  if (!got || got.broken) return got;
  try {
    const exercise = exerciseOf(JSON.parse(got.text));
    return exercise ? { exercise } : { broken: 'it holds no exercise' };
  } catch {
    return { broken: 'it holds no exercise' };
  }
}
