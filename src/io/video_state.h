#pragma once

// The video file being written. Filled in when that work is built.
struct VideoWriterState {
};
