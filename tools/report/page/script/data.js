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

