
// ---- Two revisions of a program side by side: the operations of the
// module's diff (those of quorvane-dump diff --json), old on the left, new on
// the right, one line a row. Runs of blocks the same are one line between
// their first and last block; a changed block shows its records that differ
// with a few the same around them; added and removed blocks show every
// record. Only the rows on screen are in the document. ----
function showDiff(pair, qv, signal, cached) {
  const ROW_H = 22, CONTEXT = 3, OVERSCAN = 30, MAX_SCROLL = 8000000, HEADER_ROW = 16;
  const HEADER_SIZE = qv.kinds[0].headerSize;
  const USE_NAMES = ['indexed', 'skipped', 'skipped_along', 'unindexed', 'refused'];
  const SIGNS = { same: '', changed: '~', added: '+', removed: '-', moved: '»' };
  const hexByte = (v) => v.toString(16).toUpperCase().padStart(2, '0');
  const on = (target, type, fn, options = {}) => target.addEventListener(type, fn, { ...options, signal });
  const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const [olderFile, newerFile] = pair;
  const baseName = (f) => f.name.replace(/^.*[\\/]/, '');

  const d = cached.diff || (cached.diff = qv.diff(olderFile.file, newerFile.file));
  $('diff-title').textContent = `Side by side: ${baseName(olderFile)} → ${baseName(newerFile)}`;
  $('diff-old-name').textContent = `old: ${olderFile.name}`;
  $('diff-new-name').textContent = `new: ${newerFile.name}`;
  const rows = $('diff-rows');
  const scroller = $('diff-scroll');
  rows.innerHTML = '';
  $('diff-refusal').hidden = d.read;
  $('diff-body').hidden = !d.read;
  if (!d.read) {
    $('diff-counts').innerHTML = '';
    $('diff-refusal').innerHTML = '<b>The two programs cannot be compared:</b> ' + [0, 1].filter((s) => d.refusals[s].status !== 0)
      .map((s) => `${esc(pair[s].name)} is refused as a program file: ${esc(d.refusals[s].words)}`).join('; ') + '.';
    return;
  }
  const [a, b] = d.sides;
  const n = d.counts;
  const counts = [['old blocks', a.blocks], ['old records', a.records], ['new blocks', b.blocks], ['new records', b.records],
    ['blocks same', n.blocks.same], ['blocks moved', n.blocks.moved], ['blocks changed', n.blocks.changed],
    ['blocks added', n.blocks.added], ['blocks removed', n.blocks.removed], ['records changed', n.records.changed],
    ['records added', n.records.added], ['records removed', n.records.removed],
    ['header', d.headerSame ? 'same' : 'changed'], ['revisions', d.same ? 'the same' : 'different']];
  $('diff-counts').innerHTML = counts.map(([k, v]) => `<div><dt>${k}</dt><dd data-count="${k}">${v}</dd></div>`).join('');

  // ---- The segments shown, in order, each some rows: the header's changed
  // lines, the operations, and where a moved block stood, a line saying where it went. ----
  const segments = [];
  const recordBytes = (side, r) => side.bytes.subarray(side.offset[r], r + 1 < side.records ? side.offset[r + 1] : side.bytes.length);
  if (!d.headerSame) {
    const lines = [];
    for (let at = 0; at < HEADER_SIZE; at += HEADER_ROW) {
      const x = a.bytes.subarray(at, Math.min(at + HEADER_ROW, HEADER_SIZE)), y = b.bytes.subarray(at, Math.min(at + HEADER_ROW, HEADER_SIZE));
      if (x.some((v, i) => v !== y[i]) || x.length !== y.length) lines.push(at);
    }
    segments.push({ type: 'header', rows: lines.length + 1, lines });
  }
  const movedFrom = d.ops.filter((op) => op.op === 'moved').sort((x, y) => x.old - y.old);
  let nextMoved = 0;
  const awayUpTo = (oldBlock) => {
    for (; nextMoved < movedFrom.length && movedFrom[nextMoved].old < oldBlock; nextMoved++) {
      segments.push({ type: 'away', rows: 1, op: movedFrom[nextMoved] });
    }
  };
  // The rows of a changed block after its head: [kind, old record or -1, new record or -1] per row,
  // kind 0 a record pair or lone record, 1 a count of records the same (in the old record's place).
  function changedRows(op) {
    const out = [];
    const fa = a.firstRecord[op.old], fb = b.firstRecord[op.new];
    op.records.forEach((r, k) => {
      if (r.op === 'same') {
        const after = k > 0 ? Math.min(CONTEXT, r.count) : 0;
        const before = k + 1 < op.records.length ? Math.min(CONTEXT, r.count - after) : 0;
        for (let i = 0; i < after; i++) out.push(['same', fa + r.old + i, fb + r.new + i]);
        if (r.count > after + before) out.push(['gap', r.count - after - before, 0]);
        for (let i = r.count - before; i < r.count; i++) out.push(['same', fa + r.old + i, fb + r.new + i]);
      } else {
        for (let i = 0; i < r.count; i++) {
          out.push([r.op, r.op === 'added' ? -1 : fa + r.old + i, r.op === 'removed' ? -1 : fb + r.new + i]);
        }
      }
    });
    return out;
  }
  function changedCount(op) {
    let rowsOf = 1;
    op.records.forEach((r, k) => {
      if (r.op !== 'same') { rowsOf += r.count; return; }
      const after = k > 0 ? Math.min(CONTEXT, r.count) : 0;
      const before = k + 1 < op.records.length ? Math.min(CONTEXT, r.count - after) : 0;
      rowsOf += after + before + (r.count > after + before ? 1 : 0);
    });
    return rowsOf;
  }
  d.ops.forEach((op, k) => {
    if (op.op !== 'added' && op.op !== 'moved') awayUpTo(op.old);
    const last = k + 1 === d.ops.length;
    switch (op.op) {
      case 'same': {
        // The first and last block of the run beside each other, the blocks between counted.
        const head = k > 0 ? 1 : 0, tail = !last && op.count > head ? 1 : 0;
        const gap = op.count - head - tail;
        segments.push({ type: 'same', op, k, head, tail, gap, rows: head + tail + (gap > 0 ? 1 : 0) });
        break;
      }
      case 'moved': segments.push({ type: 'moved', op, k, rows: 1 }); break;
      case 'changed': segments.push({ type: 'changed', op, k, rows: changedCount(op) }); break;
      case 'added': segments.push({ type: 'added', op, k, rows: 1 + op.records }); break;
      case 'removed': segments.push({ type: 'removed', op, k, rows: 1 + op.records }); break;
    }
  });
  awayUpTo(Infinity);
  const S = segments.length;
  const segmentTop = new Float64Array(S + 1);
  for (let s = 0; s < S; s++) segmentTop[s + 1] = segmentTop[s] + segments[s].rows;
  const R = segmentTop[S];
  const changes = [];
  segments.forEach((g, s) => { if (g.type !== 'same') changes.push(s); });

  // ---- One row's HTML ----
  function blockTitle(side, block) {
    const first = side.step[side.firstRecord[block]], last = side.step[side.firstRecord[block + 1] - 1];
    const records = side.firstRecord[block + 1] - side.firstRecord[block];
    return `block ${block} · ${first === last ? `step ${first}` : `steps ${first}-${last}`} · ${plural(records, 'record', 'records')}`;
  }
  // A record's bytes in hex, those that differ from other's marked. A pair of
  // changed records both start a few bytes before the first that differs
  // when that one lies past what a row shows (the whole record is its title).
  const LEAD = 4, SHOWN = 16;
  function firstDifference(x, y) {
    let i = 0;
    while (i < x.length && i < y.length && x[i] === y[i]) i++;
    return i;
  }
  function hex(bytes, other) {
    let s = '';
    const from = other && firstDifference(bytes, other) > SHOWN ? firstDifference(bytes, other) - LEAD : 0;
    if (from) s = `<span class="cut" title="${from} bytes the same">…</span>`;
    for (let i = from; i < bytes.length; i++) {
      const t = hexByte(bytes[i]);
      s += (s ? ' ' : '') + (other && (i >= other.length || other[i] !== bytes[i]) ? `<mark>${t}</mark>` : t);
    }
    return s;
  }
  function cells(op, side, r, other, right) {
    if (r < 0) return `<span class="none${right ? ' n1' : ''}"></span>`;
    const bytes = recordBytes(side, r);
    const plain = Array.from(bytes, hexByte).join(' ');
    return `<span class="sg ${op}${right ? ' n1' : ''}">${SIGNS[op]}</span><span class="st ${op}">${side.step[r]}</span>` +
      `<span class="us ${op}">${USE_NAMES[side.use[r]]}</span><span class="by ${op}" title="${plain}">${hex(bytes, other)}</span>`;
  }
  const whole = (cls, text, right) => `<span class="whole ${cls}${right ? ' n1' : ''}">${text}</span>`;
  function rowHtml(s, i) {
    const g = segments[s];
    const op = g.op;
    let cls = `bh ${g.type}`, inner = '', data = `data-seg="${s}"`;
    switch (g.type) {
      case 'header':
        if (i === 0) {
          const changed = a.bytes.subarray(0, HEADER_SIZE).reduce((c, v, k) => c + (v !== b.bytes[k]), 0);
          inner = whole('changed', `~ header: ${changed} of ${HEADER_SIZE} bytes changed`, false) + whole('changed', '~ header', true);
        } else {
          const at = g.lines[i - 1], end = Math.min(at + HEADER_ROW, HEADER_SIZE);
          const x = a.bytes.subarray(at, end), y = b.bytes.subarray(at, end);
          inner = whole('changed hexline', `${at.toString(16).toUpperCase().padStart(4, '0')}: ${hex(x, y)}`, false) +
            whole('changed hexline', `${at.toString(16).toUpperCase().padStart(4, '0')}: ${hex(y, x)}`, true);
          cls = 'header line changed';
        }
        break;
      case 'away':
        inner = whole('moved', `» ${blockTitle(a, op.old)} — moved away: new block ${op.new}`, false) + whole('none', '', true);
        data += ` data-old="${op.old}"`;
        break;
      case 'same': {
        const gapAt = g.head;
        if (g.gap > 0 && i === gapAt) {
          const o = op.old + g.head, w = op.new + g.head;
          inner = `<span class="gapline">… ${g.gap === 1 ? `1 block the same (old ${o}, new ${w})`
            : `${g.gap} blocks the same (old ${o}-${o + g.gap - 1}, new ${w}-${w + g.gap - 1})`}</span>`;
          cls = 'gap';
        } else {
          const k = i < g.head ? 0 : op.count - 1;
          inner = whole('same', blockTitle(a, op.old + k), false) + whole('same', `${blockTitle(b, op.new + k)} — same`, true);
        }
        data += ` data-op="same"`;
        break;
      }
      case 'moved':
        inner = whole('moved', `» ${blockTitle(a, op.old)} — moved to new block ${op.new}`, false) +
          whole('moved', `» ${blockTitle(b, op.new)} — moved from old block ${op.old}`, true);
        data += ` data-op="moved" data-old="${op.old}" data-new="${op.new}"`;
        break;
      case 'changed':
        data += ` data-op="changed" data-old="${op.old}" data-new="${op.new}"`;
        if (i === 0) {
          const changed = op.records.reduce((c, r) => c + (r.op === 'same' ? 0 : r.count), 0);
          inner = whole('changed', `~ ${blockTitle(a, op.old)}`, false) +
            whole('changed', `~ ${blockTitle(b, op.new)} — changed: ${plural(changed, 'record', 'records')}, ${op.similarity_percent}% alike`, true);
        } else {
          if (!g.local) g.local = changedRows(op);
          const [kind, x, y] = g.local[i - 1];
          if (kind === 'gap') {
            inner = `<span class="gapline">… ${plural(x, 'record', 'records')} the same</span>`;
            cls = 'gap';
          } else {
            const bx = x >= 0 ? recordBytes(a, x) : null, by = y >= 0 ? recordBytes(b, y) : null;
            inner = cells(kind, a, x, kind === 'changed' ? by : null, false) + cells(kind, b, y, kind === 'changed' ? bx : null, true);
            cls = `rec ${kind}`;
            data += ` data-rop="${kind}"`;
            if (x >= 0) data += ` data-old-record="${x - a.firstRecord[op.old]}"`;
            if (y >= 0) data += ` data-new-record="${y - b.firstRecord[op.new]}"`;
          }
        }
        break;
      case 'added':
      case 'removed': {
        const added = g.type === 'added';
        const side = added ? b : a, block = added ? op.new : op.old;
        data += ` data-op="${g.type}" data-${added ? 'new' : 'old'}="${block}"`;
        if (i === 0) {
          const text = `${SIGNS[g.type]} ${blockTitle(side, block)} — ${g.type}`;
          inner = added ? whole('none', '', false) + whole('added', text, true) : whole('removed', text, false) + whole('none', '', true);
        } else {
          const r = side.firstRecord[block] + i - 1;
          inner = added ? cells('added', b, -1, null, false) + cells('added', b, r, null, true)
            : cells('removed', a, r, null, false) + cells('removed', a, -1, null, true);
          cls = `rec ${g.type}`;
          data += ` data-rop="${g.type}"`;
        }
        break;
      }
    }
    return [cls, data, inner];
  }

  // ---- Virtual scrolling, as the map's: past MAX_SCROLL pixels the scrolled range stands for all rows ----
  const scale = Math.max(1, R * ROW_H / MAX_SCROLL);
  rows.style.height = Math.ceil(R * ROW_H / scale) + 'px';
  const range = () => Math.max(1, scroller.scrollHeight - scroller.clientHeight);
  const rowRange = () => Math.max(1, R * ROW_H - scroller.clientHeight);
  const viewTop = () => {
    const t = scroller.scrollTop;
    if (scale === 1) return t;
    return t >= range() - 2 ? rowRange() : t / range() * rowRange();
  };
  const toScroll = (y) => (scale > 1 ? Math.min(range(), y / rowRange() * range()) : y);
  function segmentAt(row) {
    let lo = 0, hi = S - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (segmentTop[mid] <= row) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
  let current = -1;  // the change last gone to, an index of changes
  function render() {
    if (signal.aborted || S === 0) return;
    const top = viewTop(), offset = scroller.scrollTop - top;
    const first = Math.max(0, Math.floor(top / ROW_H) - OVERSCAN);
    const last = Math.min(R - 1, Math.ceil((top + scroller.clientHeight) / ROW_H) + OVERSCAN);
    let html = '';
    let s = segmentAt(first);
    for (let row = first; row <= last; row++) {
      while (segmentTop[s + 1] <= row) s++;
      const [cls, data, inner] = rowHtml(s, row - segmentTop[s]);
      const here = changes[current] === s ? ' current' : '';
      html += `<div class="drow ${cls}${here}" ${data} data-row="${row}" style="top:${row * ROW_H + offset}px">${inner}</div>`;
    }
    rows.innerHTML = html;
  }
  let pending = false;
  const schedule = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; render(); });
  };
  function go(delta) {
    if (!changes.length) return;
    current = current < 0 ? (delta > 0 ? 0 : changes.length - 1) : Math.max(0, Math.min(changes.length - 1, current + delta));
    scroller.scrollTop = Math.max(0, toScroll(segmentTop[changes[current]] * ROW_H - ROW_H));
    render();
    if (scale > 1) schedule();
    $('diff-at').textContent = `change ${current + 1} of ${changes.length}`;
  }
  $('diff-at').textContent = changes.length ? `${plural(changes.length, 'change', 'changes')}` : 'no change';
  on(scroller, 'scroll', schedule, { passive: true });
  on(window, 'resize', schedule);
  // Printing: every row, or the first PRINT_MOST of them, in the document's flow.
  const PRINT_MOST = 20000;
  on(window, 'beforeprint', () => {
    if ($('diff').hidden) return;
    let html = R > PRINT_MOST ? `<p class="print-note">Printed: rows 0 to ${PRINT_MOST - 1} of ${R}.</p>` : '';
    for (let row = 0, s = 0; row < Math.min(R, PRINT_MOST); row++) {
      while (segmentTop[s + 1] <= row) s++;
      const [cls, data, inner] = rowHtml(s, row - segmentTop[s]);
      html += `<div class="drow ${cls}" ${data}>${inner}</div>`;
    }
    $('diff-print').innerHTML = html;
  });
  on(window, 'afterprint', () => { $('diff-print').innerHTML = ''; });
  on($('diff-next'), 'click', () => go(+1));
  on($('diff-prev'), 'click', () => go(-1));
  on(document, 'keydown', (ev) => {
    if ($('diff').hidden || ev.target instanceof HTMLInputElement || ev.ctrlKey || ev.metaKey || ev.altKey) return;
    const keys = { j: +1, ArrowDown: +1, k: -1, ArrowUp: -1 };
    if (ev.key === 'Home' || ev.key === 'End') {
      ev.preventDefault();
      scroller.scrollTop = ev.key === 'Home' ? 0 : scroller.scrollHeight;
      return;
    }
    if (!(ev.key in keys)) return;
    ev.preventDefault();
    go(keys[ev.key]);
  });
  render();
}
