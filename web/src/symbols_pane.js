// The symbols list: every label and DATA name in the symbol report's
// order with its value; a click goes to its definition, the pointer on it
// lights the definition's line and, for a label, its address. Where each
// is defined comes from the run (the result's names), not from the text.
import { VirtualList } from './virtual_list.js';
import { hex4, parseNames } from './records.js';

const $ = (id) => document.getElementById(id);

export class SymbolsPane {
  // hooks: jumpTo(line, column), lightDefinition(line | -1, address | -1),
  // names(result): a promise of the names text of a result.
  constructor(hooks) {
    this.hooks = hooks;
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
      onPick: async (i) => {
        const s = this.result && this.result.symbols[i];
        const d = s && (await this.definitionOf(s.name));
        if (d) hooks.jumpTo(d.line, d.from);
      },
      onHover: async (i) => {
        const result = this.result;
        if (i < 0 || !result) return hooks.lightDefinition(-1, -1);
        const s = result.symbols[i];
        const d = await this.definition(i);
        if (this.result === result) hooks.lightDefinition(d ? d.line : -1, s.label ? s.value : -1);
      },
    });
  }

  // A promise of the place of symbol i's definition, or null; the names
  // are asked for once for each result.
  async definition(i) {
    const result = this.result;
    const s = result && result.symbols[i];
    if (!s) return null;
    if (!result.names) result.names = this.hooks.names(result).then(parseNames, () => new Map());
    const n = (await result.names).get(s.name);
    return this.result === result && n ? n.definition : null;
  }

  // The place of the definition of the symbol `name` in the newest result
  // that has it, or null: a pick goes through even when a new result
  // (of an edit made just before) comes in while the names are asked for.
  async definitionOf(name) {
    for (let tries = 0; tries < 5; ++tries) {
      const result = this.result;
      const i = result ? result.symbols.findIndex((s) => s.name === name) : -1;
      if (i < 0) return null;
      const d = await this.definition(i);
      if (d || this.result === result) return d;
    }
    return null;
  }

  show(result) {
    this.result = result;
    this.list.setCount(result.symbols.length);
    $('symbols-count').textContent = result.symbols.length ? String(result.symbols.length) : '';
  }
}
