  // ---- Search: a step, a code, or comment text ----
  function parseQuery(q) {
    q = q.trim();
    let m;
    if (!q) return null;
    if ((m = /^(?:step\s*)?(\d+)$/i.exec(q))) return { by: 'step', value: Number(m[1]) };
    if ((m = /^(?:code\s*)?0x([0-9a-f]{1,2})$/i.exec(q))) return { by: 'code', value: parseInt(m[1], 16) };
    if ((m = /^code\s*(\d+)$/i.exec(q))) return { by: 'code', value: Number(m[1]) };
    return { by: 'text', value: q.toLowerCase() };
  }
  function search() {
    searched = $('q').value;
    const query = parseQuery(searched);
    matches = [];
    current = -1;
    hitEntries = null;
    for (const tr of document.querySelectorAll('#comment-table tr.hit')) tr.classList.remove('hit', 'current');
    if (query && query.by !== 'text') {
      hitEntries = new Uint8Array(N);
      const column = query.by === 'step' ? step : code;
      for (let i = 0; i < N; i++) {
        if (column[i] === query.value) { hitEntries[i] = 1; matches.push({ type: 'entry', index: i }); }
      }
    } else if (query) {
      const rows = commentRows();
      rows.forEach((row, k) => {
        if (row[0].toLowerCase().includes(query.value) || row[2].toLowerCase().includes(query.value)) {
          matches.push({ type: 'comment', index: k });
          commentRow(k).classList.add('hit');
        }
      });
    }
    render(true);
    showHits();
  }
  function showHits() {
    const out = $('hits');
    if (!$('q').value.trim()) out.textContent = '';
    else if (!matches.length) out.textContent = 'no match';
    else out.textContent = (current >= 0 ? `${current + 1} of ` : '') + matches.length +
      (matches.length === 1 ? ' match' : ' matches');
  }
  function jump(delta) {
    if (!matches.length) return;
    current = (current + delta + matches.length) % matches.length;
    const m = matches[current];
    for (const tr of document.querySelectorAll('#comment-table tr.current')) tr.classList.remove('current');
    if (m.type === 'entry') select(m.index);
    else {
      const tr = commentRow(m.index);
      tr.classList.add('current');
      tr.scrollIntoView({ block: 'center' });
    }
    showHits();
  }

