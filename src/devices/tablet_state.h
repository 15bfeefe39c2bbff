#pragma once

// Pen tablet settings. Filled in when that work is built.
struct TabletSettings {
};
