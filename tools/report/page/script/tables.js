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

