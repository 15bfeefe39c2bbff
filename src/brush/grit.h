#pragma once

// The grit patterns in the 20 dab buffers: 255 where no grit cell is, a value 0..253 inside
// cells. Both builders draw from the calling thread's generator, so a fixed seed repeats them.

// Random cells from the two grit tables; does nothing without them or with a cell size below 1.
void build_random_grit();

// Cuts the patterns from a texture, an effect script or else an image file. Leaves the dab
// buffers as they are when the file gives no picture, when memory runs out, or when the brush
// is too large for the texture.
void build_texture_grit(const char* path);
