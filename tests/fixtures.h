#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zepcore.h"

#include "core/engine_state.h"

// A small canvas made fresh for every test and torn down after it.
class CanvasTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;
    static constexpr int32_t kMaxBrush = 32;
    int owner_ = 0;

    void SetUp() override;
    void TearDown() override;

    // Writes one pixel of an existing layer directly.
    static void put_pixel(int32_t layer, int32_t x, int32_t y, Rgba64Pixel p);
    static Rgba64Pixel get_pixel(int32_t layer, int32_t x, int32_t y);
};

// The canvas with one plain visible layer, made current: what most pixel tests start from.
class CurrentLayerTest : public CanvasTest {
protected:
    static constexpr int32_t kLayer = 2;

    void SetUp() override;
};

// A directory of its own for the files one test writes, removed with everything in it.
struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("zep_test_" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    std::string write(const char* name, const std::string& bytes) const
    {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return file(name);
    }
};

// A canvas of any size, with layer 1 current and holding a flat picture with one darker pixel,
// and both effect buffers: what the every-name effect runs start from. Freed when it ends.
struct TinyEffectCanvas {
    TinyEffectCanvas(int32_t width, int32_t height, bool scratchLayer = false);
    ~TinyEffectCanvas();
    int owner = 0;
};
