"""The exports of zepcore.h and their C types, read from the header itself.

The module declares every export from this reading, so an export added to the header is
callable from Python without a change here. A C type the table below does not know is an
error, never a guess.
"""
import ctypes
import re
from typing import NamedTuple

# C types of the ABI, by their spelling in the header (without const).
SCALARS = {
    "void": None,
    "int32_t": ctypes.c_int32,
    "uint32_t": ctypes.c_uint32,
    "uint16_t": ctypes.c_uint16,
    "uint8_t": ctypes.c_uint8,
    "float": ctypes.c_float,
    "double": ctypes.c_double,
    "intptr_t": ctypes.c_ssize_t,
    "uintptr_t": ctypes.c_size_t,
}
POINTERS = {
    ("char", 1): ctypes.c_char_p,
    ("void", 1): ctypes.c_void_p,
    ("int32_t", 1): ctypes.POINTER(ctypes.c_int32),
    ("uint32_t", 1): ctypes.POINTER(ctypes.c_uint32),
    ("char", 2): ctypes.POINTER(ctypes.c_char_p),
}


class Parameter(NamedTuple):
    name: str
    ctype: str  # as written in the header, e.g. "const void*"
    const: bool
    pointer: bool


class Export(NamedTuple):
    name: str
    result: str  # the result's C type as written
    parameters: tuple
    family: str  # the header section the export is declared in
    doc: str  # the comment that describes it (shared by the prototypes under one comment)

    @property
    def restype(self):
        return ctype_of(self.result)

    @property
    def argtypes(self):
        return [ctype_of(p.ctype) for p in self.parameters]


# Callback types the header declares as typedefs (a host hook's handler), read with the exports.
CALLBACKS = {}


def ctype_of(text: str):
    """The ctypes type of a C type written in the header ("const char*", "int32_t", ...)."""
    words = text.replace("*", " * ").split()
    stars = words.count("*")
    base = " ".join(w for w in words if w not in ("*", "const"))
    if stars == 0 and base in SCALARS:
        return SCALARS[base]
    if stars == 0 and base in CALLBACKS:
        return CALLBACKS[base]
    if (base, stars) in POINTERS:
        return POINTERS[(base, stars)]
    raise ValueError(f"zepcore.h uses a C type the Python module does not know: {text!r}")


_TOKENS = re.compile(
    r"(?P<comment>/\*.*?\*/)"
    r"|ZEP_EXPORT\s+(?P<result>[^;()]+?)\s*ZEP_API\s+(?P<name>\w+)\s*\((?P<params>[^)]*)\)\s*;",
    re.S,
)
_CALLBACK = re.compile(r"typedef\s+(?P<result>[^;()]+?)\s*\(\s*ZEP_API\s*\*\s*(?P<name>\w+)\s*\)\s*\((?P<params>[^)]*)\)\s*;")
_SECTION = re.compile(r"^/\*\s*-{2,}\s*(?P<title>.+?)\s*-{2,}\s*(?P<note>.*?)\s*\*/$", re.S)


def _comment_text(comment: str) -> str:
    body = comment[2:-2]
    lines = [re.sub(r"^\s*\*?\s?", "", line).rstrip() for line in body.splitlines()]
    return " ".join(line for line in lines if line).strip()


def _parameter(text: str) -> Parameter:
    match = re.fullmatch(r"(?P<ctype>.*?[\s*])(?P<name>\w+)", text.strip(), re.S)
    if not match:
        raise ValueError(f"zepcore.h: cannot read the parameter {text!r}")
    ctype = " ".join(match["ctype"].split()).replace(" *", "*")
    ctype_of(ctype)
    return Parameter(match["name"], ctype, ctype.startswith("const"), "*" in ctype)


class Family(NamedTuple):
    title: str  # e.g. "Pixel exchange"
    note: str  # the text under the title that holds for the whole family


def read_header(text: str) -> list:
    """Every export in the header, in the header's order."""
    return _read(text)[0]


def read_families(text: str) -> list:
    """The header's families (its sections), in order."""
    return _read(text)[1]


def _read_callbacks(text: str) -> None:
    for typedef in _CALLBACK.finditer(re.sub(r"/\*.*?\*/", "", text, flags=re.S)):
        params = typedef["params"].strip()
        arguments = [] if params in ("", "void") else [ctype_of(_parameter(p).ctype) for p in params.split(",")]
        CALLBACKS[typedef["name"]] = ctypes.CFUNCTYPE(ctype_of(" ".join(typedef["result"].split())), *arguments)


def _read(text: str):
    _read_callbacks(text)
    exports, families = [], []
    family, doc, previous = "", "", None
    for token in _TOKENS.finditer(text):
        if token["comment"]:
            section = _SECTION.match(token["comment"])
            if section:
                families.append(Family(section["title"], _comment_text("/*" + section["note"] + "*/")))
                family, doc = section["title"], ""
            else:
                doc = _comment_text(token["comment"])
        else:
            # A comment covers the prototypes right below it; a blank line ends its reach.
            if previous is not None and re.search(r"\n[ \t]*\n", text[previous.end():token.start()]):
                doc = ""
            params = token["params"].strip()
            parameters = () if params in ("", "void") else tuple(_parameter(p) for p in params.split(","))
            result = " ".join(token["result"].split()).replace(" *", "*")
            ctype_of(result)
            exports.append(Export(token["name"], result, parameters, family, doc))
        previous = token
    return exports, families
