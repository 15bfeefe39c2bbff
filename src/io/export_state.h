#pragma once

// The GIF writer and the clipboard cache. Filled in when that work is built.
struct ExportState {
};
