  // ---- Wiring ----
  function start() {
    fillSummary();
    fillLegend();
    fillComments();
    fillAddresses();
    const map = $('map');
    if (B === 0) {
      map.innerHTML = `<p class="none" style="padding: 8px">${prog ? 'The program has no entries.'
        : data.files.some((f) => f.role === 'program') ? 'The program file was refused: no blocks to show.'
          : 'No program file given.'}</p>`;
    } else {
      layout();
      render(true);
    }
    map.addEventListener('scroll', schedule, { passive: true });
    map.addEventListener('mouseover', (ev) => {
      const cell = ev.target.closest('[data-e]');
      const gap = ev.target.closest('[data-r]');
      hover = cell ? { type: 'cell', index: Number(cell.dataset.e) - 1 }
        : gap ? { type: 'gap', index: Number(gap.dataset.r) } : null;
      showDetails();
    });
    map.addEventListener('mouseleave', () => { hover = null; showDetails(); });
    map.addEventListener('click', (ev) => {
      const cell = ev.target.closest('[data-e]');
      if (cell) { hover = null; select(Number(cell.dataset.e) - 1); map.focus({ preventScroll: true }); }
    });
    let resizeTimer = 0;
    window.addEventListener('resize', () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        if (!B) return;
        const anchor = blockAt(map.scrollTop);
        layout();
        map.scrollTop = rowTop[anchor];
        render(true);
      }, 100);
    });
    $('search').addEventListener('submit', (ev) => { ev.preventDefault(); jump(+1); });
    $('prev').addEventListener('click', () => jump(-1));
    let searchTimer = 0;
    $('q').addEventListener('input', () => { clearTimeout(searchTimer); searchTimer = setTimeout(search, 120); });
    $('q').addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && $('q').value !== searched) { clearTimeout(searchTimer); search(); }
      if (ev.key === 'Escape') { ev.target.blur(); map.focus(); }
    });
    document.addEventListener('keydown', (ev) => {
      if (ev.target instanceof HTMLInputElement || ev.ctrlKey || ev.metaKey || ev.altKey) return;
      const block = selected >= 0 ? blockOf[selected] : -1;
      const keys = {
        j: () => selectBlock(block + 1), ArrowDown: () => selectBlock(block + 1),
        k: () => selectBlock(block - 1), ArrowUp: () => selectBlock(Math.max(0, block - 1)),
        ArrowRight: () => select(selected + 1), ArrowLeft: () => select(Math.max(0, selected - 1)),
        Home: () => selectBlock(0), End: () => selectBlock(B - 1),
        n: () => jump(+1), N: () => jump(-1),
        '/': () => $('q').focus(),
      };
      const act = keys[ev.key];
      if (!act || (B === 0 && ev.key !== '/' && ev.key !== 'n' && ev.key !== 'N')) return;
      ev.preventDefault();
      act();
    });
    window.addEventListener('hashchange', fromHash);
    fromHash();
    document.body.dataset.ready = 'true';
  }
  start();
}());
