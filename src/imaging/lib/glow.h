#pragma once
#include <cstdint>

#include "imaging/lib/image.h"

// Glows and soft light. Each returns false, writing nothing, for invalid images, another
// pixel form, differing sizes or NaN values.

// Glows along the edge of a 4-byte RGBA picture's shape (its alpha), in place. The glow is the
// shape's alpha (outer) or its complement (inner) softened by a Gaussian of size / 2 pixels and
// doubled, so it is full at the edge and fades over about `size` pixels (held to
// 0..kMaxGlowSize; 0 draws none), times `strength` (held to 0..1), in `colour` (packed channel
// 0 | 1 << 8 | 2 << 16).
// - outer: the glow lies behind the picture, outside the shape (the picture is composited over
//   it, so opaque pixels stay as they were);
// - inner: the glow is painted over the colour inside the shape, alpha kept.
constexpr int32_t kMaxGlowSize = 1024;
bool outer_glow(const ImageView& image, int32_t size, double strength, uint32_t colour);
bool inner_glow(const ImageView& image, int32_t size, double strength, uint32_t colour);

// Gauzy soft focus of a 3- or 4-byte picture: a copy blurred by a Gaussian of `softness` x 20
// pixels (softness held to 0.01..1) and lightened by `lightness` (0..1: that share of the way to
// white) is laid over the picture by `mode` (kGauzyScreen: screen, a glow that only brightens;
// kGauzyLighten: the lighter of the two; any other: the blurred copy itself) and mixed in by
// `amount` (0..1; 0 keeps the picture). Alpha stays. Source and destination may be the same.
constexpr int32_t kGauzyScreen = 0;
constexpr int32_t kGauzyLighten = 1;
bool gauzy(const ImageView& source, const ImageView& destination, double softness, double amount, double lightness,
           int32_t mode);
