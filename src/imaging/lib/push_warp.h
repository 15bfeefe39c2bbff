#pragma once
#include "imaging/lib/image.h"
#include "imaging/lib/transform.h"

// Point-to-point push, as a finger drags paint: the picture around `from` moves toward `to`,
// most at `from` and fading to nothing at a distance of twice the drag from `from`; pixels
// farther away stay. The inverse mapping of the interactive warp: a pixel x within radius r of
// `from` reads from x - ((r² - |x - from|²) / (r² - |x - from|² + |to - from|²))² (to - from).
// Equal points change nothing.
//
// Added to a transform set, so the pipeline's sampler and edge modes serve it; false for a size
// that is not positive or differs from the set's.
bool add_push_transform(TransformSet& set, int32_t width, int32_t height, TransformPoint from, TransformPoint to);

// The push alone from `source` into `destination` (equal sizes, 3 or 4 bytes per pixel, not
// sharing memory); positions past an edge repeat the edge pixel. False, writing nothing, for
// bad images or points that are not finite.
bool push_image(const ImageView& source, const ImageView& destination, TransformPoint from, TransformPoint to);
