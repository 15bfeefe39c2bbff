#pragma once
#include <span>

#include "imaging/effects/effect_call.h"

using Recipe = void (*)(const EffectCall&);

struct NamedEffect {
    const char* name;
    Recipe run; // null while the name has no recipe
};

// All known effect names in comparison order.
std::span<const NamedEffect> effect_table();

// The entry of exactly this name (case counts), or null for an unknown or null name.
const NamedEffect* find_effect(const char* name);

// The dispatcher with the entry already looked up: what image_process does after finding
// args.name (null for a name it does not know).
int32_t run_effect(const EffectArgs& args, const NamedEffect* effect);
