  // ---- State: selection and search matches ----
  let selected = -1;          // entry index, 0-based
  let hover = null;           // {type, index} under the pointer
  let hitEntries = null;      // Uint8Array(N) of matched entries, or null
  let matches = [];           // [{type: 'entry'|'comment', index}]
  let current = -1;           // the match last jumped to
  let searched = '';          // the query the matches are for

  // ---- Drawing one row ----
  function rowHtml(b) {
    const first = blockFirst[b], last = blockLast[b];
    const f = flags[last];
    const lh = lineHeight(b);
    let x = 0, line = 0, svg = '', rail = '', prevY = null;
    items(b, (type, index) => {
      const w = itemWidth(type);
      if (x > 0 && x + w > lineWidth) { line++; x = 0; prevY = null; }
      const top = ROW_PAD + line * lh;
      if (type === 'cell') {
        const i = index;
        const y = top + (open[i] - laneMin[b]) * LANE;
        const cy = y + CELL_H / 2;
        if (prevY !== null) rail += `M${x - CELL_GAP},${prevY}H${x - CELL_GAP / 2}V${cy}H${x}`;
        prevY = cy;
        const letter = classOf(i);
        let extra = (flags[i] & (BLK_CODE52 | BLK_CODE60)) ? ' mark' : '';
        if (hitEntries && hitEntries[i]) extra += ' hit';
        if (i === selected) extra += ' sel';
        if (i === brokeAtEntry) extra += ' broke';
        svg += `<g class="cell c-${letter}${extra}" data-e="${i}" transform="translate(${x},${y})">` +
          `<rect width="${CELL_W}" height="${CELL_H}" rx="3"/>` +
          `<text class="code" x="${CELL_W / 2}" y="13">${hexByte(code[i])}</text>` +
          `<text class="step" x="${CELL_W / 2}" y="27">${step[i]}</text></g>`;
      } else if (type === 'gap') {
        const r = between[index];
        const y = top + (prevY === null ? 0 : prevY - top - CELL_H / 2);
        const c = bytes[r.offset + 1] || 0;
        svg += `<g class="gap g-${BETWEEN_NAMES[r.kind]}" data-r="${index}" transform="translate(${x},${y + 4})">` +
          `<rect width="${GAP_W}" height="${CELL_H - 8}" rx="2"/>` +
          `<text x="${GAP_W / 2}" y="${CELL_H / 2 - 1}">${hexByte(c)}</text></g>`;
      } else {
        const y = prevY === null ? top : prevY - CELL_H / 2;
        svg += `<g class="end" transform="translate(${x},${y})"><rect width="${END_W - 4}" height="${CELL_H}" rx="3"/>` +
          `<text x="${(END_W - 4) / 2}" y="20">END</text></g>`;
      }
      x += w;
    });
    const kind = (f & BLK_CODE52) ? 52 : (f & BLK_CODE60) ? 60 : 0;
    const classes = 'row' + (kind ? ' kind' + kind : '') + ((f & PRG_END) ? ' end' : '') +
      (selected >= 0 && blockOf[selected] === b ? ' sel' : '') + (brokenBlock(b) ? ' broken' : '');
    const count = last - first + 1;
    const height = rowTop[b + 1] - rowTop[b];
    const top = printing ? 0 : drawnTop(b);
    return `<div class="${classes}" data-b="${b}" role="option" style="top:${top}px;height:${height}px">` +
      `<div class="label"><b>Block ${b}</b>` +
      (kind ? `<span class="badge">kind ${kind}</span>` : '') +
      ((f & PRG_END) ? '<span class="badge end">end</span>' : '') +
      (brokenBlock(b) ? '<span class="badge broke">not closed</span>' : '') +
      `<br>steps ${step[first]}${count > 1 ? '–' + step[last] : ''}<br>` +
      `${count} ${count === 1 ? 'entry' : 'entries'}</div><svg width="${lineWidth}" height="${height}"><path class="rail" d="${rail}"/>${svg}</svg></div>`;
  }

  const shown = new Map();  // block index -> row element
  function render(force) {
    if (B === 0) return;
    const map = $('map');
    const top = viewTop() - OVERSCAN, bottom = viewTop() + map.clientHeight + OVERSCAN;
    if (scale > 1) force = true;
    const first = blockAt(Math.max(0, top));
    let last = first;
    while (last + 1 < B && rowTop[last + 1] < bottom) last++;
    for (const [b, el] of shown) {
      if (force || b < first || b > last) { el.remove(); shown.delete(b); }
    }
    const frag = document.createElement('div');
    let html = '';
    const added = [];
    for (let b = first; b <= last; b++) {
      if (!shown.has(b)) { html += rowHtml(b); added.push(b); }
    }
    if (html) {
      frag.innerHTML = html;
      const rows = $('rows');
      let k = 0;
      while (frag.firstChild) { shown.set(added[k++], frag.firstChild); rows.appendChild(frag.firstChild); }
    }
  }
  let pending = false;
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; if (!signal.aborted) render(false); });
  }

  // ---- Details of the cell under the pointer, or of the selected one ----
  function span(field, label, value, cls) {
    return `<div data-field="${field}"${cls ? ` class="${cls}"` : ''}><b>${label}</b>${value}</div>`;
  }
  function flagText(f) {
    const names = FLAG_NAMES.filter(([bit]) => f & bit).map(([, name]) => name);
    return hex(f, 4) + (names.length ? ' ' + names.join(' ') : '');
  }
  function recordText(at) {
    return Array.from(recordBytes(at), hexByte).join(' ');
  }
  function showDetails() {
    const d = $('details');
    const what = hover || (selected >= 0 ? { type: 'cell', index: selected } : null);
    if (!what) { d.textContent = 'Point at a cell to see its entry.'; return; }
    if (what.type === 'gap') {
      const r = between[what.index];
      const c = bytes[r.offset + 1] || 0;
      d.innerHTML = span('kind', 'Record', `${BETWEEN_NAMES[r.kind]} (no entry)`) +
        span('offset', 'Body offset', `${r.offset} (${hex(r.offset, 4)})`) +
        span('code', 'Code', `${hex(c, 2)} ${c}`) +
        span('after', 'After entry', r.after < 0 ? 'none (ahead of the first)' : r.after) +
        span('record', 'Record bytes', recordText(r.offset), 'bytes mono') +
        (r.kind === 2 ? span('why', 'Refused', esc(refusal.words), 'refused') : '');
      return;
    }
    const i = what.index;
    const c = code[i];
    d.innerHTML = span('entry', 'Entry', `${i} of ${N}`) +
      span('block', 'Block', blockOf[i]) +
      span('offset', 'Body offset', `${offset[i]} (${hex(offset[i], 4)})`) +
      span('step', 'Step', step[i]) +
      span('flags', 'Flags', flagText(flags[i])) +
      span('code', 'Code', `${hex(c, 2)} ${c} ${CLASS_NAMES[cls[i]]}`) +
      span('open', 'Open branches', open[i]) +
      span('record', 'Record bytes', recordText(offset[i]), 'bytes mono') +
      (i === brokeAtEntry ? span('why', 'Refused', esc(refusal.words), 'refused') : '');
  }

  // ---- Moving about ----
  function scrollToBlock(b) {
    const map = $('map');
    const top = rowTop[b], bottom = rowTop[b + 1];
    if (top < viewTop() || bottom > viewTop() + map.clientHeight) {
      map.scrollTop = Math.max(0, toScroll(top - 8));
    }
  }
  function select(i) {
    if (N === 0) return;
    selected = Math.max(0, Math.min(N - 1, i));
    scrollToBlock(blockOf[selected]);
    render(true);
    if (scale > 1) schedule();  // again once the browser has settled the scroll offset
    showDetails();
  }
  const selectBlock = (b) => select(blockFirst[Math.max(0, Math.min(B - 1, b))]);

  function fromHash() {
    const m = /^#(entry|block)=(\d+)$/.exec(location.hash);
    if (!m) return;
    const n = Number(m[2]);
    if (m[1] === 'entry') select(n); else selectBlock(n);
  }

