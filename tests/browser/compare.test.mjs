// Two revisions of a program in the viewer, side by side, in a real browser
// (Debian's chromium, headless, driven by puppeteer-core): opened through the
// file input under names users give revisions, the page compares them with
// the module's diff; what it states and draws is checked against
// `quorvane-dump diff --json` and `--stat` of the same pair.
//
//   QUORVANE_DUMP=build/linux/bin/quorvane-dump node --test tests/browser/compare.test.mjs
// Optional: CHROMIUM (the browser; else chromium on PATH), QUORVANE_COMPARE_SCREENSHOT
// (where to keep the picture of the two revisions at 1400x900).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { makeProgram } from './programs.mjs';

const dump = resolve(process.env.QUORVANE_DUMP || 'build/linux/bin/quorvane-dump');
const work = mkdtempSync(join(tmpdir(), 'quorvane-compare-'));

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch { /* not here */ }
    }
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

// ---- A pair: circuit blocks of five-byte records, a few edits of each kind ----
const block = (ident, inner = 2, last = 0x42) => [[5, 0, 1, ident & 255, ident >> 8],
  ...Array.from({ length: inner }, (_, k) => [5, 6 + k, 1, 0, 0]), [5, last, 1, 0, 0]].flat();
const program = (blocks) => {
  const header = new Uint8Array(68);
  header[42] = 1;
  return Buffer.concat([header, Buffer.from(blocks.flat())]);
};
const olds = Array.from({ length: 120 }, (_, i) => block(i, i % 3));
const news = olds.slice();
news[20] = block(20, 20 % 3 + 1);          // a record added inside
news[45] = block(45, 45 % 3, 0x47);         // a record changed (the closing code)
news.splice(70, 1);                          // a block removed
news.splice(90, 0, block(900, 4));           // a block added
news.splice(100, 0, news.splice(5, 1)[0]);   // a block moved

// Files as users name revisions; the new one written first, the old one's name says it is old.
function writePair(dir, older, newer) {
  const paths = { new: join(dir, 'MAIN.PRG'), old: join(dir, 'MAIN_old.PRG') };
  writeFileSync(paths.new, newer);
  writeFileSync(paths.old, older);
  return paths;
}

// What the dumper says of the pair: the JSON's documents and the --stat line's counts.
function dumped(paths) {
  const json = spawnSync(dump, ['diff', '--json', paths.old, paths.new], { encoding: 'utf8', maxBuffer: 1 << 30 });
  assert.equal(json.status, 1, json.stderr);
  const docs = json.stdout.trim().split('\n').map((l) => JSON.parse(l));
  const stat = spawnSync(dump, ['diff', '--stat', paths.old, paths.new], { encoding: 'utf8' }).stdout;
  const m = /blocks (\d+) changed, (\d+) added, (\d+) removed, (\d+) moved, (\d+) same; records (\d+) changed, (\d+) added, (\d+) removed/.exec(stat);
  assert.ok(m, stat);
  const end = docs.at(-1);
  const counts = {
    'old blocks': docs[0].old.blocks, 'old records': docs[0].old.records, 'new blocks': docs[0].new.blocks,
    'new records': docs[0].new.records,
    'blocks changed': m[1], 'blocks added': m[2], 'blocks removed': m[3], 'blocks moved': m[4], 'blocks same': m[5],
    'records changed': m[6], 'records added': m[7], 'records removed': m[8],
    header: docs[1].same ? 'same' : 'changed', revisions: end.same ? 'the same' : 'different',
  };
  for (const [k, v] of Object.entries(end.blocks)) assert.equal(String(counts[`blocks ${k}`]), String(v), 'the JSON and --stat agree');
  for (const [k, v] of Object.entries(end.records)) assert.equal(String(counts[`records ${k}`]), String(v));
  return { docs, counts: Object.fromEntries(Object.entries(counts).map(([k, v]) => [k, String(v)])) };
}

let browser, viewer;
before(async () => {
  const r = spawnSync(dump, ['html', '-o', join(work, 'viewer.html')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  viewer = pathToFileURL(join(work, 'viewer.html')).href;
  browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: join(work, 'profile'),
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-quic', '--no-first-run', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

async function open(url, viewport = { width: 1400, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => { if (r.url().split('#')[0] !== url) problems.push(`request: ${r.url()}`); });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="true"]');
  return { page, problems };
}

async function upload(page, files, timeout = 30000) {
  await (await page.$('#pick')).uploadFile(...files);
  await page.waitForSelector(`body[data-ready="true"][data-files="${files.length}"]`, { timeout });
}

const diffCounts = (page) => page.$$eval('#diff-counts [data-count]', (ds) => Object.fromEntries(ds.map((d) => [d.dataset.count, d.textContent])));

// Every row the side-by-side view draws, top to bottom, scrolling as a user would:
// {seg, cls, op, old, new, text} of each row, in order.
async function drawnRows(page) {
  return page.evaluate(async () => {
    const scroller = document.getElementById('diff-scroll');
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const rows = new Map();
    scroller.scrollTop = 0;
    for (;;) {
      await frame();
      for (const el of document.querySelectorAll('#diff-rows .drow')) {
        rows.set(Number(el.dataset.row), { seg: Number(el.dataset.seg), cls: el.className, op: el.dataset.op,
          old: el.dataset.old, new: el.dataset.new, text: el.textContent });
      }
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) break;
      scroller.scrollTop += scroller.clientHeight;
    }
    return [...rows.entries()].sort((x, y) => x[0] - y[0]).map(([, r]) => r);
  });
}

describe('two revisions in the viewer, side by side', () => {
  const paths = writePair(work, program(olds), program(news));
  // The old revision modified later than the new: its name, not its time, tells it is old.
  utimesSync(paths.old, new Date(), new Date(Date.now() + 60000));

  test('opened through the file input: counts as the dumper\'s, every change in its place, a changed record marked', async () => {
    const want = dumped(paths);
    const { page, problems } = await open(viewer);
    await upload(page, [paths.new, paths.old]);
    assert.equal(await page.$eval('body', (b) => b.dataset.view), 'diff');
    assert.equal(await page.$eval('#diff-old-name', (e) => e.textContent), `old: MAIN_old.PRG`);
    assert.deepEqual(await diffCounts(page), want.counts);
    assert.equal(await page.$eval('#blocks', (b) => b.hidden), true, 'the map gives way to the two revisions');

    // The changes in the JSON's order, each block's row where it stands, and where the moved block stood.
    const rows = await drawnRows(page);
    const heads = [];
    for (const r of rows) {
      if (!/\bbh\b/.test(r.cls) || /\bsame\b/.test(r.cls)) continue;
      const key = /\baway\b/.test(r.cls) ? `away ${r.old}` : `${r.op} ${r.old ?? '-'} ${r.new ?? '-'}`;
      if (heads.at(-1) !== key) heads.push(key);
    }
    const moved = want.docs.filter((d) => d.op === 'moved');
    assert.deepEqual(heads.filter((h) => !h.startsWith('away')), want.docs.filter((d) => ['moved', 'changed', 'added', 'removed'].includes(d.op))
      .map((d) => `${d.op} ${d.old ?? '-'} ${d.new ?? '-'}`));
    assert.deepEqual(heads.filter((h) => h.startsWith('away')), moved.map((d) => `away ${d.old}`));
    assert.ok(rows.some((r) => /» block 5 · steps 14-17 · 4 records — moved to new block 100/.test(r.text)));
    // Blocks the same stand beside each other: old block 4 with new block 4, the blocks between counted.
    assert.ok(rows.some((r) => /^block 4 · steps 11-13 · 3 recordsblock 4 · steps 11-13 · 3 records — same$/.test(r.text)));
    assert.ok(rows.some((r) => r.text === '… 12 blocks the same (old 7-18, new 6-17)'), rows.map((r) => r.text).join('\n'));
    // Every record not the same, in the JSON's order.
    const recordOps = want.docs.flatMap((d) => (d.op === 'changed' ? d.records.filter((r) => r.op !== 'same').flatMap((r) => Array(r.count).fill(r.op))
      : d.op === 'added' || d.op === 'removed' ? Array(d.records).fill(d.op) : []));
    assert.deepEqual(rows.filter((r) => /\brec\b/.test(r.cls) && !/\bsame\b/.test(r.cls)).map((r) => r.cls.split(' ')[2]), recordOps);

    // Going to the changes with the keyboard: the changed record comes into view, marked.
    await page.focus('#diff-scroll');
    let seen = null;
    for (let k = 0; k < 10 && !seen; k++) {
      await page.keyboard.press('j');
      seen = await page.evaluate(() => {
        const view = document.getElementById('diff-scroll').getBoundingClientRect();
        const tr = [...document.querySelectorAll('.drow.rec.changed')].find((el) => {
          const box = el.getBoundingClientRect();
          return box.top >= view.top && box.bottom <= view.bottom;
        });
        if (!tr) return null;
        const signs = [...tr.querySelectorAll('.sg')].map((td) => {
          const box = td.getBoundingClientRect(), style = getComputedStyle(td);
          return { sign: td.textContent, x: box.x, y: box.y, w: box.width, background: style.backgroundColor };
        });
        return { signs, marks: [...tr.querySelectorAll('mark')].map((m) => [m.textContent, m.getBoundingClientRect().width]) };
      });
    }
    assert.ok(seen, 'a changed record in view');
    assert.deepEqual(seen.marks.map(([t]) => t), ['42', '47'], 'the differing byte marked on each side');
    assert.ok(seen.marks.every(([, w]) => w > 5));
    assert.deepEqual(seen.signs.map((s) => s.sign), ['~', '~']);
    assert.ok(seen.signs[0].x < 700 && seen.signs[1].x >= 700 && seen.signs[0].y === seen.signs[1].y, 'old left, new right, one line');
    assert.ok(seen.signs.every((s) => s.w > 5 && !['rgba(0, 0, 0, 0)', 'rgb(255, 255, 255)'].includes(s.background)), 'coloured');
    // The picture of the section, in a window tall enough to hold it below the sticky header.
    await page.setViewport({ width: 1400, height: 1500 });
    await page.evaluate(() => scrollTo(0, 0));
    const clip = await page.$eval('#diff', (el) => {
      const box = el.getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height };
    });
    await page.screenshot({ path: process.env.QUORVANE_COMPARE_SCREENSHOT || join(work, 'compare.png'), clip });
    await page.setViewport({ width: 1400, height: 900 });
    // Printed: every row in the flow of the page, colours kept (this listener runs after the page's own).
    await page.evaluate(() => addEventListener('beforeprint', () => {
      const sign = document.querySelector('#diff-print .drow.rec.changed .sg');
      window.printed = { rows: document.querySelectorAll('#diff-print .drow').length, adjust: getComputedStyle(sign).printColorAdjust };
    }));
    assert.ok((await page.pdf({ format: 'A4', landscape: true, printBackground: true })).length > 10000);
    assert.deepEqual(await page.evaluate(() => window.printed), { rows: rows.length, adjust: 'exact' });

    // Swapped, the old is the new: what was added is removed.
    await page.click('#swap');
    await page.waitForSelector('body[data-ready="true"]');
    const swapped = await diffCounts(page);
    assert.deepEqual([swapped['blocks added'], swapped['blocks removed'], swapped['records added'], swapped['records removed']],
      [want.counts['blocks removed'], want.counts['blocks added'], want.counts['records removed'], want.counts['records added']]);
    await page.click('#swap');
    // The map of either revision, a tab away.
    await page.click('#views [data-view="old"]');
    await page.waitForSelector('body[data-ready="true"][data-view="old"]');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('diff').hidden, document.getElementById('blocks').hidden,
      document.querySelector('[data-count="circuit blocks"]').textContent]), [true, false, String(want.docs[0].old.blocks)]);
    await page.click('#views [data-view="diff"]');
    await page.waitForSelector('body[data-ready="true"][data-view="diff"]');
    assert.deepEqual(await diffCounts(page), want.counts);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('when neither name says old, the one modified earlier is the old one', async () => {
    const dir = mkdtempSync(join(work, 'times-'));
    const [first, second] = [join(dir, 'line 2.PRG'), join(dir, 'line 2 copy.PRG')];
    writeFileSync(first, program(news));
    writeFileSync(second, program(olds));
    utimesSync(second, new Date(), new Date(Date.now() - 3600000));
    const { page, problems } = await open(viewer);
    await upload(page, [first, second]);
    assert.equal(await page.$eval('#diff-old-name', (e) => e.textContent), 'old: line 2 copy.PRG');
    assert.equal(await page.$eval('[data-count="blocks added"]', (e) => e.textContent), '1');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the dumper\'s page of two programs shows them side by side, old as given', async () => {
    const want = dumped(paths);
    const out = join(work, 'pair.html');
    const r = spawnSync(dump, ['html', paths.old, paths.new, '-o', out], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const { page, problems } = await open(pathToFileURL(out).href);
    assert.equal(await page.$eval('body', (b) => b.dataset.view), 'diff');
    assert.deepEqual(await diffCounts(page), want.counts);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a long record changed past what a row shows, and a header byte: the differing bytes in view, marked', async () => {
    const long = (b50) => [60, 0x06, 1, 0, 0, ...Array.from({ length: 55 }, (_, k) => (k === 45 ? b50 : k))];
    const blocks = (b50) => Array.from({ length: 10 }, (_, i) => (i === 3
      ? [[5, 0, 1, i, 0], long(b50), [5, 0x42, 1, 0, 0]].flat() : block(i)));
    const dir = mkdtempSync(join(work, 'long-'));
    const newer = program(blocks(0x99));
    newer[10] = 0x41;  // and a header byte
    const p = writePair(dir, program(blocks(0x11)), newer);
    assert.deepEqual([dumped(p).counts['records changed'], dumped(p).counts.header], ['1', 'changed']);
    const { page, problems } = await open(viewer);
    await upload(page, [p.old, p.new]);
    const marks = await page.$$eval('.drow.rec.changed', (rows) => rows.map((row) => [...row.querySelectorAll('.by')].map((by) => {
      const cell = by.getBoundingClientRect(), m = by.querySelector('mark').getBoundingClientRect();
      return [by.querySelector('mark').textContent, m.left >= cell.left && m.right <= cell.right, by.title.split(' ').length];
    })));
    assert.deepEqual(marks, [[['11', true, 60], ['99', true, 60]]]);
    // The header's line that differs, first, its byte marked on both sides.
    assert.deepEqual(await page.$$eval('.drow.header', (rows) => rows.map((r) => [r.textContent, [...r.querySelectorAll('mark')].map((m) => m.textContent)])),
      [['~ header: 1 of 68 bytes changed~ header', []],
        ['0000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 000000: 00 00 00 00 00 00 00 00 00 00 41 00 00 00 00 00', ['00', '41']]]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a refused revision is named, with the reader\'s words', async () => {
    const bad = program(news);
    bad[68 + 5] = 0;  // the second record's length byte
    const dir = mkdtempSync(join(work, 'bad-'));
    const p = writePair(dir, program(olds), bad);
    const said = spawnSync(dump, ['diff', p.old, p.new], { encoding: 'utf8' });
    assert.equal(said.status, 2);
    const words = /refused as a program file: (.*)$/m.exec(said.stderr)[1];
    const { page, problems } = await open(viewer);
    await upload(page, [p.old, p.new]);
    const text = await page.$eval('#diff-refusal', (e) => (e.hidden ? '' : e.textContent));
    assert.equal(text, `The two programs cannot be compared: ${p.new} is refused as a program file: ${words}.`.replace(p.new, 'MAIN.PRG'));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('large programs side by side', () => {
  let paths, want;
  before(() => {
    const older = makeProgram(6000000, 3);
    // A record's operand changed at a tenth, a half and nine tenths of the body.
    const newer = Buffer.from(older);
    for (const share of [0.1, 0.5, 0.9]) {
      let at = 68;
      while (at + newer[at] < 68 + (newer.length - 68) * share) at += newer[at];
      if (newer[at] >= 4) newer[at + 3] ^= 0x5A;
    }
    const dir = mkdtempSync(join(work, 'large-'));
    paths = writePair(dir, older, newer);
    want = dumped(paths);
  });

  test('two revisions of 30 MB: the dumper\'s counts, a few rows in the document, the last change reached', async (t) => {
    const { page, problems } = await open(viewer);
    const t0 = Date.now();
    await upload(page, [paths.old, paths.new], 300000);
    const shown = Date.now() - t0;
    assert.deepEqual(await diffCounts(page), want.counts);
    const inDom = await page.$$eval('#diff-rows .drow', (r) => r.length);
    assert.ok(inDom < 200, `${inDom} rows in the document`);
    await page.focus('#diff-scroll');
    await page.keyboard.press('k');  // from the top, back to the last change
    const last = want.docs.filter((d) => d.op === 'changed').at(-1);
    await page.waitForSelector(`.drow.current[data-op="changed"][data-new="${last.new}"]`);
    assert.ok(await page.$eval('.drow.current', (el) => {
      const box = el.getBoundingClientRect(), view = document.getElementById('diff-scroll').getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    }), 'the last change in view');
    assert.deepEqual(problems, []);
    t.diagnostic(`30 MB pair: ${want.counts['new blocks']} blocks, shown side by side ${shown} ms after the files were chosen, ${inDom} rows in the document`);
    await page.close();
  });

  test('two programs with little in common: millions of rows, a few in the document, the last one reached', async (t) => {
    const dir = mkdtempSync(join(work, 'apart-'));
    const p = writePair(dir, makeProgram(1000000, 1), makeProgram(1000000, 2));
    const apart = dumped(p);
    const { page, problems } = await open(viewer);
    const t0 = Date.now();
    await upload(page, [p.old, p.new], 300000);
    const shown = Date.now() - t0;
    assert.deepEqual(await diffCounts(page), apart.counts);
    // At the end (the End key): the last row drawn is the new program's last record, in view.
    await page.focus('#diff-scroll');
    await page.keyboard.press('End');
    const end = await page.evaluate(async () => {
      const scroller = document.getElementById('diff-scroll');
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const view = scroller.getBoundingClientRect();
      const rows = [...document.querySelectorAll('#diff-rows .drow')];
      const last = rows.reduce((x, y) => (Number(y.dataset.row) > Number(x.dataset.row) ? y : x));
      const box = last.getBoundingClientRect();
      return { row: Number(last.dataset.row), inDom: rows.length, seen: box.top >= view.top - 1 && box.bottom <= view.bottom + 1,
        text: last.textContent, height: scroller.scrollHeight };
    });
    assert.ok(end.seen, 'the last row in view');
    assert.ok(end.row > 2000000, `${end.row} rows`);
    assert.ok(end.inDom < 200, `${end.inDom} rows in the document`);
    const lastOp = apart.docs.at(-2);
    const lastStep = lastOp.new_steps ? lastOp.new_steps[1] : null;
    if (lastOp.op === 'added') assert.match(end.text, new RegExp(`\\+${lastStep}indexed`), end.text);
    assert.deepEqual(problems, []);
    t.diagnostic(`${end.row + 1} rows (${end.height} pixels scrolled), shown ${shown} ms after the files were chosen`);
    await page.close();
  });
});
