// The language as the library answers it (src/lang/language.h), asked of
// the module once when the page is built (web/build.mjs bundles the answer
// as 'kasm51:language'), for the highlighter, the editor's keys and the
// workers alike.
import { LANGUAGE_TEXT } from 'kasm51:language';
import { parseLanguage } from './language_rules.js';

export const LANGUAGE = parseLanguage(LANGUAGE_TEXT);
