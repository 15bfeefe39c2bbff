"""The module over a real engine: arrays in and out of layers and the mask, the display, undo,
and last-error texts raised as exceptions."""
import ctypes

import numpy as np
import pytest

import zepcore


def test_canvas_size_follows_the_canvas():
    with zepcore.canvas(7, 2) as size:
        assert size == zepcore.canvas_size() == (7, 2)
        zepcore.NewSize(None, 3, 4, 8, 0)
        assert zepcore.canvas_size() == (3, 4)


def test_layer_arrays_round_trip_at_16_and_8_bits(canvas):
    rng = np.random.default_rng(7)
    pixels = rng.integers(0, 65536, size=(3, 5, 4), dtype=np.uint16)
    zepcore.CreateLayer(2, 5, 3)
    zepcore.load_array(2, pixels)
    assert np.array_equal(zepcore.layer_to_array(2), pixels)

    bytes_ = rng.integers(0, 256, size=(3, 5, 4), dtype=np.uint8)
    zepcore.load_array(2, bytes_)
    assert np.array_equal(zepcore.layer_to_array(2), bytes_.astype(np.uint16) << 8)
    # Layer 1 starts opaque white; a missing layer reads as zero.
    assert (zepcore.layer_to_array(1) == 65535).all()
    assert not zepcore.layer_to_array(9).any()


@pytest.mark.parametrize("array, error", [
    (np.zeros((5, 3, 4), np.uint16), ValueError),  # width and height swapped
    (np.zeros((3, 5, 3), np.uint16), ValueError),
    (np.zeros((3, 5, 4), np.float32), TypeError),
])
def test_load_array_refuses_what_does_not_fit_the_canvas(canvas, array, error):
    with pytest.raises(error):
        zepcore.load_array(1, array)


def test_without_a_canvas_arrays_are_refused():
    zepcore.DeleteImage()
    zepcore.NewSize(None, 0, 0, 8, 0)
    with pytest.raises(ValueError, match="no canvas"):
        zepcore.layer_to_array(1)
    zepcore.DeleteImage()


def test_render_shows_the_visible_layers(canvas):
    zepcore.CreateLayer(2, 5, 3)
    zepcore.set_layer_options(2, opacity=100, mode="Normal")
    layer = np.zeros((3, 5, 4), np.uint16)
    layer[:, :2] = (65535, 0, 0, 65535)
    layer[:, 3:] = (0, 0, 65535, 65535)
    zepcore.load_array(2, layer)
    display = zepcore.render()
    assert display.shape == (3, 5, 3)
    # The opaque parts of the top layer in red-green-blue order, white between them.
    assert display[1].tolist() == [[255, 0, 0]] * 2 + [[255, 255, 255]] + [[0, 0, 255]] * 2
    zepcore.set_layer_options(2, visible=False)
    assert (zepcore.render() == 255).all()


def test_save_undo_records_an_array_edit(canvas):
    before = zepcore.layer_to_array(1)
    zepcore.SetUndoLevels(10)
    zepcore.load_array(1, np.zeros((3, 5, 4), np.uint16))
    zepcore.save_undo()
    assert zepcore.CanUndo() == 1
    zepcore.Undo()
    assert np.array_equal(zepcore.layer_to_array(1), before)
    zepcore.Redo()
    assert not zepcore.layer_to_array(1).any()


def test_mask_round_trip_and_mask_made_from_alpha(canvas):
    mask = np.arange(15, dtype=np.uint16).reshape(3, 5) * 4000
    zepcore.load_mask(mask)
    assert np.array_equal(zepcore.mask_to_array(), mask)
    zepcore.CreateMaskFromAlpha()
    assert (zepcore.mask_to_array() == zepcore.layer_to_array(1)[..., 3]).all()


def test_exports_take_python_texts_and_give_python_texts(canvas):
    assert zepcore.version() == zepcore.HostVersion()
    zepcore.SetLastError("left by the host")
    assert zepcore.GetLastError() == "left by the host"
    name, title = ctypes.c_char_p(), ctypes.c_char_p()
    zepcore.HostGetHiddenWindow(ctypes.byref(name), ctypes.byref(title))
    assert name.value and title.value


def test_a_last_error_text_is_raised_with_the_export_that_left_it(canvas):
    # The host-memory copy writes the text into the engine's own buffer during the call,
    # as a failing export would.
    target = ctypes.CFUNCTYPE(ctypes.c_void_p)(("ZEP_GetLastError", zepcore.library()))()
    with pytest.raises(zepcore.ZepError) as raised:
        zepcore.Memcpy(target, b"Render Excpt\0", 13)
    assert raised.value.text == "Render Excpt"
    assert raised.value.export == "ZEP_Memcpy"
    # The next call starts from an empty text.
    assert zepcore.GetLayerCount() == 1


def test_buffers_the_engine_writes_must_be_writable(canvas):
    with pytest.raises(ValueError, match="writable"):
        zepcore.GetRGBA64Layer(bytes(5 * 3 * 8), 40, 1)
    with pytest.raises(ValueError, match="contiguous"):
        zepcore.GetRGBA64Layer(np.zeros((3, 10, 4), np.uint16)[:, ::2], 40, 1)
    with pytest.raises(TypeError, match="takes 3 arguments"):
        zepcore.GetRGBA64Layer(None, 40)


def test_an_unknown_name_is_an_attribute_error():
    with pytest.raises(AttributeError):
        zepcore.NoSuchExport
