
  // ---- The tables: files, counts, comments, address slots ----
  const decode = project.decode;
  const commentFile = project.comment ? project.comment.file : null;
  const commentFacts = commentFile ? commentFile.comments() : null;
  // One row per slot with text: [label, slot within its entry, text, entry].
  const commentRowList = [];
  if (commentFacts) {
    for (const e of commentFile.commentEntries()) {
      const label = decode(e.label);
      for (let j = 0; j < e.slotsHeld; j++) {
        const text = decode(commentFile.commentSlot(e.firstSlot + j));
        if (text) commentRowList.push([label, j, text, e.index]);
      }
    }
  }
  const commentRows = () => commentRowList;
  const commentRow = (k) => document.querySelector(`#comment-table tr[data-c="${k}"]`);

  function fileRow(f) {
    const pairAt = project.pair ? project.pair.indexOf(f) : -1;
    const shown = pairAt >= 0 || f === project.program || f === project.comment || f === project.parameter;
    let read;
    if (f.kind && f.refusal.status === 0) {
      const fit = f.verdicts.find((v) => v.kind === f.kind);
      read = `read: ${f.file.result().length} bytes${fit ? ` (${fit.fit})` : ''}${shown ? '' : '; not shown: one file of each kind is'}` +
        (pairAt >= 0 ? `; the ${pairAt === 0 ? 'old' : 'new'} revision` : '');
    } else if (f.kind) {
      read = `<span class="refused">refused as a ${f.kind} file: ${esc(f.refusal.words)}; the reader returns no buffer and ${
        f.refusal.storesZeroLength ? 'stores 0 as the length' : 'leaves the length untouched'}</span>`;
    } else {
      read = '<span class="refused">no reader reads it: ' +
        f.verdicts.map((v) => `as a ${v.kind} file, ${esc(v.refusal.words)}`).join('; ') + '</span>';
    }
    return `<tr data-kind="${f.kind || 'none'}"><td>${f.kind || 'none'}</td><td class="mono">${esc(f.name)}</td>` +
      `<td class="num">${f.size}</td><td>${read}</td></tr>`;
  }

  function fillSummary() {
    const name = shownProgram ? headerText(shownProgram.bytes) : '';
    const baseName = (f) => f.name.replace(/^.*[\\/]/, '');
    const title = name || (shownProgram ? baseName(shownProgram) : project.files.length ? baseName(project.files[0]) : 'Ladder project viewer');
    document.title = project.files.length ? `${title}: ladder project` : 'Ladder project viewer';
    $('title').textContent = project.files.length ? title : 'Ladder project viewer';
    $('files').tBodies[0].innerHTML = project.files.map(fileRow).join('');
    $('summary').hidden = project.files.length === 0;
    const counts = [['files', project.files.length]];
    for (const kind of ['program', 'comment', 'parameter']) counts.push([`${kind} files`, project.files.filter((f) => f.kind === kind).length]);
    counts.push(['refused files', project.files.filter((f) => f.refusal.status !== 0).length]);
    if (shownProgram) {
      if (name) counts.push(['program name', esc(name)]);
      const skipped = between.filter((r) => r.kind === 0).length;
      const kind52 = blockLast.filter((i) => flags[i] & BLK_CODE52).length;
      const kind60 = blockLast.filter((i) => flags[i] & BLK_CODE60).length;
      if (facts) counts.push(['TableSize', `${facts.tableSize} (${hex(facts.tableSize, 4)})`], ['ProgramSize', facts.programSize],
        ['EntryTotal', facts.entryTotal]);
      counts.push(['entries', N], ['circuit blocks', B], ['kind-52 blocks', kind52], ['kind-60 blocks', kind60],
        ['records skipped', skipped], ['records unindexed', between.filter((r) => r.kind === 1).length]);
      if (facts) counts.push(['buffer length', facts.tableSize + facts.bodyLength]);
      if (refused) counts.push(['records walked', recordsEnd ? recordsEnd.records : 0]);
    }
    if (commentFacts) {
      const c = commentFacts;
      counts.push(['comment entries', c.entryCount], ['slot total', c.slotTotal], ['slot width', c.slotWidth],
        ['slots copied', c.copiedSlots], ['slots with text', commentRowList.length]);
    }
    $('counts').innerHTML = counts.map(([k, v]) => `<div><dt>${k}</dt><dd data-count="${k}">${v}</dd></div>`).join('');
  }

  function fillLegend() {
    $('legend').innerHTML = CLASS_NAMES.map((name, k) => `<li style="--sw: var(--${CLASS_LETTERS[k]})">${name}</li>`).join('') +
      '<li style="--sw: var(--gap)">between entries (skipped, unindexed)</li>';
  }

  function fillComments() {
    const body = $('comment-table').tBodies[0];
    const about = $('comments-about');
    $('comment-table').hidden = !commentFacts;
    if (!commentFacts) {
      body.innerHTML = '';
      about.textContent = project.files.some((f) => f.kind === 'comment') ? 'The comment file was refused.' : 'No comment file given.';
      return;
    }
    about.textContent = `Decoded as ${project.encoding}; bytes that do not decode are shown as \\xNN. ` +
      'Slots without text are left out; slots count from 0 within their entry.';
    body.innerHTML = commentRowList.map((r, k) => `<tr data-c="${k}" data-entry="${r[3]}"><td class="mono">${esc(r[0])}</td>` +
      `<td class="num">${r[1]}</td><td class="text">${esc(r[2])}</td></tr>`).join('');
  }

  function fillAddresses() {
    const table = $('address-table');
    const slots = project.parameter ? project.parameter.file.addressSlots() : null;
    table.hidden = !slots;
    $('addresses-about').textContent = slots ? 'Each slot of the address table by its name; "written by" is the file offset of the entry or record that wrote it last.'
      : project.files.some((f) => f.kind === 'parameter') ? 'The parameter file was refused.' : 'No parameter file given.';
    table.tBodies[0].innerHTML = slots ? slots.map((s) =>
      `<tr><td class="num">${s.slot}</td><td class="mono">${esc(s.name)}</td><td class="mono">${hex(s.value, 4)}</td>` +
      `<td class="num">${s.value}</td><td>${s.writtenAt ? `${s.group} at offset ${s.writtenAt}` : `${s.group}, initial value`}</td></tr>`).join('') : '';
  }
