"""The module's declarations follow include/zepcore.h: the C compiler confirms every prototype
as the module read it, ctypes types match the C types in size and sign, and the library
exports exactly the declared functions."""
import ctypes
import os
import subprocess

import pytest

import zepcore
from zepcore import _header

from conftest import REPO


def test_the_module_reads_the_header_of_this_tree():
    assert zepcore.HEADER.read_bytes() == (REPO / "include" / "zepcore.h").read_bytes()


def _c_type_probe(exports):
    """A C program that the compiler accepts only if every prototype has the types the module
    read, and that prints each scalar type's size and sign."""
    lines = ["#include <stdio.h>", '#include "zepcore.h"']
    for e in exports:
        params = ", ".join(p.ctype for p in e.parameters) or "void"
        lines.append(f"_Static_assert(__builtin_types_compatible_p(__typeof__(&{e.name}), "
                     f"{e.result} (*)({params})), \"{e.name}\");")
    lines.append("int main(void) {")
    for c in _header.SCALARS:
        if c != "void":
            lines.append(f'    printf("{c} %zu %d\\n", sizeof({c}), ({c})-1 < 0);')
    lines.append("    return 0;\n}")
    return "\n".join(lines)


def test_every_prototype_and_scalar_type_agrees_with_the_c_compiler(tmp_path):
    exports = _header.read_header(zepcore.HEADER.read_text())
    source = tmp_path / "probe.c"
    source.write_text(_c_type_probe(exports))
    subprocess.run(["cc", "-std=gnu11", "-Werror", "-I", str(REPO / "include"), "-o", str(tmp_path / "probe"),
                    str(source)], check=True)
    facts = subprocess.run([str(tmp_path / "probe")], check=True, capture_output=True, text=True).stdout
    for line in facts.splitlines():
        name, size, signed = line.split()
        ctype = _header.SCALARS[name]
        assert ctypes.sizeof(ctype) == int(size), name
        assert (ctype(-1).value < 0) == bool(int(signed)), name


def test_the_library_exports_exactly_the_declared_functions():
    library = os.path.realpath(os.environ["ZEPCORE_LIBRARY"])
    symbols = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True,
                             text=True).stdout
    exported = {s.split()[2] for s in symbols.splitlines() if s.split()[1] == "T"}
    exported = {s for s in exported if s.startswith("ZEP_") or s == "BankAdrs"}
    declared = {e.name for e in zepcore.exports().values()}
    assert declared == exported


def test_every_export_is_declared_on_the_loaded_library():
    lib = zepcore.library()
    for name, export in zepcore.exports().items():
        function = getattr(lib, export.name)
        assert function.restype == export.restype, name
        assert function.argtypes == export.argtypes, name
        assert getattr(zepcore, name).__doc__.startswith(f"{export.result} {export.name}(")


HEADER_CASES = [
    # A multi-line prototype under a shared comment, in a section with a note.
    ("/* ---- Tools ---------\n * A note. */\n/* Two at once. */\n"
     "ZEP_EXPORT void ZEP_API ZEP_A(const char* name,\n    int32_t* out);\n"
     "ZEP_EXPORT uint8_t ZEP_API ZEP_B(void);\n",
     [("ZEP_A", "void", [("name", "const char*"), ("out", "int32_t*")], "Tools", "Two at once."),
      ("ZEP_B", "uint8_t", [], "Tools", "Two at once.")]),
    # A blank line ends a comment's reach.
    ("/* First. */\nZEP_EXPORT const char* ZEP_API ZEP_C(const char** names);\n\n"
     "ZEP_EXPORT double ZEP_API ZEP_D(float x, uintptr_t p);\n",
     [("ZEP_C", "const char*", [("names", "const char**")], "", "First."),
      ("ZEP_D", "double", [("x", "float"), ("p", "uintptr_t")], "", "")]),
]


@pytest.mark.parametrize("text, expected", HEADER_CASES)
def test_reading_prototypes_comments_and_families(text, expected):
    got = [(e.name, e.result, [(p.name, p.ctype) for p in e.parameters], e.family, e.doc)
           for e in _header.read_header(text)]
    assert got == expected


@pytest.mark.parametrize("ctype", ["int64_t", "uint16_t*", "struct Foo*", "char"])
def test_a_c_type_the_module_does_not_know_is_refused(ctype):
    with pytest.raises(ValueError, match="does not know"):
        _header.read_header(f"ZEP_EXPORT void ZEP_API ZEP_E({ctype} value);")
