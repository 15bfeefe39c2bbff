/*
 * Turns a drag into an inverse point mapping and appends it to a transform set; push_image runs
 * one such step alone through process_transforms, with edge repeat.
 */
#include "imaging/lib/push_warp.h"

#include <cmath>

bool add_push_transform(TransformSet& set, int32_t width, int32_t height, TransformPoint from, TransformPoint to)
{
    if (width <= 0 || height <= 0 || (!set.steps.empty() && (width != set.width || height != set.height)))
        return false;
    set.width = width;
    set.height = height;
    // The radius is twice the drag, so r2 is four times the squared drag length.
    const double dx = to.x - from.x, dy = to.y - from.y, drag2 = dx * dx + dy * dy, r2 = 4 * drag2;
    TransformStep step;
    step.inverse = [=](TransformPoint p) {
        const double ox = p.x - from.x, oy = p.y - from.y, left = r2 - (ox * ox + oy * oy);
        if (!(left > 0))
            return p;
        // Example, drag (10, 0): r2 is 400; at `from`, left is 400 and f is 0.8, so the pixel
        // reads 6.4 pixels back along the drag; at distance 20, left is 0 and the point maps to
        // itself.
        const double f = left / (left + drag2);
        return TransformPoint{p.x - f * f * dx, p.y - f * f * dy};
    };
    set.steps.push_back(std::move(step));
    return true;
}

bool push_image(const ImageView& source, const ImageView& destination, TransformPoint from, TransformPoint to)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return false;
    TransformSet set;
    return add_push_transform(set, source.width, source.height, from, to) &&
           process_transforms(set, source, destination, kEdgeRepeat, 0);
}
