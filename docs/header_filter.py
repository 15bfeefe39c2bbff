"""Doxygen input filter for zepcore.h: turns the header's plain comments into the reference.

The header stays in the engine's own plain style; this filter reads it with the Python module's
header reader and writes what Doxygen needs: one group per family (the header's sections, with
their notes), and for each export its description, its arguments and result with their C types,
and the rule for failures. Usage: header_filter.py zepcore.h
"""
import importlib.util
import pathlib
import re
import sys

_spec = importlib.util.spec_from_file_location(
    "zepcore_header", pathlib.Path(__file__).resolve().parents[1] / "python" / "zepcore" / "_header.py")
header = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(header)

GENERAL_FAILURE = (
    "Arguments out of range (null or short buffers, layer numbers outside 0 to 271, no canvas) "
    "give the neutral result and touch nothing outside the buffers involved.")


def group_id(title: str) -> str:
    return re.sub(r"\W+", "_", title.lower()).strip("_")


def failure_rule(export) -> str:
    if export.result == "void":
        neutral = "stops"
    elif export.result.endswith("*"):
        neutral = "returns null"
    else:
        neutral = "returns 0"
    return (f"When the engine fails inside the call it leaves a text in ZEP_GetLastError() and {neutral}; "
            "nothing is rolled back.")


def document(export) -> str:
    lines = ["/**", f" * @brief {export.doc}"]
    for p in export.parameters:
        lines.append(f" * @param {p.name} <tt>{p.ctype}</tt>")
    if export.result != "void":
        lines.append(f" * @return <tt>{export.result}</tt>")
    lines += [" * @par Failure", f" * {failure_rule(export)}", " */"]
    params = ", ".join(f"{p.ctype} {p.name}" for p in export.parameters) or "void"
    lines.append(f"{export.result} {export.name}({params});")
    return "\n".join(lines)


def reference(text: str) -> str:
    preamble = header._comment_text(re.search(r"/\*.*?\*/", text, re.S).group(0))
    exports = header.read_header(text)
    families = header.read_families(text)
    out = ["/**", " * @file zepcore.h", " * @brief The engine's C ABI: every export, grouped by family.", " */",
           "/**", " * @mainpage zepcore reference", f" * {preamble}", " *",
           f" * @par Failures\n * {GENERAL_FAILURE}", " *", " * Families:"]
    out += [f" * - @ref {group_id(f.title)}" for f in families]
    out += [" */", "#include <stdint.h>"]
    for family in families:
        out += [f"/** @defgroup {group_id(family.title)} {family.title}"]
        if family.note:
            out += [f" * {family.note}"]
        out += [" * @{", " */"]
        out += [document(e) for e in exports if e.family == family.title]
        out += ["/** @} */"]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    sys.stdout.write(reference(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")))
