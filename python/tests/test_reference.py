"""The reference's header filter (docs/header_filter.py): every export of the header lands in
its family's group with its description, declared exactly as the header declares it."""
import re
import subprocess
import sys

import zepcore
from zepcore import _header

from conftest import REPO

FILTER = REPO / "docs" / "header_filter.py"


def test_every_export_has_a_family_and_a_description():
    undescribed = [e.name for e in zepcore.exports().values() if not e.family or not e.doc]
    assert undescribed == []


def test_the_reference_groups_every_export_under_its_family(tmp_path):
    text = zepcore.HEADER.read_text()
    reference = subprocess.run([sys.executable, str(FILTER), str(zepcore.HEADER)], check=True,
                               capture_output=True, text=True).stdout
    families = _header.read_families(text)
    groups = re.findall(r"@defgroup (\w+) (.+)", reference)
    assert [title for _, title in groups] == [f.title for f in families]

    # Each group holds its family's exports, in the header's order, each with its description.
    blocks = reference.split("@defgroup ")[1:]
    for (group, title), block in zip(groups, blocks):
        names = re.findall(r"^\w[\w *]*?\b(\w+)\(", block, re.M)
        assert names == [e.name for e in _header.read_header(text) if e.family == title], group
        assert block.count("@brief ") == len(names) and "@brief \n" not in block

    # The reference's declarations are the header's own: the C compiler accepts both together.
    probe = tmp_path / "reference.c"
    probe.write_text('#include "zepcore.h"\n' + reference)
    subprocess.run(["cc", "-std=c11", "-fsyntax-only", "-Werror", "-I", str(REPO / "include"), str(probe)], check=True)
