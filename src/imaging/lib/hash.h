#pragma once
#include <cstdint>

// A 64-bit mixing function (the finaliser of SplitMix64): counter-based randomness for effects
// whose pattern must not depend on the order or thread in which pixels are visited.
inline uint64_t mix_bits(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
