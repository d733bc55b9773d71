// A list of many rows of one height in a scrolling box: only the rows in
// view are in the document, so 100,000 rows cost what 30 do. A list that
// can be picked from is reached with Tab; the arrow keys, Home, End and
// Page Up/Down choose a row (told as onHover), Enter picks it.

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
    this.selected = -1;
    this.onSelect = onHover;
    this.picks = Boolean(onPick);
    // Each list's rows are told apart by their ids (the chosen one is the
    // list's active descendant).
    this.idPrefix = `${box.id || 'vlist'}-row-`;
    // A box that scrolls is reached with Tab even when nothing in it is.
    box.tabIndex = 0;
    if (onPick) {
      box.addEventListener('click', (e) => { const i = indexOf(e); if (i >= 0) { this.select(i, false); onPick(i); } });
      box.addEventListener('keydown', (e) => {
        const page = Math.max(1, Math.floor(box.clientHeight / this.rowHeight) - 1);
        const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
        let to = -1;
        if (e.key in moves) to = Math.max(0, Math.min(this.count - 1, (this.selected < 0 ? -1 : this.selected) + moves[e.key]));
        else if (e.key === 'Home') to = 0;
        else if (e.key === 'End') to = this.count - 1;
        else if (e.key === 'Enter' && this.selected >= 0 && this.selected < this.count) {
          e.preventDefault();
          onPick(this.selected);
          return;
        } else return;
        e.preventDefault();
        if (to >= 0) this.select(to, true);
      });
    }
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

  // Marks row `index` as chosen (-1: none) and shows it; tells onHover
  // when asked.
  select(index, tell) {
    this.selected = index;
    if (index >= 0) this.reveal(index);
    this.redraw();
    if (tell && this.onSelect) this.onSelect(index);
  }

  setCount(count) {
    this.count = count;
    if (this.selected >= count) this.selected = -1;
    // A list to pick from is a listbox of options; an empty one is a
    // region with nothing in it.
    if (this.picks) this.box.setAttribute('role', count ? 'listbox' : 'region');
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
      if (this.picks) {
        row.id = this.idPrefix + i;
        row.setAttribute('role', 'option');
        row.setAttribute('aria-selected', String(i === this.selected));
      }
      if (i === this.selected) row.classList.add('selected');
      this.render(i, row);
      fragment.appendChild(row);
    }
    this.rows.replaceChildren(fragment);
    if (this.picks) {
      if (this.selected >= first && this.selected < last) this.box.setAttribute('aria-activedescendant', this.idPrefix + this.selected);
      else this.box.removeAttribute('aria-activedescendant');
    }
  }

  redraw() {
    this.drawn = null;
    this.draw();
  }
}
