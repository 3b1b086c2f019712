// The viewer page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. The page reads the files itself with the readers built as
// WebAssembly; what it shows is compared with what `quorvane-dump --json`
// says of the same files, that is with the native library's own buffers.
// The page counts everything from 0; the dumper's numbers are taken by
// position, whatever they count from.
//
//   QUORVANE_DUMP=build/linux/bin/quorvane-dump QUORVANE_SAMPLES=samples node --test tests/browser/
// Optional: CHROMIUM (the browser; else chromium on PATH), QUORVANE_SCREENSHOT
// (where to keep the picture of the sample's block map).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { makeProgram } from './programs.mjs';

const BLK_START = 1, BLK_END = 2, BLK_CODE52 = 4, PRG_END = 8, BLK_CODE60 = 16;
const FLAG_NAMES = [[BLK_START, 'BLK_START'], [BLK_END, 'BLK_END'], [BLK_CODE52, 'BLK_CODE52'],
  [PRG_END, 'PRG_END'], [BLK_CODE60, 'BLK_CODE60']];

const dump = resolve(process.env.QUORVANE_DUMP || 'build/linux/bin/quorvane-dump');
const samples = resolve(process.env.QUORVANE_SAMPLES || 'samples');
const work = mkdtempSync(join(tmpdir(), 'quorvane-report-'));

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

// ---- What the library says, through the dumper's JSON ----
const dumpJson = (...args) => JSON.parse(execFileSync(dump, ['--json', ...args], { encoding: 'utf8', maxBuffer: 1 << 30 }).split('\n')[0]);

// The entries of a program and its circuit blocks (the dumper's block
// listing: first and last entry, kind, end of program), each block with its entries.
function libraryProgram(file) {
  const doc = dumpJson('program', file);
  assert.notEqual(doc.ok ?? doc.read, false, `${file}: refused`);
  const base = doc.entries.length ? (doc.entries[0].entry ?? doc.entries[0].index) : 0;
  const entries = doc.entries.map((e, k) => ({
    index: k,
    offset: e.offset,
    step: e.step,
    flags: typeof e.flags === 'number' ? e.flags : parseInt(e.flags, 16),
    code: e.code,
    record: String(e.record).replace(/\s+/g, '').toUpperCase(),
  }));
  const listing = dumpJson('blocks', file).blocks;
  const blocks = listing.map((b) => Object.assign(entries.slice(b.first_entry - base, b.last_entry - base + 1),
    { kind: { code52: 52, code60: 60 }[b.block_kind] ?? 0, end: b.program_end }));
  return { entries, blocks };
}

// The comment texts, slot by slot.
function libraryComments(file) {
  return dumpJson('comment', file).entries.flatMap((e) => e.comments.map((c) => c.text));
}

function report(name, files, extra = []) {
  const out = join(work, `${name}.html`);
  const r = spawnSync(dump, ['html', ...files, '-o', out, ...extra], { encoding: 'utf8' });
  return { url: pathToFileURL(out).href, status: r.status, stderr: r.stderr };
}

function generated(name, entries, seed) {
  const file = join(work, `${name}.program.bin`);
  writeFileSync(file, makeProgram(entries, seed));
  return file;
}

// ---- The browser ----
let browser;
before(async () => {
  browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: join(work, 'profile'),
    // The sandbox cannot start as root; users run the tests as themselves.
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-quic', '--no-first-run', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

// Opens a report and records every console error, page error and request
// for anything but the report itself (it must need nothing else).
async function open(url, viewport = { width: 1280, height: 900 }, timeout = 20000) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => { if (r.url().split('#')[0] !== url.split('#')[0]) problems.push(`request: ${r.url()}`); });
  await page.goto(url, { waitUntil: 'load', timeout });
  await page.waitForSelector('body[data-ready="true"]', { timeout });
  return { page, problems };
}

// Every block row the map draws, from top to bottom, scrolling as a user would.
async function drawnRows(page) {
  return page.evaluate(async () => {
    const map = document.getElementById('map');
    const rows = new Map();
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    for (let top = 0; ; top += map.clientHeight) {
      map.scrollTop = top;
      await frame();
      for (const row of map.querySelectorAll('.row')) {
        rows.set(Number(row.dataset.b), {
          kind: row.classList.contains('kind52') ? 52 : row.classList.contains('kind60') ? 60 : 0,
          end: row.classList.contains('end'),
          cells: Array.from(row.querySelectorAll('.cell'), (c) => ({
            entry: Number(c.dataset.e),
            code: c.querySelector('.code').textContent,
            step: Number(c.querySelector('.step').textContent),
          })),
        });
      }
      if (top + map.clientHeight >= map.scrollHeight) break;
    }
    map.scrollTop = 0;
    return Array.from(rows.entries()).sort((a, b) => a[0] - b[0]);
  });
}

async function details(page) {
  return page.$$eval('#details [data-field]', (spans) =>
    Object.fromEntries(spans.map((s) => [s.dataset.field, s.textContent.slice(s.querySelector('b').textContent.length)])));
}

const hex2 = (v) => v.toString(16).toUpperCase().padStart(2, '0');
const flagText = (f) => ['0x' + f.toString(16).toUpperCase().padStart(4, '0'),
  ...FLAG_NAMES.filter(([b]) => f & b).map(([, n]) => n)].join(' ');

// ---- The reports under test ----
const conveyor = ['conveyor.program.bin', 'conveyor.comment.bin', 'conveyor.parameter.bin'].map((f) => join(samples, f));
const programs = {};

describe('report of each sample and of generated programs', () => {
  before(() => {
    programs.conveyor = { file: conveyor[0], ...report('conveyor', conveyor) };
    for (const [name, n, seed] of [['small', 400, 7], ['branchy', 5000, 11]]) {
      const file = generated(name, n, seed);
      programs[name] = { file, ...report(name, [file]) };
    }
  });

  test('every report loads with no console error and asks for nothing outside itself', async () => {
    // Edges: a program with no entries, and one that begins with records that get none.
    const empty = join(work, 'empty.program.bin');
    const leading = join(work, 'leading.program.bin');
    const header = Buffer.alloc(68);
    header[42] = 1;
    writeFileSync(empty, header);
    writeFileSync(leading, Buffer.concat([header, Buffer.from([2, 0x10, 4, 0x80, 1, 0, 5, 56, 1, 0, 0])]));
    const pages = { ...programs,
      unclosed: report('unclosed', [join(samples, 'unclosed.program.bin')]),
      comments: report('comments', [conveyor[1], conveyor[2]]),
      empty: report('empty', [empty]),
      leading: report('leading', [leading]) };
    for (const [name, r] of Object.entries(pages)) {
      const { page, problems } = await open(r.url);
      assert.deepEqual(problems, [], name);
      await page.close();
    }
    assert.equal(pages.unclosed.status, 1, 'a refused file makes the exit status 1');
    assert.equal(report('twice', [conveyor[1], conveyor[1]]).status, 2, 'a page takes one comment file');
    assert.equal(report('thrice', [conveyor[0], conveyor[0], conveyor[0]]).status, 2, 'a page takes two program files at most');
    assert.equal(pages.leading.status, 0);
    const { page } = await open(pages.leading.url);
    assert.deepEqual(await page.$$eval('#map .row > svg > g', (g) => g.map((x) => x.getAttribute('class'))),
      ['gap g-unindexed', 'gap g-unindexed', 'cell c-e', 'end']);
    await page.close();
  });

  test('a refused program is explained in words and drawn up to where it broke', async () => {
    const { page } = await open(report('unclosed2', [join(samples, 'unclosed.program.bin')]).url);
    const text = await page.$eval('#files', (t) => t.textContent);
    // The reason says where: the entry the scan stopped at (counted from 0,
    // as the dumper counts it) and the open branches there.
    assert.match(text, /refused as a program file: a circuit block cannot be closed: its scan stopped at entry 3 with 1 open branch; the reader returns no buffer and stores 0 as the length/);
    assert.match(await page.$eval('#refusal', (p) => p.textContent), /stopped at entry 3 .*4 entries/);
    // The records up to there: a closed block, then the one that cannot be
    // closed, marked, its last entry selected with the reason beside it.
    const rows = await drawnRows(page);
    assert.deepEqual(rows.map(([b, r]) => [b, r.cells.map((c) => c.entry)]), [[0, [0, 1]], [1, [2, 3]]]);
    assert.ok(await page.$('.row.broken[data-b="1"] .cell.broke.sel[data-e="3"]'));
    assert.match((await details(page)).why, /cannot be closed/);
    assert.equal(await page.$eval('[data-count="refused files"]', (d) => d.textContent), '1');
    await page.close();
  });

  test('block rows and their cells are the library\'s blocks and entries, with their codes, steps and kinds', async () => {
    // The branchy program also in a narrow window, where long blocks wrap.
    for (const [name, width] of [['conveyor', 1280], ['small', 1280], ['branchy', 1280], ['branchy', 420]]) {
      const lib = libraryProgram(programs[name].file);
      const { page } = await open(programs[name].url, { width, height: 900 });
      const rows = await drawnRows(page);
      assert.equal(rows.length, lib.blocks.length, `${name}: rows`);
      // Nothing sticks out sideways, in a narrow window too.
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth), `${name} at ${width}: no sideways scrolling`);
      assert.equal(rows.reduce((n, [, r]) => n + r.cells.length, 0), lib.entries.length, `${name}: cells`);
      rows.forEach(([b, row], k) => {
        const block = lib.blocks[k];
        assert.equal(b, k);
        assert.deepEqual(row.cells, block.map((e) => ({ entry: e.index, code: hex2(e.code), step: e.step })), `${name}: block ${b}`);
        assert.equal(row.kind, block.kind, `${name}: kind of block ${b}`);
        assert.equal(row.end, block.end, `${name}: end of program at block ${b}`);
        // The marks that make the row: BLK_START on its first entry, BLK_END on its last.
        assert.ok(block[0].flags & BLK_START && block.at(-1).flags & BLK_END, `${name}: marks of block ${b}`);
      });
      await page.close();
    }
  });

  test('a cell shows its entry\'s offset, step, flags, code and record bytes as the library\'s buffer holds them', async () => {
    for (const name of ['conveyor', 'branchy']) {
      const lib = libraryProgram(programs[name].file);
      const { page } = await open(programs[name].url);
      const n = lib.entries.length;
      const sample = name === 'conveyor' ? lib.entries
        : [0, 1, n - 1, ...Array.from({ length: 30 }, (_, k) => Math.floor((k * 7919) % n))].map((i) => lib.entries[i]);
      // The open branches the block scanner counts after each entry of the
      // sample (branch-opening +1, merging -1, code 64 with byte 4 = 16 +1),
      // and the cells lowered one lane for each.
      const conveyorOpen = [1, 1, 1, 1, 1, 2, 2, 1, 1, 0, 1, 1, 0, 0, 0];
      for (const e of sample) {
        await page.evaluate((i) => { location.hash = `entry=${i}`; }, e.index);
        await page.waitForSelector(`.cell.sel[data-e="${e.index}"]`);
        const d = await details(page);
        assert.equal(d.entry, `${e.index} of ${n}`);
        assert.equal(Number(d.block), lib.blocks.findIndex((b) => b.includes(e)), `${name}: block of entry ${e.index}`);
        assert.equal(d.offset, `${e.offset} (0x${e.offset.toString(16).toUpperCase().padStart(4, '0')})`);
        assert.equal(Number(d.step), e.step);
        assert.equal(d.flags, flagText(e.flags), `${name}: flags of entry ${e.index}`);
        assert.ok(d.code.startsWith(`0x${hex2(e.code)} ${e.code} `), `${name}: code of entry ${e.index}`);
        assert.equal(d.record.replace(/\s+/g, ''), e.record, `${name}: record of entry ${e.index}`);
        if (name === 'conveyor') assert.equal(Number(d.open), conveyorOpen[e.index], `open branches at entry ${e.index}`);
      }
      if (name === 'conveyor') {
        const y = await page.$$eval('.row[data-b="1"] .cell', (cs) => cs.map((c) => Number(/,\s*([-\d.]+)\)/.exec(c.getAttribute('transform'))[1])));
        assert.deepEqual(y.map((v) => v - y[0]), [0, 14, 14, 0, 0], 'block 1 hangs its branch one lane lower');
      }
      // Pointing at another cell shows that one; moving away shows the selected one again.
      const other = await page.$('.cell:not(.sel)');
      const otherEntry = await other.evaluate((c) => Number(c.dataset.e));
      await other.hover();
      assert.equal((await details(page)).entry, `${otherEntry} of ${n}`);
      await page.hover('#title');
      assert.equal((await details(page)).entry, `${sample.at(-1).index} of ${n}`);
      await page.close();
    }
  });

  test('records between entries stand, greyed, after the entry before them', async () => {
    const { page } = await open(programs.conveyor.url);
    const gaps = await page.$$eval('#map .gap', (g) => g.map((x) => ({
      kind: x.getAttribute('class'), code: x.textContent, after: x.previousElementSibling?.dataset.e ?? null,
    })));
    // The 0x80 record after the 0x3C one is counted but not indexed; the 0xF2
    // record after the 0x34 one is skipped and takes the 0x05 record along; the
    // two-byte 0x3C record gets no entry.
    assert.deepEqual(gaps, [
      { kind: 'gap g-unindexed', code: '80', after: '9' },
      { kind: 'gap g-skipped', code: 'F2', after: '12' },
      { kind: 'gap g-skipped', code: '05', after: null },
      { kind: 'gap g-unindexed', code: '3C', after: '13' },
    ]);
    await page.close();
  });

  test('search finds a step, a code and a comment word, highlights them and jumps between them', async () => {
    const lib = libraryProgram(programs.branchy.file);
    const { page } = await open(programs.branchy.url);
    const find = async (query) => {
      await page.click('#q', { clickCount: 3 });
      await page.type('#q', query);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => /match/.test(document.getElementById('hits').textContent));
      return page.$eval('#hits', (h) => h.textContent);
    };
    const step = lib.entries[1234].step;
    const code = 0x49;
    for (const [query, want] of [[String(step), (e) => e.step === step], [`0x${hex2(code)}`, (e) => e.code === code]]) {
      const expected = lib.entries.filter(want).map((e) => e.index);
      assert.ok(expected.length > 0);
      assert.equal(await find(query), `1 of ${expected.length} match${expected.length > 1 ? 'es' : ''}`, query);
      await page.focus('#map');
      for (let k = 0; k < Math.min(expected.length, 6); k++) {
        const sel = await page.$eval('.cell.sel', (c) => Number(c.dataset.e));
        assert.equal(sel, expected[k], `${query}: match ${k + 1}`);
        // Every highlighted cell on screen is a match, and every match on screen is highlighted.
        const shown = await page.$$eval('.cell', (cs) => cs.map((c) => [Number(c.dataset.e), c.classList.contains('hit')]));
        for (const [entry, hit] of shown) assert.equal(hit, expected.includes(entry), `${query}: cell ${entry}`);
        await page.keyboard.press('n');
      }
    }
    await page.close();

    const texts = libraryComments(conveyor[1]).map((t) => t.trim());
    const { page: p2 } = await open(programs.conveyor.url);
    await p2.type('#q', 'belt');
    await p2.keyboard.press('Enter');
    await p2.waitForSelector('#comment-table tr.current');
    const hits = await p2.$$eval('#comment-table tr.hit', (rows) => rows.map((r) => r.cells[2].textContent));
    assert.deepEqual(hits, texts.filter((t) => /belt/i.test(t)));
    assert.deepEqual(await p2.$eval('#comment-table tr.current', (r) => [r.cells[0].textContent, r.cells[1].textContent]), ['X0', '3']);
    await p2.close();
  });

  test('the keyboard moves between blocks', async () => {
    const lib = libraryProgram(programs.small.file);
    const { page } = await open(programs.small.url);
    await page.focus('#map');
    const selectedBlock = () => page.$eval('.row.sel', (r) => Number(r.dataset.b));
    await page.keyboard.press('j');
    assert.equal(await selectedBlock(), 0);
    await page.keyboard.press('j');
    await page.keyboard.press('ArrowDown');
    assert.equal(await selectedBlock(), 2);
    await page.keyboard.press('k');
    assert.equal(await selectedBlock(), 1);
    await page.keyboard.press('End');
    assert.equal(await selectedBlock(), lib.blocks.length - 1);
    assert.equal(await page.$eval('.cell.sel', (c) => Number(c.dataset.e)), lib.blocks.at(-1)[0].index);
    await page.keyboard.press('Home');
    assert.equal(await selectedBlock(), 0);
    await page.close();
  });

  test('comments are decoded in the encoding chosen at generation', async () => {
    // A comment file whose first slot holds cp932 text ("始動", a half-width
    // katakana, "ソ" whose second byte is 0x5C), a byte that does not decode
    // and a backslash (shown doubled, so that it cannot be taken for an escape).
    const text = Buffer.from([0x8E, 0x6E, 0x93, 0xAE, 0x20, 0xB1, 0x20, 0x80, 0x83, 0x5C, 0x5C]);
    const body = Buffer.alloc(2 + 10 + 8 + 16, 0x20);
    body.writeInt16LE(1, 0);
    body.write('X0', 2, 'latin1');
    body.writeInt32LE(1, 8);
    text.copy(body, 20);
    const file = join(work, 'kanji.comment.bin');
    writeFileSync(file, Buffer.concat([Buffer.alloc(72), body]));
    for (const [encoding, want] of [['cp932', '始動 ｱ \\x80ソ\\\\'], ['cp1252', 'Žn“® ± €ƒ\\\\\\\\'], ['utf-8', '\\x8En\\x93\\xAE \\xB1 \\x80\\x83\\\\\\\\']]) {
      const r = report(`kanji-${encoding}`, [file], ['--encoding', encoding]);
      assert.equal(r.status, 0, r.stderr);
      const { page, problems } = await open(r.url);
      assert.deepEqual(problems, []);
      assert.deepEqual(await page.$eval('#comment-table tbody tr', (t) => [...t.cells].map((c) => c.textContent)), ['X0', '0', want], encoding);
      assert.match(await page.$eval('#comments-about', (p) => p.textContent), new RegExp(`Decoded as ${encoding}`));
      await page.close();
    }
    assert.equal(report('kanji-bad', [file], ['--encoding', 'no-such-code-page']).status, 2);
  });

  test('a picture of the sample\'s block map is taken and is not blank', async () => {
    // With the branch of block 1 selected, so that the details panel shows too.
    const { page } = await open(`${programs.conveyor.url}#entry=5`, { width: 1400, height: 900 });
    await page.waitForSelector('.cell.sel[data-e="5"]');
    // The panel stands beside the map, in view, with its fields labelled.
    const [map, panel] = await page.$$eval('#map, #details', (els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    assert.ok(panel.left >= map.right && panel.top < 900 && panel.bottom <= 900, JSON.stringify({ map, panel }));
    assert.deepEqual(await page.$$eval('#details [data-field] b', (bs) => bs.map((b) => b.textContent)),
      ['Entry', 'Block', 'Body offset', 'Step', 'Flags', 'Code', 'Open branches', 'Record bytes']);
    const png = await (await page.$('#blocks')).screenshot({ encoding: 'base64' });
    if (process.env.QUORVANE_SCREENSHOT) writeFileSync(process.env.QUORVANE_SCREENSHOT, Buffer.from(png, 'base64'));
    // Read the picture back in the page: many colours, and most of the
    // class colours of the legend among them.
    const seen = await page.evaluate(async (data) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const px = ctx.getImageData(0, 0, img.width, img.height).data;
      const colours = new Set();
      let ink = 0;
      for (let i = 0; i < px.length; i += 4) {
        colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
        if (px[i] + px[i + 1] + px[i + 2] < 600) ink++;
      }
      const css = getComputedStyle(document.documentElement);
      const legend = ['--o', '--q', '--m', '--n', '--c', '--s', '--e', '--k'].map((v) => parseInt(css.getPropertyValue(v).trim().slice(1), 16));
      return { width: img.width, height: img.height, colours: colours.size, ink: ink / (px.length / 4),
        classes: legend.filter((c) => colours.has(c)).length };
    }, png);
    assert.ok(seen.width > 600 && seen.height > 300, JSON.stringify(seen));
    assert.ok(seen.colours > 50, JSON.stringify(seen));
    assert.ok(seen.ink > 0.05, JSON.stringify(seen));
    assert.equal(seen.classes, 8, JSON.stringify(seen));
    await page.close();
  });
});

describe('the viewer, opened by hand', () => {
  let viewer;
  before(() => {
    const r = spawnSync(dump, ['html', '-o', join(work, 'viewer.html')], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    viewer = pathToFileURL(join(work, 'viewer.html')).href;
  });

  // Copies of the conveyor sample under names users give files, none of them
  // saying the kind: the page tells each kind by its content.
  const renamed = () => {
    const names = { 'MAIN.PRG': conveyor[0], 'notes.txt': conveyor[1], 'settings.old': conveyor[2] };
    return Object.entries(names).map(([name, from]) => {
      const to = join(work, name);
      writeFileSync(to, readFileSync(from));
      return to;
    });
  };
  const shown = (page) => page.evaluate(() => ({
    counts: Object.fromEntries(Array.from(document.querySelectorAll('[data-count]'), (d) => [d.dataset.count, d.textContent])),
    kinds: Array.from(document.querySelectorAll('#files tbody tr'), (r) => r.cells[0].textContent),
    title: document.getElementById('title').textContent,
    comments: Array.from(document.querySelectorAll('#comment-table tbody tr'), (r) => Array.from(r.cells, (c) => c.textContent)),
    slots: Array.from(document.querySelectorAll('#address-table tbody tr'), (r) => Array.from(r.cells, (c) => c.textContent)),
  }));

  test('opens files chosen through the file input, kinds by content, and shows what the dumper\'s page shows', async () => {
    const { page, problems } = await open(viewer, { width: 1400, height: 900 });
    assert.match(await page.$eval('#drop-help', (p) => p.textContent), /Open files/);
    // No files yet: the help alone, no empty sections.
    assert.deepEqual(await page.evaluate(() => ['summary', 'blocks', 'addresses', 'diff', 'views']
      .filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none')), []);
    const input = await page.$('#pick');
    await input.uploadFile(...renamed());
    await page.waitForSelector('body[data-ready="true"][data-files="3"]');
    const byHand = await shown(page);
    assert.deepEqual(byHand.kinds, ['program', 'comment', 'parameter']);
    // One program: its map, no tabs for a comparison.
    assert.deepEqual(await page.evaluate(() => ['views', 'diff', 'blocks'].map((id) => getComputedStyle(document.getElementById(id)).display)),
      ['none', 'none', 'block']);
    assert.equal(byHand.title, 'CONVEYOR', 'the header\'s printable text names the program');
    assert.deepEqual(await drawnRows(page), await (async () => {
      const { page: p2 } = await open(programs.conveyor.url);
      const rows = await drawnRows(p2);
      const fromDumper = await shown(p2);
      // The same page, the same readers: the same counts, comments and slots.
      assert.deepEqual(byHand, fromDumper);
      await p2.close();
      return rows;
    })());
    // The address slots by their names, with the library's values.
    const values = dumpJson('parameter', conveyor[2]).slots;
    assert.deepEqual(byHand.slots.map((r) => [Number(r[0]), Number(r[3])]), values.map((v, s) => [s, v]));
    assert.deepEqual(byHand.slots.slice(0, 3).map((r) => r[1]), ['CODE_168', 'CODE_180', 'FIXED_2']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('opens a file dropped on it, and a file no reader reads says why for each kind', async () => {
    const { page, problems } = await open(viewer);
    const drop = (files) => page.evaluate((list) => {
      const dt = new DataTransfer();
      for (const [name, b64] of list) dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, files.map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]));
    const small = makeProgram(400, 7);
    await drop([['backup copy', small]]);
    await page.waitForSelector('body[data-ready="true"][data-files="1"]');
    const lib = libraryProgram(programs.small.file);
    assert.equal(await page.$eval('[data-count="entries"]', (d) => d.textContent), String(lib.entries.length));
    assert.equal(await page.$eval('[data-count="circuit blocks"]', (d) => d.textContent), String(lib.blocks.length));
    // Random bytes: no kind, and each reader's refusal in words.
    await drop([['random.bin', Buffer.from('not a project file at all')]]);
    await page.waitForSelector('body[data-ready="true"][data-files="1"] #files tr[data-kind="none"]');
    const why = await page.$eval('#files tbody tr', (r) => r.cells[3].textContent);
    assert.match(why, /no reader reads it: as a program file, the file is too short: 25 bytes, where at least 68 are needed; as a comment file/);
    assert.equal(await page.$eval('[data-count="refused files"]', (d) => d.textContent), '1');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('printing gives every block of a program of 5,000 blocks, paged', async (t) => {
    const file = generated('print', 19000, 9);
    const blocks = dumpJson('blocks', file).blocks.length;
    assert.ok(blocks >= 5000, `${blocks} blocks`);
    const { page } = await open(report('print', [file]).url);
    await page.evaluate(() => addEventListener('beforeprint', () => {
      window.printedRows = document.querySelectorAll('#print-blocks .row').length;
    }));
    const pdf = Buffer.from(await page.pdf({ format: 'A4', timeout: 300000 }));
    const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
    // Every block printed (this listener runs after the page's own), on many pages.
    assert.equal(await page.evaluate(() => window.printedRows), blocks);
    assert.ok(pages > blocks / 40, `${pages} pages`);
    t.diagnostic(`${blocks} blocks printed on ${pages} A4 pages`);
    await page.close();
  });
});

describe('a program of 30 MB (6,000,000 entries)', () => {
  let file, url, lib, written;
  before(() => {
    file = generated('large', 6000000, 3);
    const t0 = process.hrtime.bigint();
    const r = report('large', [file]);
    url = r.url;
    assert.equal(r.status, 0, r.stderr);
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    // The library's counts, and its last block with its entries (the dumper counts them from 0).
    const head = dumpJson('program', file, '--limit', '1');
    const blocks = head.block_count;
    const last = dumpJson('blocks', file, '--block', String(blocks - 1)).blocks[0];
    const entries = dumpJson('program', file, '--entries', `${last.first_entry}-${last.last_entry}`).entries;
    lib = { entries: head.entry_count, blocks, lastSteps: entries.map((e) => e.step), lastFirst: head.entry_count - entries.length };
    written = `${lib.entries} entries, ${lib.blocks} blocks; page of ${(statSync(join(work, 'large.html')).size / 1e6).toFixed(1)} MB written in ${ms.toFixed(0)} ms`;
  });

  test('opens, states its counts and goes to the last block', async (t) => {
    const t0 = Date.now();
    const { page, problems } = await open(url, { width: 1400, height: 900 }, 120000);
    const opened = Date.now() - t0;
    assert.equal(await page.$eval('[data-count="entries"]', (d) => d.textContent), String(lib.entries));
    assert.equal(await page.$eval('[data-count="circuit blocks"]', (d) => d.textContent), String(lib.blocks));
    await page.focus('#map');
    const t1 = Date.now();
    await page.keyboard.press('End');
    await page.waitForSelector(`.row.sel[data-b="${lib.blocks - 1}"] .cell.sel[data-e="${lib.lastFirst}"]`);
    const reached = Date.now() - t1;
    assert.deepEqual(problems, []);
    const cells = await page.$$eval(`.row[data-b="${lib.blocks - 1}"] .cell`, (cs) => cs.map((c) => Number(c.querySelector('.step').textContent)));
    assert.deepEqual(cells, lib.lastSteps);
    assert.ok(await page.$(`.row[data-b="${lib.blocks - 1}"].end .end`), 'the end of the program is marked');
    // Only what is on screen is in the document, and the row is in view.
    const inDom = await page.$$eval('.row', (r) => r.length);
    assert.ok(inDom < 100, `${inDom} rows in the document`);
    const seen = await page.$eval(`.row[data-b="${lib.blocks - 1}"]`, (r) => {
      const box = r.getBoundingClientRect(), map = document.getElementById('map').getBoundingClientRect();
      return box.top >= map.top - 1 && box.top < map.bottom;
    });
    assert.ok(seen, 'the last block is in view');
    // Scrolling: the time from a jump to the second frame after it, over 40 jumps.
    const frameMs = await page.evaluate(async () => {
      const map = document.getElementById('map');
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      let jumps = 0;
      for (let k = 1; k <= 40; k++) {
        const t = performance.now();
        map.scrollTop = (map.scrollHeight * k * 0.618) % map.scrollHeight;
        await frames();
        jumps += performance.now() - t;
      }
      return jumps / 40;
    });
    // Figures for the record, not limits: timing depends on the machine.
    t.diagnostic(`30 MB: ${written}, opened in ${opened} ms, last block reached in ${reached} ms, ${inDom} rows in the document, ${frameMs.toFixed(1)} ms a scroll jump`);
    await page.close();
  });
});

describe('a program of 300 MB', () => {
  let file, lib;
  before(() => {
    // The body of a generated program ten times over, after its header: one program of 300 MB.
    const one = makeProgram(6000000, 13);
    const body = one.subarray(68);
    const huge = Buffer.alloc(68 + body.length * 10);
    huge.set(one.subarray(0, 68), 0);
    for (let k = 0; k < 10; k++) huge.set(body, 68 + k * body.length);
    file = join(work, 'huge.program.bin');
    writeFileSync(file, huge);
    const head = dumpJson('program', file, '--limit', '1');
    lib = { entries: head.entry_count, blocks: head.block_count };
  });

  test('is too large for a page of the dumper\'s, which says so and writes none', () => {
    const r = report('huge', [file]);
    assert.equal(r.status, 1);
    assert.match(r.stderr, /no page written: 30\d+ bytes of files are more than a page can carry .*open them in the viewer/);
  });

  test('opens in the viewer, states its counts and reaches its last block', async (t) => {
    const r = spawnSync(dump, ['html', '-o', join(work, 'viewer-huge.html')], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const { page, problems } = await open(pathToFileURL(join(work, 'viewer-huge.html')).href, { width: 1400, height: 900 });
    const t0 = Date.now();
    await (await page.$('#pick')).uploadFile(file);
    await page.waitForSelector('body[data-ready="true"][data-files="1"]', { timeout: 300000 });
    const shown = Date.now() - t0;
    assert.equal(await page.$eval('[data-count="entries"]', (d) => d.textContent), String(lib.entries));
    assert.equal(await page.$eval('[data-count="circuit blocks"]', (d) => d.textContent), String(lib.blocks));
    await page.focus('#map');
    await page.keyboard.press('End');
    await page.waitForSelector(`.row.sel.end[data-b="${lib.blocks - 1}"] .cell.sel[data-e="${lib.entries - 1}"]`);
    assert.deepEqual(problems, []);
    t.diagnostic(`300 MB: ${lib.entries} entries, ${lib.blocks} blocks, shown ${shown} ms after the file was chosen`);
    await page.close();
  });
});
