#pragma once

// The picture brush. Filled in when that work is built.
struct ImageBrushState {
};
