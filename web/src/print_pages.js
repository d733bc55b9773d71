// The printer copy cut into sheets as kasm51 pages it: a page ends after
// its footer, the "page:" line and the ten empty lines behind it.

const FOOTER = /\n {71}page: *\d+\n\n\n\n\n\n\n\n\n\n\n/g;

export function sheetsOf(copy) {
  const sheets = [];
  let start = 0;
  FOOTER.lastIndex = 0;
  for (let m; (m = FOOTER.exec(copy));) {
    sheets.push(copy.slice(start, m.index + m[0].length));
    start = m.index + m[0].length;
  }
  if (start < copy.length || !sheets.length) sheets.push(copy.slice(start));
  return sheets;
}
