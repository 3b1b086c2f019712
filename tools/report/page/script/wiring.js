
  // ---- Printing: every block, or the first PRINT_MOST of them, drawn in full ----
  const PRINT_MOST = 20000;
  let printing = false;
  function fillPrint() {
    if ($('blocks').hidden) return;
    const upTo = Math.min(B, PRINT_MOST);
    printing = true;
    let html = B > upTo ? `<p class="print-note">Printed: blocks 0 to ${upTo - 1} of ${B}.</p>` : '';
    for (let b = 0; b < upTo; b++) html += rowHtml(b);
    printing = false;
    $('print-blocks').innerHTML = html;
  }

  // ---- Wiring ----
  function start() {
    fillSummary();
    fillLegend();
    fillComments();
    fillAddresses();
    const map = $('map');
    $('rows').innerHTML = '';
    $('rows').style.height = '0px';
    $('blocks').hidden = project.files.length === 0;
    $('addresses').hidden = project.files.length === 0;
    for (const old of map.querySelectorAll('p.none')) old.remove();
    if (B === 0) {
      map.insertAdjacentHTML('afterbegin', `<p class="none" style="padding: 8px">${!shownProgram
        ? 'No program file given.' : refused
          ? `The program file was refused before its first entry: ${esc(refusal.words)}.`
          : 'The program has no entries.'}</p>`);
    } else {
      layout();
      render(true);
    }
    $('refusal').hidden = !refused;
    $('refusal').innerHTML = refused ? `<b>The program file is refused:</b> ${esc(refusal.words)}. ` +
      `The map shows the ${N} entries and ${between.length} other records read up to there${brokeAtEntry >= 0
        ? '; the block that cannot be closed is marked' : between.some((r) => r.kind === 2) ? '; the damaged record is marked red' : ''}.` : '';
    on(map, 'scroll', schedule, { passive: true });
    on(map, 'mouseover', (ev) => {
      const cell = ev.target.closest('[data-e]');
      const gap = ev.target.closest('[data-r]');
      hover = cell ? { type: 'cell', index: Number(cell.dataset.e) }
        : gap ? { type: 'gap', index: Number(gap.dataset.r) } : null;
      showDetails();
    });
    on(map, 'mouseleave', () => { hover = null; showDetails(); });
    on(map, 'click', (ev) => {
      const cell = ev.target.closest('[data-e]');
      if (cell) { hover = null; select(Number(cell.dataset.e)); map.focus({ preventScroll: true }); }
    });
    let resizeTimer = 0;
    on(window, 'resize', () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        if (!B || signal.aborted) return;
        const anchor = blockAt(viewTop());
        layout();
        map.scrollTop = toScroll(rowTop[anchor]);
        render(true);
      }, 100);
    });
    on($('search'), 'submit', (ev) => { ev.preventDefault(); jump(+1); });
    on($('prev'), 'click', () => jump(-1));
    let searchTimer = 0;
    on($('q'), 'input', () => { clearTimeout(searchTimer); searchTimer = setTimeout(() => { if (!signal.aborted) search(); }, 120); });
    on($('q'), 'keydown', (ev) => {
      if (ev.key === 'Enter' && $('q').value !== searched) { clearTimeout(searchTimer); search(); }
      if (ev.key === 'Escape') { ev.target.blur(); map.focus(); }
    });
    on(document, 'keydown', (ev) => {
      if ($('blocks').hidden || ev.target instanceof HTMLInputElement || ev.ctrlKey || ev.metaKey || ev.altKey) return;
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
    on(window, 'hashchange', fromHash);
    on(window, 'beforeprint', fillPrint);
    on(window, 'afterprint', () => { $('print-blocks').innerHTML = ''; });
    if (brokeAtEntry >= 0 && brokeAtEntry < N) select(brokeAtEntry);
    fromHash();
    showDetails();
    document.body.dataset.ready = 'true';
  }
  start();
}

startViewer();
