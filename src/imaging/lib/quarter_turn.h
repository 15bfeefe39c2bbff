#pragma once
#include "imaging/lib/image.h"

// A quarter turn: the destination is source.height wide and source.width high. Counter-clockwise
// moves the source's top-right corner to the top left; clockwise its bottom-left corner. Pixels
// move byte for byte, any pixel size. False, writing nothing, for invalid images, differing
// pixel forms, a destination of another size, or images that share memory.
bool quarter_turn(const ImageView& source, const ImageView& destination, bool clockwise);
