#pragma once

// The paint-script file being recorded. Filled in when that work is built.
struct ScriptRecorderState {
};
