// A list of many rows of one height in a scrolling box: only the rows in
// view are in the document, so 100,000 rows cost what 30 do.

export class VirtualList {
  // render(index, element) fills a row's element; onPick(index) is called
  // when a row is clicked, onHover(index | -1) when the pointer moves.
  constructor(box, { rowHeight = 18, render, onPick, onHover }) {
    this.box = box;
    this.rowHeight = rowHeight;
    this.render = render;
    this.count = 0;
    this.spacer = document.createElement('div');
    this.spacer.className = 'vlist-spacer';
    this.rows = document.createElement('div');
    this.rows.className = 'vlist-rows';
    this.spacer.appendChild(this.rows);
    box.appendChild(this.spacer);
    box.addEventListener('scroll', () => this.draw(), { passive: true });
    new ResizeObserver(() => this.draw()).observe(box);
    const indexOf = (event) => {
      const row = event.target.closest('.vlist-row');
      return row ? Number(row.dataset.index) : -1;
    };
    if (onPick) box.addEventListener('click', (e) => { const i = indexOf(e); if (i >= 0) onPick(i); });
    if (onHover) {
      // Told only when the row under the pointer changes.
      let hovered = -1;
      const hover = (i) => {
        if (i !== hovered) onHover((hovered = i));
      };
      box.addEventListener('mousemove', (e) => hover(indexOf(e)));
      box.addEventListener('mouseleave', () => hover(-1));
    }
  }

  setCount(count) {
    this.count = count;
    this.spacer.style.height = `${count * this.rowHeight}px`;
    this.drawn = null;
    this.draw();
  }

  // Scrolls row `index` into view.
  reveal(index) {
    const top = index * this.rowHeight;
    if (top < this.box.scrollTop || top + this.rowHeight > this.box.scrollTop + this.box.clientHeight)
      this.box.scrollTop = Math.max(0, top - this.box.clientHeight / 2);
  }

  draw() {
    const first = Math.max(0, Math.floor(this.box.scrollTop / this.rowHeight) - 5);
    const last = Math.min(this.count, Math.ceil((this.box.scrollTop + this.box.clientHeight) / this.rowHeight) + 5);
    const key = `${first}:${last}:${this.count}`;
    if (this.drawn === key) return;
    this.drawn = key;
    this.rows.style.transform = `translateY(${first * this.rowHeight}px)`;
    const fragment = document.createDocumentFragment();
    for (let i = first; i < last; ++i) {
      const row = document.createElement('div');
      row.className = 'vlist-row';
      row.dataset.index = String(i);
      row.style.height = `${this.rowHeight}px`;
      this.render(i, row);
      fragment.appendChild(row);
    }
    this.rows.replaceChildren(fragment);
  }

  redraw() {
    this.drawn = null;
    this.draw();
  }
}
