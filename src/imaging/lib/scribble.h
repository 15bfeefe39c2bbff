#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Redraws a 3-byte picture as pen scribbles: short strokes laid along the picture's contours
// (across its local gradient), denser and darker where the picture is dark.
// - style 0: strokes on white paper; style 1: strokes over the picture itself; any other value
//   counts as 0;
// - `coloured` on: strokes take the picture's colour where they start; off: grey of that
//   pixel's darkness;
// - density 1..100 (held to that range): stroke spacing from about 12 pixels down to 2.
// The strokes are placed by a fixed pattern, so the same picture always gives the same
// scribble. Source and destination are 3-byte images of the same size that do not share
// memory. Returns false, writing nothing, otherwise.
bool scribble(const ImageView& source, const ImageView& destination, int32_t style, bool coloured, int32_t density);
