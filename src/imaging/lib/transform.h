#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/lib/image.h"

// Geometric transforms as a pipeline: clear the set, add transforms, then process a source
// image into a destination. Each transform is an inverse mapping: it takes a position in the
// picture after the transform and gives the position to read before it. Processing maps every
// destination pixel back through the transforms, the last added first, and samples the source
// bilinearly there (integer positions read pixels exactly).
//
// Positions the source does not cover are resolved by an edge mode, read here only:
//   0 wrap around, 1 repeat the edge pixel, 2 background colour; any other value counts as 2.
// A transform may bring its own edge mode, which then resolves positions right after it.
enum TransformEdge : int32_t { kEdgeWrap = 0, kEdgeRepeat = 1, kEdgeBackground = 2 };
TransformEdge decode_transform_edge(int32_t mode);

struct TransformPoint {
    double x;
    double y;
};

struct TransformStep {
    std::function<TransformPoint(TransformPoint)> inverse;
    bool ownEdge = false;
    TransformEdge edge = kEdgeBackground;
};

// The set: the size of the picture the transforms were made for and the transforms in order.
struct TransformSet {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<TransformStep> steps;
};

void clear_transforms(TransformSet& set);

// Moves the picture by (dx, dy) pixels. `edge` is the offset's own edge mode: 0 leaves edges to
// the processing, 1 wraps, 2 repeats the edge pixel, 3 uses the background colour; other
// values count as 0. False for a size that is not positive or one that differs from the set's.
bool add_offset_transform(TransformSet& set, int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t edge);

// Displaces the picture as seen through bumpy glass: the bump plane (1 byte per pixel, laid
// repeatedly from the top-left corner) is a height field, and each pixel reads from
// (x + amount x gx, y + amount x gy), where gx, gy are the plane's central differences at that
// pixel divided by 255. A flat plane or amount 0 leaves the picture as it is. The plane is
// copied. False for an invalid plane, a size that is not positive or differs from the set's,
// or an amount that is not finite.
bool add_bump_displacement_transform(TransformSet& set, int32_t width, int32_t height, double amount,
                                     const ImageView& bumpPlane);

// Runs the set from `source` into `destination`: equally sized images of 4 bytes per pixel
// (or 3) of the set's size, not sharing memory. `background` is packed channel 0 | 1 << 8 |
// 2 << 16 | alpha << 24 (a 3-byte image ignores the alpha). An empty set copies. Returns
// false, writing nothing, otherwise.
bool process_transforms(const TransformSet& set, const ImageView& source, const ImageView& destination,
                        int32_t edgeMode, uint32_t background);
