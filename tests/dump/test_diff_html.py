# quorvane-dump diff --html through the real binary: on the generated pairs
# the page's block and record operations are the ones --json reports; the
# page is self-contained; it is written like html's page (never over an
# input, nothing left behind on trouble, '-o -' standard output); comment,
# parameter and folder pairs; and a large pair whose page follows the
# changes, not the files.
import json
import os
from html.parser import HTMLParser

import pytest

from files import comment, parameter
from test_diff import BASE, PAIRS, block, prog


class Page(HTMLParser):
    """The parts of a diff page the tests read: the sections, the block
    operations of program sections (tbody data-op), their record rows, the
    slot rows of comment and parameter sections, and everything fetched."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.sections, self.fetches, self.scripts = [], [], 0
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script":
            self.scripts += 1
        if tag in ("link", "img", "iframe") or "src" in a or (a.get("href") or "#").split("#")[0]:
            self.fetches.append((tag, a))
        if tag == "section":
            self.sections.append(dict(kind=a.get("data-kind"), cls=a.get("class"), ops=[], slots=[]))
        elif tag == "tbody" and "data-op" in a:
            num = lambda k: int(a[k]) if k in a else None  # noqa: E731
            self.sections[-1]["ops"].append(dict(op=a["data-op"], old=num("data-old"), new=num("data-new"),
                                                 count=num("data-count"), records=[]))
        elif tag == "tr" and a.get("class", "").startswith("rec "):
            num = lambda k: int(a[k]) if k in a else None  # noqa: E731
            self.sections[-1]["ops"][-1]["records"].append((a["data-op"], num("data-old"), num("data-new")))
        elif tag == "tr" and "data-slot" in a:
            self.sections[-1]["slots"].append((a["data-op"], int(a["data-slot"])))


def page_of(dump, tmp_path, old, new, *more, names=("OLD.PRG", "NEW.PRG")):
    a, b = tmp_path / names[0], tmp_path / names[1]
    a.write_bytes(old)
    b.write_bytes(new)
    status, out, err = dump.run("diff", "--html", *more, names[0], names[1], "-o", "-", cwd=tmp_path)
    return status, out.decode(), err


def json_ops(dump, tmp_path, names=("OLD.PRG", "NEW.PRG")):
    _, out, _ = dump.run("diff", "--json", *names, cwd=tmp_path)
    return [d for d in map(json.loads, out.decode().splitlines()) if d.get("op") in ("same", "moved", "changed", "added",
                                                                                 "removed")]


def expanded(records):
    """A changed block's record operations from the JSON, one row per record
    that is not the same (the page collapses same records to context)."""
    rows = []
    for r in records:
        for i in range(r["count"]):
            if r["op"] != "same":
                rows.append((r["op"], r["old"] + i if "old" in r else None, r["new"] + i if "new" in r else None))
    return rows


@pytest.mark.parametrize("name,old,new,header,expected", PAIRS, ids=[p[0] for p in PAIRS])
def test_the_page_shows_the_operations_of_the_json(dump, tmp_path, name, old, new, header, expected):
    status, text, err = page_of(dump, tmp_path, prog(old), prog(new, header))
    assert status == 1, err
    page = Page(text)
    assert page.scripts == 0 and page.fetches == []
    [section] = page.sections
    assert section["kind"] == "program"
    docs = json_ops(dump, tmp_path)
    assert [(o["op"], o["old"], o["new"], o["count"]) for o in section["ops"]] == \
        [(d["op"], d.get("old"), d.get("new"), d.get("count") if d["op"] == "same" else None) for d in docs]
    for shown, doc in zip(section["ops"], docs):
        records = [r for r in shown["records"] if r[0] != "same"]
        if doc["op"] == "changed":
            assert records == expanded(doc["records"])
        elif doc["op"] in ("added", "removed"):  # every record of the block, on its side
            side = "new" if doc["op"] == "added" else "old"
            count = len([r for r in records if r[0] == doc["op"]])
            assert count == len(records) > 0 and all(r[(1 if side == "old" else 2)] is not None for r in records)
        else:  # same and moved blocks show no record
            assert records == []
    if header is not None:
        assert f"Header: {len(header)} of 68 bytes changed" in text


def test_a_changed_record_is_marked_by_sign_and_its_bytes(dump, tmp_path):
    new = list(BASE)
    new[10] = bytes([5, 0, 1, 10, 0]) + bytes([5, 0x06, 1, 0, 0]) + bytes([5, 0x09, 1, 0, 0]) + bytes([5, 0x42, 1, 0, 0])
    status, text, _ = page_of(dump, tmp_path, prog(BASE), prog(new), "-U", "1")
    assert status == 1
    # The changed record on both sides with its sign, step, use and bytes, the differing byte marked.
    old_row = '<td class="sg changed">~</td><td class="st changed">42</td><td class="us changed">indexed</td>' \
              '<td class="by changed">05 <mark>07</mark> 01 00 00</td>'
    new_row = '<td class="sg changed n1">~</td><td class="st changed">42</td><td class="us changed">indexed</td>' \
              '<td class="by changed">05 <mark>09</mark> 01 00 00</td>'
    assert old_row + new_row in text
    # -U 1: one block of context either side, the rest counted.
    assert "… 9 blocks the same (old 0-8, new 0-8)" in text
    assert "… 28 blocks the same (old 12-39, new 12-39)" in text  # the last run: no context after it


def test_the_page_is_written_like_the_html_page(dump, tmp_path):
    (tmp_path / "OLD.PRG").write_bytes(prog(BASE))
    (tmp_path / "NEW.PRG").write_bytes(prog(BASE[1:]))
    (tmp_path / "BROKEN.PRG").write_bytes(prog(BASE) + bytes([0, 0]))
    before = (tmp_path / "NEW.PRG").read_bytes()
    os.link(tmp_path / "NEW.PRG", tmp_path / "LINKED.HTML")
    cases = [
        # arguments, status, words on stderr
        (["OLD.PRG", "NEW.PRG", "-o", "NEW.PRG"], 2, "is the same file as the input 'NEW.PRG'"),
        (["OLD.PRG", "NEW.PRG", "-o", "LINKED.HTML"], 2, "is the same file as the input 'NEW.PRG'"),
        (["OLD.PRG", "BROKEN.PRG", "-o", "PAGE.HTML"], 2, "no page written"),
        (["OLD.PRG", "NEW.PRG"], 2, "give the page to write with -o"),
        (["OLD.PRG", "NEW.PRG", "--json", "-o", "PAGE.HTML"], 2, "--html and --json: choose one"),
        (["OLD.PRG", "NEW.PRG", "--stat", "-o", "PAGE.HTML"], 2, "--html and --stat: choose one"),
    ]
    for args, expected, words in cases:
        status, out, err = dump.run("diff", "--html", *args, cwd=tmp_path)
        assert (status, words in err) == (expected, True), (args, err)
    assert dump.run("diff", "OLD.PRG", "NEW.PRG", "-o", "PAGE.HTML", cwd=tmp_path)[0] == 2  # -o without --html
    assert dump.run("diff", "--html", "OLD.PRG", "BROKEN.PRG", "-o", "-", cwd=tmp_path)[:2] == (2, b"")
    assert (tmp_path / "NEW.PRG").read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["BROKEN.PRG", "LINKED.HTML", "NEW.PRG", "OLD.PRG"]
    # Written: the file, the same bytes as on standard output; identical files a page that says so (exit 0).
    assert dump.run("diff", "--html", "OLD.PRG", "NEW.PRG", "-o", "PAGE.HTML", cwd=tmp_path)[0] == 1
    status, out, _ = dump.run("diff", "--html", "OLD.PRG", "NEW.PRG", "-o", "-", cwd=tmp_path)
    assert (status, out) == (1, (tmp_path / "PAGE.HTML").read_bytes())
    status, out, _ = dump.run("diff", "--html", "OLD.PRG", "OLD.PRG", "-o", "-", cwd=tmp_path)
    assert status == 0 and b"The same: the two files have the same bytes." in out


def test_comment_parameter_and_folder_pairs(dump, tmp_path):
    for side, blocks, text, value in (("v1", BASE, b"STOP", 5), ("v2", BASE[:5] + [block(900)] + BASE[5:], b"<&>", 7)):
        d = tmp_path / side
        d.mkdir()
        (d / "MAIN.PRG").write_bytes(prog(blocks))
        (d / "MAIN.CMT").write_bytes(comment([(b"X0", 1), (b"X1", 8)], 8, [text] + [b"SPARE"] * 8))
        (d / "MAIN.PAR").write_bytes(parameter([(0x90, 0, value)]))
        (d / "README.TXT").write_bytes(b"not a project file")
    (tmp_path / "v2" / "OTHER.PAR").write_bytes(parameter([(0x90, 0, 1)]))
    status, out, err = dump.run("diff", "--html", "v1", "v2", "-o", "-", cwd=tmp_path)
    assert status == 1, err
    text = out.decode()
    page = Page(text)
    assert page.scripts == 0 and page.fetches == []
    # One section per pair, the program first; the file with no partner named.
    assert [(s["kind"], s["cls"]) for s in page.sections] == [
        ("program", "pair program"), ("comment", "pair comment"), ("parameter", "pair parameter"),
        ("parameter", "only added")]
    program, comments, parameters, _ = page.sections
    assert [o["op"] for o in program["ops"]] == ["same", "added", "same"]
    assert comments["slots"] == [("changed", 0)]
    assert '<td class="changed">&quot;STOP&quot;</td><td class="changed">&quot;&lt;&amp;&gt;&quot;</td>' in text
    # Every address slot, the changed one marked.
    assert [s for s in parameters["slots"] if s[0] == "changed"] == [("changed", 6)]
    assert len(parameters["slots"]) == 25
    assert '<td class="changed">5</td><td class="changed">7</td>' in text
    assert "OTHER.PAR</code>" in text


def test_a_large_pair_makes_a_page_the_size_of_its_changes(dump, tmp_path):
    sizes = []
    for blocks in (2000, 200000):  # about 40 KB and 4 MB
        old = [block(i % 60000, inner=i % 4) for i in range(blocks)]
        new = list(old)
        for at in (10, blocks // 3, blocks // 2, blocks - 20, blocks - 2):  # one record inserted in five blocks
            new[at] = block(at % 60000, inner=at % 4 + 1)
        status, text, err = page_of(dump, tmp_path, prog(old), prog(new))
        assert status == 1, err
        page = Page(text)
        assert [o["op"] for o in page.sections[0]["ops"]].count("changed") == 5
        sizes.append(len(text.encode()))
    assert sizes[1] < 40000 and sizes[1] < 1.05 * sizes[0], sizes  # longer block numbers and steps only
