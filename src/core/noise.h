#pragma once
#include <cstdint>

// A seeded table of random bytes: entry i is (random value mod modulus) kept in a byte.
struct NoiseTable {
    uint8_t* data = nullptr;
    int32_t modulus = 0;
    int32_t seed = 0;
    int32_t length = 0;
};

// Builds the table from the current random seed unless it already matches; returns length.
int32_t make_noise_table(NoiseTable& table, int32_t modulus, int32_t length);
void free_noise_table(NoiseTable& table);
