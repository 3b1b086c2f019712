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
    scale = Math.max(1, rowTop[B] / MAX_SCROLL);
    $('rows').style.height = Math.ceil(rowTop[B] / scale) + 'px';
  }
  // Past MAX_SCROLL pixels the map scrolls in proportion: its scroll range
  // stands for the rows' whole range, and the rows in view are drawn where
  // the map shows them.
  let scale = 1;
  const range = () => Math.max(1, $('map').scrollHeight - $('map').clientHeight);
  const rowRange = () => Math.max(1, rowTop[B] - $('map').clientHeight);
  // (At the end of the range, the rows' end: the browser keeps large scroll
  // offsets only roughly.)
  const viewTop = () => {
    const s = $('map').scrollTop;
    if (scale === 1) return s;
    return s >= range() - 2 ? rowRange() : s / range() * rowRange();
  };
  const toScroll = (y) => (scale > 1 ? Math.min(range(), y / rowRange() * range()) : y);
  const drawnTop = (b) => rowTop[b] - viewTop() + $('map').scrollTop;

  // The first block whose row reaches below y.
  function blockAt(y) {
    let lo = 0, hi = B - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (rowTop[mid] <= y) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

