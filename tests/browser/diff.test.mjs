// The page of `quorvane-dump diff --html` in a real browser (Debian's
// chromium, headless, driven by puppeteer-core), checked against what
// `quorvane-dump diff --json` says of the same pair.
//
//   QUORVANE_DUMP=build/linux/bin/quorvane-dump node --test tests/browser/diff.test.mjs
// Optional: CHROMIUM (the browser; else chromium on PATH), QUORVANE_DIFF_SCREENSHOT
// (where to keep the picture of the page at 1400x900).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const dump = resolve(process.env.QUORVANE_DUMP || 'build/linux/bin/quorvane-dump');
const work = mkdtempSync(join(tmpdir(), 'quorvane-diff-'));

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

// ---- A pair of programs: circuit blocks of five-byte records ----
// A block known by ident: a branch-opening record, inner neutral records, a closing one.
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
const oldFile = join(work, 'MAIN-1.PRG'), newFile = join(work, 'MAIN-2.PRG'), pageFile = join(work, 'diff.html');
writeFileSync(oldFile, program(olds));
writeFileSync(newFile, program(news));

// What the dumper's JSON says: the records not the same, in the new order.
function jsonChanges() {
  const run = spawnSync(dump, ['diff', '--json', oldFile, newFile], { encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
  const docs = run.stdout.trim().split('\n').map((l) => JSON.parse(l));
  const rows = [];
  for (const d of docs) {
    if (d.op === 'changed') {
      for (const r of d.records) if (r.op !== 'same') for (let i = 0; i < r.count; i++) rows.push(r.op);
    }
  }
  return { docs, rows };
}

let browser;
before(async () => {
  const run = spawnSync(dump, ['diff', '--html', oldFile, newFile, '-o', pageFile], { encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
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

async function open(viewport = { width: 1400, height: 900 }) {
  const url = pathToFileURL(pageFile).href;
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => { if (r.url().split('#')[0] !== url) problems.push(`request: ${r.url()}`); });
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems };
}

describe('the diff page', () => {
  test('loads with no console error, asks for nothing, and fits 1400 pixels', async () => {
    const { page, problems } = await open();
    assert.deepEqual(problems, []);
    const fit = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, scripts: document.scripts.length }));
    assert.ok(fit.scroll <= 1400, `the page is ${fit.scroll} pixels wide`);
    assert.equal(fit.scripts, 0);
    await page.close();
  });

  test('every changed, added and removed record is visible, marked by colour and sign, side by side', async () => {
    const { rows } = jsonChanges();
    const { page } = await open();
    const shown = await page.evaluate(() => [...document.querySelectorAll('tbody[data-op="changed"] tr.rec')]
      .filter((tr) => tr.dataset.op !== 'same').map((tr) => {
        const marked = [...tr.querySelectorAll('td.sg')].filter((td) => td.textContent.trim() !== '');
        const cells = marked.map((td) => {
          const box = td.getBoundingClientRect();
          const style = getComputedStyle(td);
          return { sign: td.textContent.trim(), x: box.x, y: box.y, w: box.width, h: box.height,
            background: style.backgroundColor, visible: style.visibility === 'visible' && style.display !== 'none' };
        });
        return { op: tr.dataset.op, cells, bytes: [...tr.querySelectorAll('td.by')].map((td) => td.textContent) };
      }));
    assert.deepEqual(shown.map((r) => r.op), rows);
    const signs = { added: ['+'], removed: ['-'], changed: ['~', '~'] };
    for (const r of shown) {
      assert.deepEqual(r.cells.map((c) => c.sign), signs[r.op], r.op);
      for (const c of r.cells) {
        assert.ok(c.visible && c.w > 5 && c.h > 5, `${r.op}: a sign cell of no size`);
        assert.ok(!['rgba(0, 0, 0, 0)', 'rgb(255, 255, 255)'].includes(c.background), `${r.op}: not coloured`);
      }
      // Old on the left, new on the right, on one line.
      if (r.op === 'changed') assert.ok(r.cells[0].x < 700 && r.cells[1].x >= 700 && r.cells[0].y === r.cells[1].y);
      if (r.op === 'added') assert.ok(r.cells[0].x >= 700);
      if (r.op === 'removed') assert.ok(r.cells[0].x < 700);
    }
    // The changed record's differing byte marked on both sides.
    const marks = await page.$$eval('tr.rec.changed mark', (ms) => ms.map((m) => m.textContent));
    assert.deepEqual(marks, ['42', '47']);
    // Blocks added, removed and moved stand where the JSON puts them, each headed by its number.
    const heads = await page.$$eval('tbody[data-op]', (bs) => bs.filter((b) => b.dataset.op !== 'same')
      .map((b) => `${b.dataset.op} ${b.dataset.old ?? '-'} ${b.dataset.new ?? '-'} ${b.querySelector('tr.bh').textContent}`));
    const { docs } = jsonChanges();
    assert.deepEqual(heads.map((h) => h.split(' ').slice(0, 3).join(' ')),
      docs.filter((d) => ['moved', 'changed', 'added', 'removed'].includes(d.op))
        .map((d) => `${d.op} ${d.old ?? '-'} ${d.new ?? '-'}`));
    assert.ok(heads.some((h) => /^moved 5 100 » block 5 · steps 14-17 · 4 records — moved to new block 100/.test(h)), heads.join('\n'));
    // Where the moved block stood, a line on the old side says where it went.
    const away = await page.$$eval('tbody.away', (bs) => bs.map((b) => [b.textContent.trim(),
      b.previousElementSibling.dataset.old, b.nextElementSibling.dataset.old]));
    assert.deepEqual(away, [['» block 5 · steps 14-17 · 4 records — moved away: new block 100', '0', '6']]);
    await page.screenshot({ path: process.env.QUORVANE_DIFF_SCREENSHOT || join(work, 'diff.png') });
    await page.close();
  });

  test('prints: colours kept, signs present, header not sticky', async () => {
    const { page } = await open();
    await page.emulateMediaType('print');
    const printed = await page.evaluate(() => {
      const td = document.querySelector('tr.rec.added td.sg');
      const th = document.querySelector('thead th');
      return { adjust: getComputedStyle(td).printColorAdjust, sign: td.textContent, position: getComputedStyle(th).position };
    });
    assert.deepEqual(printed, { adjust: 'exact', sign: '+', position: 'static' });
    const pdf = await page.pdf({ format: 'A4', landscape: true, printBackground: true });
    assert.ok(pdf.length > 10000);
    await page.close();
  });
});
