#pragma once

// Plug-in names, fonts and effect scratch. Filled in when that work is built.
struct EffectState {
};
