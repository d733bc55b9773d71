// The little Markdown a hover or an explanation holds: paragraphs, fenced
// code, **bold** and `code`. parseMarkdown makes plain data of it;
// renderMarkdown builds elements from that, never HTML text.

// [{code: text} | {spans: [{text, bold?, code?}]}]
export function parseMarkdown(markdown) {
  const blocks = [];
  markdown.split(/^```[^\n]*\n?/m).forEach((part, i) => {
    if (i % 2 === 1) {
      blocks.push({ code: part.replace(/\n$/, '') });
      return;
    }
    for (const para of part.split(/\n{2,}/)) {
      if (!para.trim()) continue;
      const spans = [];
      for (const piece of para.split(/(\*\*[^*]+\*\*|`[^`]+`)/)) {
        if (!piece) continue;
        if (piece.startsWith('**') && piece.endsWith('**') && piece.length > 4) spans.push({ text: piece.slice(2, -2), bold: true });
        else if (piece.startsWith('`') && piece.endsWith('`') && piece.length > 2) spans.push({ text: piece.slice(1, -1), code: true });
        else spans.push({ text: piece });
      }
      blocks.push({ spans });
    }
  });
  return blocks;
}

export function renderMarkdown(markdown) {
  return parseMarkdown(markdown).map((block) => {
    if (block.code !== undefined) {
      const pre = document.createElement('pre');
      pre.textContent = block.code;
      return pre;
    }
    const p = document.createElement('p');
    for (const s of block.spans) {
      if (s.bold || s.code) {
        const e = document.createElement(s.bold ? 'strong' : 'code');
        e.textContent = s.text;
        p.appendChild(e);
      } else p.appendChild(document.createTextNode(s.text));
    }
    return p;
  });
}
