// What the editor's keys do to a line of assembly, as a plain function of
// the text: kasm51 reads a line of nothing but spaces and tabs as a bad
// operation, so Enter never leaves one behind.

const blank = (text) => /^[ \t]*$/.test(text);

// Enter at a cursor between `before` and `after` (the line's text on
// either side): how many characters to take away before and after the
// cursor, and the text to put in their place.
export function enterEdit(before, after) {
  let back = 0;
  let ahead = 0;
  if (blank(before)) back = before.length;  // the line left behind is empty, not blank
  else back = before.length - before.replace(/[ \t]+$/, '').length;  // nor ends in blanks
  if (blank(after)) ahead = after.length;  // the new line is empty
  return { back, ahead, insert: '\n' };
}
