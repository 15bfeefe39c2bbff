#pragma once
#include <cstdint>

// The engine shares the imaging library's row helper.
#include "imaging/lib/parallel_rows.h"

// Whole-canvas pixel loops go parallel above 1000 pixels.
constexpr int64_t kCanvasParallelArea = 1000;
