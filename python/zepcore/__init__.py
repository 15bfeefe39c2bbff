"""Python access to zepcore, the painting and imaging engine, over its C ABI (ctypes).

Every export of zepcore.h is callable under its name without the ``ZEP_`` prefix
(``zepcore.CreateLayer(1, 640, 480)``), declared from the header's own types. Each such call
empties the engine's last-error text first and raises :class:`ZepError` with the text the call
left there, if any; ``library()`` gives the raw functions, which do neither. Python texts and
paths go in as bytes, texts come back as str, and NumPy arrays, bytearrays and bytes go in as
buffers (a buffer the engine writes into must be writable). The helpers in snake case exchange
pixels as NumPy arrays::

    import numpy as np, zepcore
    with zepcore.canvas(640, 480):
        zepcore.CreateLayer(1, 640, 480)
        pixels = zepcore.layer_to_array(1)          # 480 x 640 x 4, uint16
        pixels[..., 0] = 65280
        zepcore.load_array(1, pixels)

The library is found through ``ZEPCORE_LIBRARY`` (a path) if set, else by the dynamic linker
(``libzepcore.so.<major>`` where installed, ``libzepcore.so`` on LD_LIBRARY_PATH); ``load(path)``
chooses one explicitly. The engine is one canvas per process and not re-entrant: call it from
one thread at a time.
"""
import contextlib
import ctypes
import ctypes.util
import os
import pathlib

import numpy as np

from ._header import Export, read_header

__all__ = [
    "ZepError", "load", "library", "exports", "version",
    "canvas", "canvas_size", "layer_to_array", "load_array", "set_layer_options",
    "render", "mask_to_array", "load_mask", "save_undo",
]

HEADER = pathlib.Path(__file__).with_name("zepcore.h")

# The last-error exports are how the others report; they are called as they are.
_UNCHECKED = {"ZEP_SetLastError", "ZEP_GetLastError"}


class ZepError(RuntimeError):
    """An export left a text in the engine's last-error buffer."""

    def __init__(self, export: str, text: str):
        super().__init__(f"{export}: {text}")
        self.export = export
        self.text = text


_library = None
_exports = {}  # Python name -> Export
_functions = {}  # Python name -> checked callable


def _python_name(export_name: str) -> str:
    return export_name[4:] if export_name.startswith("ZEP_") else export_name


def exports() -> dict:
    """The exports the header declares, by their Python name."""
    if not _exports:
        for export in read_header(HEADER.read_text(encoding="utf-8")):
            _exports[_python_name(export.name)] = export
    return _exports


def _find_library() -> str:
    path = os.environ.get("ZEPCORE_LIBRARY")
    if path:
        return path
    return ctypes.util.find_library("zepcore") or "libzepcore.so"


def load(path=None) -> ctypes.CDLL:
    """Loads the library (once) and declares every export the header names; returns it.

    Exports the header has and the library lacks (an older library) stay undeclared and raise
    AttributeError when called."""
    global _library
    if _library is not None:
        if path is not None and os.path.realpath(path) != os.path.realpath(_library._name):
            raise RuntimeError(f"zepcore is already loaded from {_library._name}")
        return _library
    lib = ctypes.CDLL(os.fspath(path) if path is not None else _find_library())
    for export in exports().values():
        function = getattr(lib, export.name, None)
        if function is not None:
            function.restype = export.restype
            function.argtypes = export.argtypes
    _library = lib
    return lib


def library() -> ctypes.CDLL:
    """The loaded library with every export declared: raw calls, no last-error check."""
    return load()


def _argument(value, parameter):
    """A Python value as the C argument a parameter takes."""
    if parameter.ctype.endswith("char*") and isinstance(value, (str, os.PathLike)):
        return os.fsencode(value)
    if parameter.ctype.endswith("void*") and value is not None and not isinstance(value, (int, ctypes._SimpleCData)):
        if isinstance(value, (ctypes.Array, ctypes.Structure)):
            return ctypes.addressof(value)
        array = value if isinstance(value, np.ndarray) else np.frombuffer(value, dtype=np.uint8)
        if not array.flags.c_contiguous:
            raise ValueError(f"{parameter.name}: the buffer must be contiguous")
        if not parameter.const and not array.flags.writeable:
            raise ValueError(f"{parameter.name}: the engine writes into this buffer; it must be writable")
        return array.ctypes.data
    return value


def _result(value, export: Export):
    if export.result.endswith("char*") and value is not None:
        return value.decode("utf-8", "replace")
    return value


def _checked(name: str):
    export = exports()[name]

    def call(*args):
        lib = load()
        function = getattr(lib, export.name)
        if len(args) != len(export.parameters):
            raise TypeError(f"{name} takes {len(export.parameters)} arguments ({len(args)} given)")
        converted = [_argument(a, p) for a, p in zip(args, export.parameters)]
        if export.name in _UNCHECKED:
            return _result(function(*converted), export)
        lib.ZEP_SetLastError(b"")
        result = function(*converted)
        text = lib.ZEP_GetLastError()
        if text:
            raise ZepError(export.name, text.decode("utf-8", "replace"))
        return _result(result, export)

    params = ", ".join(f"{p.ctype} {p.name}" for p in export.parameters)
    call.__name__ = call.__qualname__ = name
    call.__doc__ = f"{export.result} {export.name}({params})\n\n[{export.family}] {export.doc}"
    return call


def __getattr__(name: str):
    if name in exports():
        if name not in _functions:
            _functions[name] = _checked(name)
        return _functions[name]
    raise AttributeError(f"module 'zepcore' has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(exports()))


class _Exports:
    """The checked exports by name, for the helpers below."""

    def __getattr__(self, name):
        return __getattr__(name)


_zep = _Exports()


def version() -> str:
    """The version the loaded library reports."""
    return _zep.HostVersion()


# ---- Helpers over today's exports ----------------------------------------------------------


def canvas_size() -> tuple:
    """(width, height) of the canvas: what canvas-sized buffers cover."""
    width, height = ctypes.c_int32(), ctypes.c_int32()
    _zep.HostGetCanvasSize(width, height)
    return width.value, height.value


@contextlib.contextmanager
def canvas(width: int, height: int, max_brush: int = 64):
    """A canvas for the block's duration: created on entry, freed with its layers on exit."""
    _zep.CreateImage(None, width, height, max_brush, 0)
    try:
        yield canvas_size()
    finally:
        _zep.DeleteImage()


def _canvas_shape() -> tuple:
    width, height = canvas_size()
    if width <= 0 or height <= 0:
        raise ValueError("there is no canvas")
    return width, height


def layer_to_array(layer: int) -> np.ndarray:
    """A copy of a layer as a canvas-sized H x W x 4 uint16 array (channels red, green, blue,
    alpha). Parts the layer does not cover, and a layer that does not exist, read as zero."""
    width, height = _canvas_shape()
    array = np.zeros((height, width, 4), dtype=np.uint16)
    _zep.GetRGBA64Layer(array, width * 8, layer)
    return array


def load_array(layer: int, array) -> None:
    """Writes an H x W x 4 canvas-sized array into a layer: uint16 as stored, uint8 through the
    engine's 8-to-16-bit rule (<< 8)."""
    width, height = _canvas_shape()
    array = np.asarray(array)
    if array.shape != (height, width, 4):
        raise ValueError(f"expected an array of shape {(height, width, 4)}, not {array.shape}")
    if array.dtype == np.uint8:
        _zep.LoadRGBA32Layer(np.ascontiguousarray(array), width * 4, layer, 0, 0, width, height, 0)
    elif array.dtype == np.uint16:
        _zep.SetRGBA64Layer(np.ascontiguousarray(array), width * 8, layer)
    else:
        raise TypeError(f"expected uint8 or uint16 pixels, not {array.dtype}")


def set_layer_options(layer: int, visible: bool = True, lock_alpha: bool = False, opacity: int = 100,
                      mode: str = "Normal") -> None:
    """A layer's visibility, alpha lock, opacity percentage and blend mode (by its name)."""
    _zep.SetLayerOptions(layer, int(visible), int(lock_alpha), opacity, mode)


def render(zoom_in: int = 1, zoom_out: float = 1.0, view=None) -> np.ndarray:
    """What the display shows of the whole canvas at a zoom, as a view-sized H x W x 3 uint8
    RGB array (the engine writes the channels reversed; they are turned back here). Sets the
    engine's view size, by default the canvas size, and zoom (see SetScale)."""
    width, height = _canvas_shape()
    view_width, view_height = view if view is not None else (width, height)
    _zep.SetViewSize(view_width, view_height)
    _zep.SetScale(zoom_in, zoom_out)
    display = np.zeros((view_height, view_width, 3), dtype=np.uint8)
    _zep.Render(display, view_width * 3, 0, 0, width, height)
    return display[..., ::-1].copy()


def mask_to_array() -> np.ndarray:
    """A copy of the selection mask: H x W uint16, 65535 fully selected."""
    width, height = _canvas_shape()
    array = np.zeros((height, width), dtype=np.uint16)
    _zep.GetMaskData16(array)
    return array


def load_mask(array) -> None:
    """Sets the selection mask from an H x W uint16 array."""
    width, height = _canvas_shape()
    array = np.ascontiguousarray(array)
    if array.shape != (height, width) or array.dtype != np.uint16:
        raise ValueError(f"expected a uint16 array of shape {(height, width)}")
    _zep.SetMaskData16(array)


def save_undo(mask: bool = False) -> None:
    """Records the whole current layer (and the mask) as one undo step, for edits such as
    load_array whose changed area the engine does not track."""
    _zep.InvalidateDirtyUndoCanvas()
    _zep.SaveUndoBuffer(1, int(mask))
