// The TextMate grammar and the language configuration of kasm51's
// language, made from the language as the library answers it
// (`kasm51-lsp --language`, src/lang/language.h): every word list and rule
// is the library's; this file only says which scope each kind of token
// gets and in which order the kinds are tried. No word list of its own.
'use strict';

const SCOPE = 'source.kasm51';

// The keys the library's answer must hold, and what each holds.
const LISTS = ['mnemonics', 'directives', 'keywords', 'indirect', 'names'];
const RULES = ['number', 'name', 'blank', 'character', 'here', 'separator', 'immediate', 'sign', 'comment', 'label'];

// The scope of each kind of token (suffixed with the language's name).
const SCOPES = {
  comment: 'comment.line.semicolon',
  commentStart: 'punctuation.definition.comment',
  label: 'entity.name.label',
  labelEnd: 'punctuation.separator.label',
  mnemonics: 'keyword.other.mnemonic',
  directives: 'keyword.control.directive',
  keywords: 'variable.language.register',
  indirect: 'variable.language.register.indirect',
  names: 'support.variable.builtin',
  number: 'constant.numeric',
  character: 'constant.character',
  here: 'variable.language.here',
  definition: 'variable.other.definition',
  name: 'variable.other',
  immediate: 'keyword.operator.immediate',
  sign: 'keyword.operator.sign',
  separator: 'punctuation.separator.operand',
};

const scope = (kind) => `${SCOPES[kind]}.kasm51`;

// The library's answer, checked: every list an array of words, every rule
// a string. A missing key is the library's fault, told at once.
function checkLanguage(language) {
  for (const key of LISTS) {
    if (!Array.isArray(language[key]) || language[key].some((w) => typeof w !== 'string' || w === '')) {
      throw new Error(`the library's language has no word list ${key}`);
    }
  }
  for (const key of RULES) {
    if (typeof language[key] !== 'string' || language[key] === '') throw new Error(`the library's language has no rule ${key}`);
  }
  return language;
}

// A text as an Oniguruma pattern that matches it literally.
const literal = (text) => text.replace(/[\\^$.*+?()[\]{}|#/-]/g, '\\$&');
// A character of a name's tail, as a bracket: the name rule's last bracket
// ("[a-z][a-z0-9_]*" gives "[a-z0-9_]"), so that a word is matched only whole.
function nameTail(nameRule) {
  const brackets = nameRule.match(/\[[^\]]*\]/g);
  if (!brackets) throw new Error(`the library's name rule ${JSON.stringify(nameRule)} has no bracket`);
  return brackets[brackets.length - 1];
}

// The words of a list as one alternation, the longest first, so that a
// word is never cut short by one it begins with.
const alternation = (words) =>
  [...new Set(words)].sort((a, b) => b.length - a.length || (a < b ? -1 : 1)).map(literal).join('|');

function grammar(input) {
  const L = checkLanguage(input);
  const tail = nameTail(L.name);
  const whole = (body) => `(?i)(?<!${tail})(?:${body})(?!${tail})`;
  const wordKinds = ['mnemonics', 'directives', 'keywords', 'names'];
  const anyWord = alternation(wordKinds.flatMap((k) => L[k]));
  const patterns = [
    { include: '#comment' },
    { include: '#label' },
    { include: '#character' },
    { include: '#indirect' },
    ...wordKinds.map((k) => ({ include: `#${k}` })),
    { include: '#number' },
    { include: '#definition' },
    { include: '#name' },
    { include: '#punctuation' },
  ];
  const repository = {
    // From the comment's start to the end of the line, wherever it stands.
    comment: {
      match: `(${literal(L.comment)}).*$`,
      name: scope('comment'),
      captures: { 1: { name: scope('commentStart') } },
    },
    // A name before the label's end (blanks may stand between).
    label: {
      match: `(?i)(?<!${tail})(${L.name})(?:${L.blank})*(${literal(L.label)})`,
      captures: { 1: { name: scope('label') }, 2: { name: scope('labelEnd') } },
    },
    // Before the words: the letter of 'a' is no register.
    character: { match: `(?i)${L.character}`, name: scope('character') },
    indirect: { match: `(?i)(?:${alternation(L.indirect)})(?!${tail})`, name: scope('indirect') },
    number: { match: whole(L.number), name: scope('number') },
    // The first name of a line that is no word of the language: the name
    // an EQU or DATA statement defines.
    definition: {
      match: `(?i)^(?:${L.blank})*(?!(?:${anyWord})(?!${tail}))(${L.name})`,
      captures: { 1: { name: scope('definition') } },
    },
    name: { match: `(?i)${L.name}`, name: scope('name') },
    punctuation: {
      patterns: [
        { match: literal(L.here), name: scope('here') },
        { match: literal(L.immediate), name: scope('immediate') },
        { match: `[${L.sign.split('').map(literal).join('')}]`, name: scope('sign') },
        { match: literal(L.separator), name: scope('separator') },
      ],
    },
  };
  for (const k of wordKinds) repository[k] = { match: whole(alternation(L[k])), name: scope(k) };
  return {
    name: 'kasm51',
    scopeName: SCOPE,
    comment: 'Made by the extension build from the language as kasm51-lsp --language answers it; not edited by hand.',
    patterns,
    repository,
  };
}

// The language configuration: the comment's start, no brackets (the
// language has none), and a word as the library reads a number or a name.
function languageConfiguration(input) {
  const L = checkLanguage(input);
  return {
    comments: { lineComment: L.comment },
    brackets: [],
    autoClosingPairs: [],
    surroundingPairs: [],
    wordPattern: { pattern: `(?:${L.number})(?!${nameTail(L.name)})|${L.name}`, flags: 'i' },
  };
}

module.exports = { SCOPE, SCOPES, grammar, languageConfiguration, checkLanguage };
