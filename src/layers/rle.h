#pragma once
#include <cstdint>

#include "core/pixel_types.h"

// Run-length lines the host stores and hands back: runs of at most 255 values whose high
// bytes are equal, back to back with no header. An RGBA run is 5 bytes (length, four high
// bytes), a grey run 2 (length, high byte); the worst case is 5 or 2 bytes per value.
//
// Encoding a count of 1 writes one run from the first value; a count of 0 or below writes
// nothing (there is no first value to read). Values may sit at any address. Decoding writes at most `count` values, widening each byte << 8; a run longer than
// what is left is cut and a run of length 0 writes nothing. Since the stream's length is not
// given, the decoder reads at most `count` runs (5 × count or 2 × count bytes, the size of the
// longest line of that count); values no run reached keep what they held.

int32_t rle_encode_rgba(const void* src, uint8_t* dst, int32_t count);
void rle_decode_rgba(const uint8_t* src, void* dst, int32_t count);
int32_t rle_encode_grey(const void* src, uint8_t* dst, int32_t count);
void rle_decode_grey(const uint8_t* src, void* dst, int32_t count);

// One row of a layer (its canvas-covered width) encoded or decoded; the byte count, or 0 for
// a missing layer or destination or a row outside the layer.
int32_t get_layer_line_rle(uint8_t* dst, int32_t layer, int32_t row);
void put_layer_line_rle(const uint8_t* src, int32_t layer, int32_t row);
