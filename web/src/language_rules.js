// The library's answer on the language (the module's kasm51_language,
// src/lang/language.h): "key TAB value" lines, read into the word sets and
// the rules the page's highlighter and keys use. The page holds no word
// list or syntax rule of its own: parseLanguage is all it knows of the
// form of the answer.

// The word lists, each into a Set.
const LISTS = ['mnemonics', 'directives', 'keywords', 'indirect', 'names'];
const RULES = ['number', 'name', 'blank', 'separator', 'immediate', 'sign', 'comment', 'label', 'labelLength'];

export function parseLanguage(text) {
  const got = new Map();
  for (const line of text.split('\n')) {
    if (!line) continue;
    const tab = line.indexOf('\t');
    if (tab < 0) throw new Error(`the library's language: no value in ${JSON.stringify(line)}`);
    got.set(line.slice(0, tab), line.slice(tab + 1));
  }
  for (const key of [...LISTS, ...RULES]) {
    if (!got.has(key)) throw new Error(`the library's language has no ${key}`);
  }
  const words = (key) => new Set(got.get(key).split(' ').filter(Boolean));
  const blank = got.get('blank');
  return {
    mnemonics: words('mnemonics'),
    directives: words('directives'),
    keywords: words('keywords'),
    indirect: words('indirect'),
    names: words('names'),
    // Each matches at the start of the text it is given, without regard
    // to case; a number or a name only as a whole word.
    number: new RegExp(`^(?:${got.get('number')})(?![a-z0-9_])`, 'i'),
    name: new RegExp(`^(?:${got.get('name')})`, 'i'),
    // A line of nothing but blanks, and the blanks at the end of a line.
    blankLine: new RegExp(`^(?:${blank})*$`),
    trailingBlanks: new RegExp(`(?:${blank})+$`),
    blankRun: new RegExp(`^(?:${blank})+`),
    separator: got.get('separator'),
    immediate: got.get('immediate'),
    sign: got.get('sign'),
    comment: got.get('comment'),
    label: got.get('label'),
    labelLength: Number(got.get('labelLength')),
  };
}
