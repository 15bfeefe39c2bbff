#pragma once
#include <cstdio>

// The paint-script file being recorded: at most one is open at a time. A filter run closes a
// file its script left open.
struct ScriptRecorderState {
    std::FILE* file = nullptr;
};
