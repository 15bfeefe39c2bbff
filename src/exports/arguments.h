#pragma once
// How the exports read their C arguments: untyped host buffers as bytes or pixels, flags by
// their low byte, layer numbers as the slots they name.
#include <cstdint>

#include "core/pixel_types.h"
#include "layers/layer_table.h"
#include "layers/pixel_exchange.h"

inline const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }
inline uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }
inline Rgba32Pixel* rgba32(void* p) { return static_cast<Rgba32Pixel*>(p); }

// Colour arguments use their low byte.
inline Rgba32Pixel colour_of(int32_t c0, int32_t c1, int32_t c2, int32_t alpha = 0)
{
    return {{static_cast<uint8_t>(c0), static_cast<uint8_t>(c1), static_cast<uint8_t>(c2), static_cast<uint8_t>(alpha)}};
}

inline bool flag(int32_t value) { return static_cast<uint8_t>(value) != 0; }

// Runs `body` on the layer's slot when the layer exists.
template <typename Body>
void with_layer(int32_t layer, Body&& body)
{
    if (LayerSlot* slot = existing_layer(layer))
        body(*slot);
}

// Runs `body` on the current layer when there is one with pixels.
template <typename Body>
void with_current_layer(Body&& body)
{
    if (LayerSlot* slot = current_layer())
        body(*slot);
}
