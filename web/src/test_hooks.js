// What the page's own tests and benchmark reach: window.kasm51Test, set
// only on a page opened with "?test-hooks" in its address, apart from the
// script interface window.kasm51.

export function installTestHooks(page) {
  if (!new URLSearchParams(location.search).has('test-hooks')) return;
  window.kasm51Test = {
    ...page,
    // A promise of the timing of the next result put in view that
    // belongs to the text then in the editor.
    nextShown: page.nextShown,
    // Puts `text` in the editor and resolves once its outputs are in view
    // and painted, with the time from the assembly's request to then.
    async measure(text) {
      if (page.editor.state.doc.toString() !== text) {
        const first = page.nextShown();
        page.setSource(text);
        await first;
      }
      const next = page.nextShown();
      page.run();
      const timing = await next;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return { ...timing, painted: performance.now(), ms: performance.now() - timing.requested };
    },
  };
  Object.defineProperty(window.kasm51Test, 'timing', { get: () => page.timing });
}
