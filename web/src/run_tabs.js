// The outputs as tabs while the machine is open: the listing, the errors,
// the object file, the console, the code memory and the symbols share one
// place beside the source, one shown at a time (body[data-tab] names it;
// the style sheet lays them out so only while the machine is open). The
// arrow keys move from tab to tab, as in any tab list.

export function runTabs(list) {
  const tabs = [...list.querySelectorAll('[role="tab"]')];
  const choose = (tab, focus) => {
    for (const t of tabs) {
      const chosen = t === tab;
      t.setAttribute('aria-selected', String(chosen));
      t.tabIndex = chosen ? 0 : -1;
    }
    document.body.dataset.tab = tab.dataset.pane;
    if (focus) tab.focus();
  };
  for (const tab of tabs) tab.addEventListener('click', () => choose(tab, false));
  list.addEventListener('keydown', (e) => {
    const at = tabs.indexOf(document.activeElement);
    if (at < 0) return;
    const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: tabs.length - 1 }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    choose(tabs[(to + tabs.length) % tabs.length], true);
  });
  choose(tabs[0], false);
}
