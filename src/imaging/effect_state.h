#pragma once
#include "imaging/plugins.h"

// Plug-in names, fonts and effect scratch.
struct EffectState {
    PluginState plugins;
};
