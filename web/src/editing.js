// What the editor's keys do to a line of assembly, as a plain function of
// the text and the library's language (language_rules.js): kasm51 reads a
// line of nothing but blanks as an empty statement, so Enter never leaves
// blanks behind.

// Enter at a cursor between `before` and `after` (the line's text on
// either side): how many characters to take away before and after the
// cursor, and the text to put in their place.
export function enterEdit(language, before, after) {
  const { blankLine, trailingBlanks } = language;
  let back = 0;
  let ahead = 0;
  if (blankLine.test(before)) back = before.length;  // the line left behind is empty, not blank
  else back = before.length - before.replace(trailingBlanks, '').length;  // nor ends in blanks
  if (blankLine.test(after)) ahead = after.length;  // the new line is empty
  return { back, ahead, insert: '\n' };
}
