import os
import pathlib
import sys

import pytest

PYTHON_DIR = pathlib.Path(__file__).resolve().parents[1]
REPO = PYTHON_DIR.parent

# The tests use the package from this tree and, unless told otherwise, the library of the
# default build directory.
sys.path.insert(0, str(PYTHON_DIR))
os.environ.setdefault("ZEPCORE_LIBRARY", str(REPO / "build" / "libzepcore.so"))

import zepcore  # noqa: E402


@pytest.fixture
def canvas():
    """A 5 x 3 canvas with layer 1 current."""
    with zepcore.canvas(5, 3, max_brush=8) as size:
        zepcore.CreateLayer(1, 5, 3)
        zepcore.SetLayer(1)
        yield size
