// The symbols list: every label and DATA name in the symbol report's
// order with its value; a click goes to its definition, the pointer on it
// lights the definition's line and, for a label, its address. Where each
// is defined comes from the run (the result's names), not from the text.
import { VirtualList } from './virtual_list.js';
import { hex4 } from './records.js';

const $ = (id) => document.getElementById(id);

export class SymbolsPane {
  // hooks: jumpTo(line, column), lightDefinition(line | -1, address | -1).
  constructor(hooks) {
    this.result = null;
    this.list = new VirtualList($('symbols'), {
      render: (i, row) => {
        const s = this.result.symbols[i];
        const cell = (className, text) => {
          const e = document.createElement('span');
          e.className = className;
          e.textContent = text;
          return e;
        };
        row.append(cell('sym-name', s.name), cell('sym-value', hex4(s.value)), cell('sym-kind', s.label ? 'label' : 'data'));
      },
      onPick: (i) => {
        const d = this.definition(i);
        if (d) hooks.jumpTo(d.line, d.from);
      },
      onHover: (i) => {
        if (i < 0 || !this.result) return hooks.lightDefinition(-1, -1);
        const s = this.result.symbols[i];
        const d = this.definition(i);
        hooks.lightDefinition(d ? d.line : -1, s.label ? s.value : -1);
      },
    });
  }

  // The place of symbol i's definition, or null.
  definition(i) {
    const s = this.result && this.result.symbols[i];
    const n = s && this.result.names.get(s.name);
    return n ? n.definition : null;
  }

  show(result) {
    this.result = result;
    this.list.setCount(result.symbols.length);
    $('symbols-count').textContent = result.symbols.length ? String(result.symbols.length) : '';
  }
}
