// The report page: draws the data that quorvane-dump embedded (see
// ReportData in tools/report/Report.cpp). Only the block rows on screen are
// in the document, so a program of 100,000 entries stays responsive.
'use strict';
(function () {
  const data = JSON.parse(document.getElementById('report-data').textContent);

  const CLASS_NAMES = {
    o: 'branch-opening', q: 'conditional', m: 'merging', n: 'neutral',
    c: 'closing', s: 'self-closing', e: 'block-ending', k: 'kind',
  };
  const BLK_START = 1, BLK_END = 2, BLK_CODE52 = 4, PRG_END = 8, BLK_CODE60 = 16;
  const FLAG_NAMES = [[BLK_START, 'BLK_START'], [BLK_END, 'BLK_END'], [BLK_CODE52, 'BLK_CODE52'],
    [PRG_END, 'PRG_END'], [BLK_CODE60, 'BLK_CODE60']];
  const FLAG_DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUV';
  const SMALL_DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_', SMALL_FIRST = -16;
  const BETWEEN_NAMES = ['skipped', 'unindexed'];

  // Drawing sizes, in CSS pixels.
  const CELL_W = 56, CELL_H = 32, CELL_GAP = 6, LANE = 14, GAP_W = 24, END_W = 40;
  const LINE_GAP = 8, ROW_PAD = 6, LABEL_W = 128, MIN_ROW = 58, OVERSCAN = 400;

  const $ = (id) => document.getElementById(id);
  const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  const hex = (v, digits) => '0x' + v.toString(16).toUpperCase().padStart(digits, '0');
  const hexByte = (v) => v.toString(16).toUpperCase().padStart(2, '0');

  // A column of small integers, one character each, other values as ~N;
  // (ReportData writes them so).
  function smallInts(column, n) {
    const out = new Float64Array(n);
    for (let i = 0, k = 0; i < n; i++) {
      if (column[k] === '~') {
        const end = column.indexOf(';', k);
        out[i] = Number(column.slice(k + 1, end));
        k = end + 1;
      } else {
        out[i] = SMALL_DIGITS.indexOf(column[k++]) + SMALL_FIRST;
      }
    }
    return out;
  }

  // ---- The program: entries, blocks and the records between entries ----
  const prog = data.program || null;
  const N = prog ? prog.entries : 0;
  const bytes = prog ? Uint8Array.from(atob(prog.records), (c) => c.charCodeAt(0)) : new Uint8Array(0);
  const offset = new Uint32Array(N), step = new Uint16Array(N), flags = new Uint8Array(N);
  const open = new Int32Array(N), code = new Uint8Array(N), blockOf = new Int32Array(N);
  const blockFirst = [], blockLast = [];
  if (prog) {
    const offsets = smallInts(prog.offset, N), steps = smallInts(prog.step, N), opens = smallInts(prog.open, N);
    let off = 0, st = 0;
    for (let i = 0; i < N; i++) {
      off += offsets[i];
      st += steps[i];
      offset[i] = off;
      step[i] = st & 0xFFFF;
      flags[i] = FLAG_DIGITS.indexOf(prog.flags[i]);
      open[i] = opens[i];
      code[i] = off + 1 < bytes.length ? bytes[off + 1] : 0;
      if ((flags[i] & BLK_START) || blockFirst.length === 0) blockFirst.push(i);
      blockOf[i] = blockFirst.length - 1;
      blockLast[blockFirst.length - 1] = i;
    }
  }
  const B = blockFirst.length;
  const classOf = (c) => data.classes[c] || 'c';

  // Records between entries, each after the entry that stands before it
  // (-1: ahead of the first entry).
  const between = [];
  const betweenAfter = new Map();
  if (prog) {
    let e = -1;
    for (let j = 0; j < prog.between.length; j += 2) {
      const at = prog.between[j];
      while (e + 1 < N && offset[e + 1] < at) e++;
      const r = between.length;
      between.push({ offset: at, kind: prog.between[j + 1], after: e });
      if (!betweenAfter.has(e)) betweenAfter.set(e, []);
      betweenAfter.get(e).push(r);
    }
  }

  function recordBytes(at) {
    const length = bytes[at] || 0;
    return bytes.subarray(at, Math.min(bytes.length, at + Math.max(length, 1)));
  }

  // ---- Layout: rows of wrapped lines; branches hang below the main line ----
  const laneMin = new Int32Array(B), laneMax = new Int32Array(B);
  for (let b = 0; b < B; b++) {
    let lo = Infinity, hi = -Infinity;
    for (let i = blockFirst[b]; i <= blockLast[b]; i++) {
      lo = Math.min(lo, open[i]);
      hi = Math.max(hi, open[i]);
    }
    laneMin[b] = lo;
    laneMax[b] = hi;
  }
  const lineHeight = (b) => (laneMax[b] - laneMin[b]) * LANE + CELL_H + LINE_GAP;
  let rowTop = new Float64Array(B + 1);
  let lineWidth = 600;

  // The items of block b in order: cells (entries) and records between them.
  function items(b, visit) {
    if (b === 0 && betweenAfter.has(-1)) for (const r of betweenAfter.get(-1)) visit('gap', r);
    for (let i = blockFirst[b]; i <= blockLast[b]; i++) {
      visit('cell', i);
      const after = betweenAfter.get(i);
      if (after) for (const r of after) visit('gap', r);
    }
    if (b === B - 1 && (flags[N - 1] & PRG_END)) visit('end', -1);
  }
  const itemWidth = (type) => (type === 'cell' ? CELL_W + CELL_GAP : type === 'gap' ? GAP_W + CELL_GAP : END_W);

  function countLines(b) {
    let x = 0, lines = 1;
    items(b, (type) => {
      const w = itemWidth(type);
      if (x > 0 && x + w > lineWidth) { lines++; x = 0; }
      x += w;
    });
    return lines;
  }

  function layout() {
    const map = $('map');
    lineWidth = Math.max(CELL_W * 4, map.clientWidth - LABEL_W - 16);
    rowTop = new Float64Array(B + 1);
    for (let b = 0; b < B; b++) {
      const h = Math.max(MIN_ROW, countLines(b) * lineHeight(b) + 2 * ROW_PAD - LINE_GAP);
      rowTop[b + 1] = rowTop[b] + h;
    }
    $('rows').style.height = rowTop[B] + 'px';
  }

  // The first block whose row reaches below y.
  function blockAt(y) {
    let lo = 0, hi = B - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (rowTop[mid] <= y) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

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
        const cls = classOf(code[i]);
        let extra = (flags[i] & (BLK_CODE52 | BLK_CODE60)) ? ' mark' : '';
        if (hitEntries && hitEntries[i]) extra += ' hit';
        if (i === selected) extra += ' sel';
        svg += `<g class="cell c-${cls}${extra}" data-e="${i + 1}" transform="translate(${x},${y})">` +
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
      (selected >= 0 && blockOf[selected] === b ? ' sel' : '');
    const count = last - first + 1;
    const height = rowTop[b + 1] - rowTop[b];
    return `<div class="${classes}" data-b="${b + 1}" role="option" style="top:${rowTop[b]}px;height:${height}px">` +
      `<div class="label"><b>Block ${b + 1}` +
      (kind ? ` <span class="badge">kind ${kind}</span>` : '') +
      ((f & PRG_END) ? ' <span class="badge end">end</span>' : '') +
      `</b>steps ${step[first]}${count > 1 ? '–' + step[last] : ''}<br>` +
      `${count} ${count === 1 ? 'entry' : 'entries'}</div><svg width="${lineWidth}" height="${height}"><path class="rail" d="${rail}"/>${svg}</svg></div>`;
  }

  const shown = new Map();  // block index -> row element
  function render(force) {
    if (B === 0) return;
    const map = $('map');
    const top = map.scrollTop - OVERSCAN, bottom = map.scrollTop + map.clientHeight + OVERSCAN;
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
    requestAnimationFrame(() => { pending = false; render(false); });
  }

  // ---- Details of the cell under the pointer, or of the selected one ----
  function span(field, label, value, cls) {
    return `<span data-field="${field}"${cls ? ` class="${cls}"` : ''}><b>${label}</b>${value}</span>`;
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
        span('offset', 'offset', `${r.offset} (${hex(r.offset, 4)})`) +
        span('code', 'code', `${hex(c, 2)} ${c}`) +
        span('after', 'after entry', r.after + 1) +
        span('record', 'record', recordText(r.offset), 'bytes mono');
      return;
    }
    const i = what.index;
    const c = code[i];
    d.innerHTML = span('entry', 'Entry', `${i + 1} of ${N}`) +
      span('block', 'block', blockOf[i] + 1) +
      span('offset', 'offset', `${offset[i]} (${hex(offset[i], 4)})`) +
      span('step', 'step', step[i]) +
      span('flags', 'flags', flagText(flags[i])) +
      span('code', 'code', `${hex(c, 2)} ${c} ${CLASS_NAMES[classOf(c)]}`) +
      span('open', 'open branches', open[i]) +
      span('record', 'record', recordText(offset[i]), 'bytes mono');
  }

  // ---- Moving about ----
  function scrollToBlock(b) {
    const map = $('map');
    const top = rowTop[b], bottom = rowTop[b + 1];
    if (top < map.scrollTop || bottom > map.scrollTop + map.clientHeight) {
      map.scrollTop = Math.max(0, top - 8);
    }
  }
  function select(i) {
    if (N === 0) return;
    selected = Math.max(0, Math.min(N - 1, i));
    scrollToBlock(blockOf[selected]);
    render(true);
    showDetails();
  }
  const selectBlock = (b) => select(blockFirst[Math.max(0, Math.min(B - 1, b))]);

  function fromHash() {
    const m = /^#(entry|block)=(\d+)$/.exec(location.hash);
    if (!m) return;
    const n = Number(m[2]) - 1;
    if (m[1] === 'entry') select(n); else selectBlock(n);
  }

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

  // ---- The tables ----
  const commentRows = () => (data.comments ? data.comments.rows : []);
  const commentRow = (k) => document.querySelector(`#comment-table tr[data-c="${k}"]`);

  function fillSummary() {
    const program = data.files.find((f) => f.role === 'program');
    if (program) document.title = `${program.name}: ladder project report`;
    if (program) $('title').textContent = program.name;
    $('files').tBodies[0].innerHTML = data.files.map((f) => `<tr><td>${f.role}</td><td class="mono">${esc(f.name)}</td>` +
      `<td class="num">${f.size}</td><td>${f.refusal === undefined ? `read: ${f.length} bytes`
        : `<span class="refused">refused: ${esc(f.refusal)}; the reader returns no buffer and ${f.zeroLength
          ? 'stores 0 as the length' : 'leaves the length untouched'}</span>`}</td></tr>`).join('');
    const counts = [];
    if (prog) {
      const skipped = between.filter((r) => r.kind === 0).length;
      counts.push(['TableSize', `${prog.tableSize} (${hex(prog.tableSize, 4)})`], ['ProgramSize', prog.programSize],
        ['EntryTotal', prog.entryTotal], ['entries', N], ['circuit blocks', B],
        ['kind-52 blocks', prog.kind52], ['kind-60 blocks', prog.kind60],
        ['records skipped', skipped], ['records unindexed', between.length - skipped],
        ['buffer length', prog.length]);
    }
    if (data.comments) {
      const c = data.comments;
      counts.push(['comment entries', c.entryCount], ['slot total', c.slotTotal], ['slot width', c.slotWidth],
        ['slots copied', c.copied], ['slots with text', c.rows.length]);
    }
    $('counts').innerHTML = counts.map(([k, v]) => `<div><dt>${k}</dt><dd data-count="${k}">${v}</dd></div>`).join('');
  }

  function fillLegend() {
    $('legend').innerHTML = Object.entries(CLASS_NAMES).map(([k, name]) =>
      `<li style="--sw: var(--${k})">${name}</li>`).join('') +
      '<li style="--sw: var(--gap)">between entries (skipped, unindexed)</li>';
  }

  function fillComments() {
    const body = $('comment-table').tBodies[0];
    const about = $('comments-about');
    if (!data.comments) {
      about.textContent = data.files.some((f) => f.role === 'comment') ? 'The comment file was refused.' : 'No comment file given.';
      $('comment-table').hidden = true;
      return;
    }
    about.textContent = `Decoded as ${data.comments.encoding}; bytes that do not decode are shown as \\xNN. ` +
      'Slots without text are left out.';
    body.innerHTML = commentRows().map((r, k) => `<tr data-c="${k}"><td class="mono">${esc(r[0])}</td>` +
      `<td class="num">${r[1]}</td><td class="text">${esc(r[2])}</td></tr>`).join('');
  }

  function fillAddresses() {
    if (!data.addresses) {
      $('address-table').outerHTML = `<p class="none">${data.files.some((f) => f.role === 'parameter')
        ? 'The parameter file was refused.' : 'No parameter file given.'}</p>`;
      return;
    }
    $('address-table').tBodies[0].innerHTML = data.addresses.map((v, s) =>
      `<tr><td class="num">${s}</td><td class="mono">${hex(v, 4)}</td><td class="num">${v}</td></tr>`).join('');
  }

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
