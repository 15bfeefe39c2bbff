/*
 * Exercises the engine's named-effect dispatcher ZEP_IPLImageProcess on a small canvas held in the
 * global engine() state. The EffectTest fixture loads a banded test picture into the current layer
 * and allocates the 32-bit source and destination buffers before each test; restore_picture
 * repeats that between runs, because each run rewrites the layer. Composite recipes are checked
 * byte for byte against a replay of their steps through Steps, which calls the same exports and
 * library routines directly. Other tests cover missing buffers, unknown names, throwing recipes,
 * the four stored buffers, own filters, the plug-in host, seeds, and a sweep of every table entry
 * with ordinary and extreme arguments.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"

#include "compose/blend_modes.h"
#include "core/engine_state.h"
#include "imaging/effects/effect_table.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/ipl_buffers.h"
#include "imaging/lib/blur.h"
#include "imaging/lib/color_adjust.h"
#include "imaging/lib/convert.h"
#include "imaging/lib/effect_script.h"
#include "imaging/lib/scribble.h"
#include "imaging/lib/sharpen.h"
#include "imaging/lib/transform.h"
#include "imaging/own_filters.h"
#include "layers/alpha_ops.h"
#include "layers/convert.h"
#include "undo/undo.h"

// Lets EXPECT_EQ compare whole vectors of layer pixels, channel by channel.
inline bool operator==(const Rgba64Pixel& a, const Rgba64Pixel& b)
{
    return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2] && a.c[3] == b.c[3];
}

namespace {

// One field per argument of ZEP_IPLImageProcess, in call order. Tests fill it with designated
// initializers, which C++ requires in declaration order. A braced array such as .sliders = {1000}
// sets its first elements and zeroes the rest instead of keeping the 500 defaults.
struct Call {
    const char* name = nullptr;
    int32_t seed = 1;
    std::array<int32_t, 6> sliders = {500, 500, 500, 500, 500, 500};
    int32_t optionA = 0, optionB = 0;
    std::array<int32_t, 6> flags = {};
    std::array<int32_t, 3> colors = {200, 100, 50};
    const char* text = nullptr;
};

// Forwards every field in the dispatcher's argument order, with the first argument fixed at 0, and
// returns the dispatcher's result.
int32_t run(const Call& c)
{
    const auto& s = c.sliders;
    const auto& f = c.flags;
    return ZEP_IPLImageProcess(0, c.name, c.seed, s[0], s[1], s[2], s[3], s[4], s[5], c.optionA, c.optionB, f[0], f[1],
                               f[2], f[3], f[4], f[5], c.colors[0], c.colors[1], c.colors[2], c.text);
}

// Only the name and seed are carried over, which is all the throwing-recipe test needs when it
// hands run_effect its own table entry.
EffectArgs args_of(const Call& c)
{
    EffectArgs a;
    a.name = c.name;
    a.seed = c.seed;
    return a;
}

// Installed in SetUp and removed in TearDown, so error reports during effects do nothing.
void quiet_message_box(const char*, const char*) {}

// The engine's side of a recipe, step by step through the exports, for comparing a recipe's
// result with the sequence its steps should make.
struct Steps {
    // Canvas size and layer index, taken from the fixture's constants.
    int32_t width, height, layer;
    uint8_t* source() const { return engine().ipl.source32.data; }
    uint8_t* destination() const { return engine().ipl.destination32.data; }
    void refresh() const { ZEP_IPLUpdateSrcBuffer32(); }
    // Sets only the first two sliders and optionA; every other request field keeps its default.
    // keep is passed as keepDestination.
    void own(const char* name, bool keep = false, int32_t a = 0, int32_t b = 0, int32_t opt = 0) const
    {
        OwnFilterRequest r;
        r.name = name;
        r.keepDestination = keep;
        r.sliders[0] = a;
        r.sliders[1] = b;
        r.optionA = opt;
        own_filter_effect(r);
    }
    // Passes every slider, flag, option and colour of the call; flags are cut to their low byte,
    // so 0x101 arrives as 1.
    void own_all(const char* name, const Call& c) const
    {
        OwnFilterRequest r;
        r.name = name;
        for (int k = 0; k < 6; ++k) {
            r.sliders[k] = c.sliders[size_t(k)];
            r.flags[k] = uint8_t(c.flags[size_t(k)]);
        }
        r.optionA = c.optionA;
        r.optionB = c.optionB;
        for (int k = 0; k < 3; ++k)
            r.colors[k] = c.colors[size_t(k)];
        own_filter_effect(r);
    }
    ImageView image(uint8_t* buffer) const { return packed_image(buffer, width, height, 4); }
    Rgba32Pixel* pixels(uint8_t* buffer) const { return reinterpret_cast<Rgba32Pixel*>(buffer); }
    // The pre-filter changes `from` in place before the blur, and the post-filter works on `to`; a
    // failed blur stops the replay through ASSERT.
    void blur_premultiplied(uint8_t* from, uint8_t* to, double sigma) const
    {
        ZEP_AdjustRGBA32PreFilter(from, width, height);
        ASSERT_TRUE(gaussian_blur(image(from), image(to), sigma, 271));
        ZEP_AdjustRGBA32PostFilter(to, width, height);
    }
    void load(uint8_t* buffer) const { ZEP_LoadRGBA32(buffer, width * 4, 1); }
    // Slider 750 gives the saturation factor 2.
    void saturate_source_twice() const
    {
        // Refreshing first makes the saturation act on the layer as the previous step left it; the
        // result is loaded back.
        refresh();
        ASSERT_TRUE(modify_saturation(image(source()), 2.0));
        load(source());
    }
    void sharpen_24bit() const
    {
        // Works on a three-channel copy of the layer, not on the 32-bit working buffers, and loads
        // the sharpened copy straight back into the layer.
        std::vector<uint8_t> rgb(size_t(width) * height * 3), sharp(rgb.size());
        ZEP_GetRGB24(rgb.data(), width * 3);
        ASSERT_TRUE(sharpen_3x3(packed_image(rgb.data(), width, height, 3), packed_image(sharp.data(), width, height, 3), 5, 7));
        ZEP_LoadRGB24(sharp.data(), width * 3, 1);
    }
    void color_pencil(int32_t opt, int32_t contrast) const
    {
        // Each step's result is loaded into the layer before the next refresh, so each step sees
        // the previous one; contrast is the recipe's first slider.
        refresh();
        own("Bas Relief", false, 300, 0, opt);
        load(destination());
        refresh();
        own("Hyper Contrast", false, contrast);
        load(destination());
        saturate_source_twice();
    }
    // Effect-script relief (effect 23) over the source with the slots given, in blue-green-red
    // order, loaded on success.
    void relief(int32_t depth, int32_t angle, int32_t elevation) const
    {
        EffectScript script;
        const int32_t index = add_script_effect(script, 23);
        ASSERT_GE(index, 0);
        // Slots 3 to 5 take depth, angle and elevation, and slot 7 is set to 0.
        const int32_t slots[][2] = {{3, depth}, {4, angle}, {5, elevation}, {7, 0}};
        for (const auto& slot : slots)
            set_script_effect_value(script, index, slot[0], slot[1]);
        // Red and blue are exchanged around the script run and exchanged back, so the picture is
        // loaded in its own channel order.
        swap_red_blue(image(source()), image(source()));
        ASSERT_TRUE(run_effect_script(script, image(source())));
        swap_red_blue(image(source()), image(source()));
        load(source());
    }
    void merge(uint8_t* buffer, int32_t mode, int32_t opacity = 255) const
    {
        // The mask-and-texture adjustment comes before the merge; opacity defaults to 255.
        ZEP_AdjustRGBA32ByMaskAndTexture(buffer, width, height);
        ZEP_MergeRGBA32Layer(buffer, layer, mode, opacity);
    }
};

class EffectTest : public CurrentLayerTest {
protected:
    const Steps steps{kWidth, kHeight, kLayer};

    // The picture has three alpha bands, 0 for x < 6, 100 + 3y for x from 6 to 13, and 255 from x
    // = 14, so effects meet transparent, partial and opaque pixels. For example x = 10, y = 2
    // gives channels 56, 20, 215 and alpha 106.
    void SetUp() override
    {
        CurrentLayerTest::SetUp();
        ZEP_HostSetMessageBoxHandler(quiet_message_box);
        picture_.resize(size_t(kWidth) * kHeight * 4);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = &picture_[(size_t(y) * kWidth + x) * 4];
                p[0] = uint8_t(x * 5 + y * 3);
                p[1] = uint8_t(x * y);
                p[2] = uint8_t(255 - x * 4);
                p[3] = uint8_t(x < 6 ? 0 : x < 14 ? 100 + 3 * y : 255);
            }
        restore_picture();
    }

    void TearDown() override
    {
        // All engine buffers are released before the base fixture tears down the layer.
        ZEP_IPLFreeAllWrkBuffer32();
        ZEP_IPLFreeSrcBuffer32();
        ZEP_IPLFreeDstBuffer32();
        ZEP_HostSetMessageBoxHandler(nullptr);
        CurrentLayerTest::TearDown();
    }

    // The test picture in the layer and both working buffers present, as a host prepares an effect.
    void restore_picture()
    {
        // Each test calls this before every run, because the previous run rewrote the layer.
        ZEP_LoadRGBA32(picture_.data(), kWidth * 4, 0);
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
    }

    static std::vector<Rgba64Pixel> layer_pixels()
    {
        const LayerSlot& slot = engine().layers.slots[kLayer];
        // The pixel count is formed in int64_t so the width × height product cannot overflow an
        // int.
        return {slot.pixels, slot.pixels + int64_t(slot.width) * slot.height};
    }

    // A mask that selects the right half fully and the left half partly.
    static void set_partial_mask()
    {
        std::vector<uint16_t> mask(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                mask[size_t(y) * kWidth + x] = x < kWidth / 2 ? uint16_t(0x6000 + 0x300 * y) : 0xFFFF;
        ZEP_SetMaskData16(mask.data());
        ZEP_EnableMask(1);
    }

    static bool dirty_is_whole_canvas()
    {
        const UndoState& u = engine().undo;
        // The dirty rectangle is inclusive, so the whole canvas ends at kWidth − 1 and kHeight −
        // 1.
        return u.dirtyLeft == 0 && u.dirtyTop == 0 && u.dirtyRight == kWidth - 1 && u.dirtyBottom == kHeight - 1;
    }

    std::vector<uint8_t> picture_;
};

// ---- The dispatcher's rules ----

TEST_F(EffectTest, MissingWorkingBufferReturnsZeroAndTouchesNothing)
{
    // Each pass restores both buffers and then frees one. The call must return 0 and leave the
    // layer and the empty dirty rectangle alone.
    for (void (*free_buffer)() : {ZEP_IPLFreeSrcBuffer32, ZEP_IPLFreeDstBuffer32}) {
        restore_picture();
        free_buffer();
        undo_set_dirty_empty();
        const auto before = layer_pixels();
        EXPECT_EQ(run({.name = "Hyper Contrast"}), 0);
        EXPECT_EQ(layer_pixels(), before);
        EXPECT_FALSE(dirty_is_whole_canvas());
    }
}

TEST_F(EffectTest, UnknownNameRunsNothingAndStillFinishes)
{
    // The names differ from a real one only by case or a trailing space, or are empty or null:
    // lookup is exact and accepts null. The call still returns 1, marks the whole canvas dirty and
    // frees the 24-bit buffers allocated just before.
    for (const char* name : {"No Such Effect", "hyper contrast", "Hyper Contrast ", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "null");
        ZEP_IPLAllocSrcBuffer24();
        ZEP_IPLAllocDstBuffer24();
        undo_set_dirty_empty();
        const auto before = layer_pixels();
        EXPECT_EQ(run({.name = name}), 1);
        EXPECT_EQ(layer_pixels(), before);
        EXPECT_TRUE(dirty_is_whole_canvas());
        EXPECT_EQ(engine().ipl.source24.data, nullptr);
        EXPECT_EQ(engine().ipl.destination24.data, nullptr);
    }
}

TEST_F(EffectTest, FaultInARecipeIsReportedAndTheCallStillFinishes)
{
    // Handing run_effect the entry directly skips the name lookup. The thrown exception is caught
    // and reported through the last-error text, and the call still returns 1 and does its
    // finishing work.
    const NamedEffect faulty{"Faulty", [](const EffectCall&) { throw std::runtime_error("recipe fault"); }};
    ZEP_IPLAllocSrcBuffer24();
    undo_set_dirty_empty();
    EXPECT_EQ(run_effect(args_of({.name = "Faulty"}), &faulty), 1);
    EXPECT_STREQ(ZEP_GetLastError(), "IPLImageProc Excpt");
    EXPECT_TRUE(dirty_is_whole_canvas());
    EXPECT_EQ(engine().ipl.source24.data, nullptr);
}

TEST_F(EffectTest, TheTwentyFourBitBuffersGoAlsoWhenTheStepThrows)
{
    EffectCall call;
    call.width = kWidth;
    call.height = kHeight;
    // The exception reaches the caller, yet both 24-bit buffers are gone, so with_24bit releases
    // them while unwinding.
    EXPECT_THROW(with_24bit(call, [](const ImageView&, const ImageView&) -> bool { throw std::runtime_error("step fault"); }),
                 std::runtime_error);
    EXPECT_EQ(engine().ipl.source24.data, nullptr);
    EXPECT_EQ(engine().ipl.destination24.data, nullptr);
}

// ---- Buffer effects ----

TEST_F(EffectTest, CopyThenLoadRestoresTheLayerAndSwapExchanges)
{
    const auto original = layer_pixels();
    // Buffer 2 is used throughout; the clear gives a picture clearly different from the original.
    ASSERT_EQ(run({.name = "Copy to Buffer", .optionA = 2}), 1);
    ZEP_Clear(10, 20, 30, 255);
    const auto cleared = layer_pixels();
    run({.name = "Load from Buffer", .optionA = 2});
    EXPECT_EQ(layer_pixels(), original);

    ZEP_Clear(10, 20, 30, 255);
    run({.name = "Swap with Buffer", .optionA = 2}); // the picture comes back, the buffer keeps the clear
    EXPECT_EQ(layer_pixels(), original);
    run({.name = "Load from Buffer", .optionA = 2});
    EXPECT_EQ(layer_pixels(), cleared);
}

TEST_F(EffectTest, BufferNumberOutsideZeroToThreeDoesNothing)
{
    // Four values outside 0–3, including both extremes; none of the four buffer effects may
    // allocate a work buffer for them.
    for (int32_t option : {4, -1, INT_MAX, INT_MIN}) {
        for (const char* name : {"Copy to Buffer", "Swap with Buffer", "Load from Buffer", "Merge from Buffer"})
            EXPECT_EQ(run({.name = name, .optionA = option}), 1);
        for (const IplBuffer& work : engine().ipl.work)
            EXPECT_EQ(work.data, nullptr);
    }
}

// Merging the stored picture back twice under a partial selection must not weaken what is
// stored: the second merge sees the same picture as the first.
TEST_F(EffectTest, MergeFromBufferKeepsTheStoredPicture)
{
    run({.name = "Copy to Buffer", .optionA = 1});
    // Bytes of buffer 1 right after the copy, before any merge.
    const std::vector<uint8_t> stored(engine().ipl.work[1].data, engine().ipl.work[1].data + engine().ipl.work[1].size);
    set_partial_mask();
    for (int pass = 0; pass < 2; ++pass) {
        // Only slider 0 is given (1000); the others are zero.
        run({.name = "Merge from Buffer", .sliders = {1000}, .optionA = 1, .optionB = kBlendNormal});
        EXPECT_EQ(std::vector<uint8_t>(engine().ipl.work[1].data, engine().ipl.work[1].data + stored.size()), stored);
    }
}

// ---- Recipes against the steps they are made of ----

struct RecipeCase {
    // The dispatcher call and its replay; the test runs both from the same restored picture and
    // compares the layers.
    Call call;
    std::function<void(const Steps&, const Call&)> steps;
};

const std::vector<RecipeCase>& recipe_cases()
{
    // Built once. Replays read the call where the recipe uses its sliders, flags or options and
    // use fixed numbers where the recipe uses its own.
    static const std::vector<RecipeCase> cases = {
        {{.name = "Charcoal", .sliders = {300, 700}, .optionA = 1},
         [](const Steps& s, const Call& c) {
             s.refresh();
             s.own("Grayscale", false, 0, 0, c.optionA);
             s.load(s.destination());
             s.refresh();
             s.own("Invert", false, 0, 0, c.optionA);
             s.own("Value Blur", true, 300, 700);
             s.merge(s.destination(), kBlendDodge);
         }},
        {{.name = "Hyper Contrast", .sliders = {400}},
         [](const Steps& s, const Call& c) {
             s.refresh();
             s.own_all("Hyper Contrast", c);
             s.load(s.destination());
         }},
        {{.name = "Color Contrast", .sliders = {250}, .flags = {1}},
         [](const Steps& s, const Call&) {
             s.refresh();
             s.own("Grayscale");
             s.own("Invert", true);
             s.merge(s.destination(), kBlendOverlay);
             s.refresh();
             s.own("Hyper Contrast", false, 250);
             s.load(s.destination());
         }},
        {{.name = "Glow", .sliders = {600}},
         [](const Steps& s, const Call& c) {
             s.refresh();
             s.own_all("Invert", c);
             s.own("Value Blur", true, 400, 1000);
             s.merge(s.destination(), kBlendSubtract);
         }},
        {{.name = "High Pass", .sliders = {200}},
         [](const Steps& s, const Call& c) {
             s.refresh();
             s.own_all("Invert", c);
             // The inverted picture is copied into the source so that the box blur reads it
             // instead of the original.
             std::copy_n(s.destination(), size_t(s.width) * s.height * 4, s.source());
             s.own("Box Blur", false, 200);
             s.merge(s.destination(), kBlendNormal, 128);
         }},
        {{.name = "Edge3", .sliders = {100, 300}},
         [](const Steps& s, const Call&) {
             s.refresh();
             s.own("Grayscale");
             s.load(s.destination());
             s.refresh();
             s.own("Invert");
             s.own("Value Blur", true, 900, 700);
             s.merge(s.destination(), kBlendDodge);
         }},
        {{.name = "Contrast Mask", .sliders = {500}, .flags = {0}},
         [](const Steps& s, const Call&) {
             s.refresh();
             // Slider 500 enters as 50: 50 × 0.0555555 + 2 ≈ 4.78 is contrast_mask's third
             // argument.
             ASSERT_TRUE(contrast_mask(s.image(s.source()), 0, 50 * 0.0555555 + 2, 0));
             s.load(s.source());
         }},
        {{.name = "Contrast Mask", .sliders = {500}, .flags = {1}},
         [](const Steps& s, const Call& c) {
             s.refresh();
             s.own("Grayscale", false, 0, 0, 1);
             s.own_all("Invert", c);
             // With flag 1 the sigma is 50 × 0.4 + 0.6 = 20.6, and the blur goes from the
             // destination into the source, which is then merged.
             s.blur_premultiplied(s.destination(), s.source(), 50 * 0.4 + 0.6);
             s.merge(s.source(), kBlendSoftLight);
         }},
        {{.name = "Contrast Mask", .sliders = {30}, .flags = {2}},
         [](const Steps& s, const Call& c) {
             // Flag 2 starts from a 24-bit copy of the layer, with no refresh, and writes the
             // filtered picture into the source before the grayscale step.
             std::vector<uint8_t> rgb(size_t(s.width) * s.height * 3), filtered(rgb.size());
             ZEP_GetRGB24(rgb.data(), s.width * 3);
             ASSERT_TRUE(bilateral_filter(packed_image(rgb.data(), s.width, s.height, 3),
                                          packed_image(filtered.data(), s.width, s.height, 3), 3, 0, 25.0, 263));
             rgb_to_rgba(s.pixels(s.source()), s.width, s.height, filtered.data());
             s.own_all("Grayscale", c);
             s.own_all("Invert", c);
             s.merge(s.destination(), kBlendSoftLight);
         }},
        {{.name = "Contrast Mask", .sliders = {500}, .flags = {7}},
         [](const Steps& s, const Call&) {
             s.refresh();
             // Flag 7 turns the whole source into grey 127 with alpha 0 before the soft-light
             // merge.
             set_rgba32_colour(s.pixels(s.source()), s.width, s.height, {{127, 127, 127, 0}});
             s.merge(s.source(), kBlendSoftLight);
         }},
        {{.name = "Radiant", .sliders = {200, 800}},
         [](const Steps& s, const Call&) {
             s.refresh();
             // Slider 200 enters as 20, so the sigma is 20 × 0.4 + 0.6 = 8.6, and the overlay
             // merge uses opacity 200.
             s.blur_premultiplied(s.source(), s.destination(), 20 * 0.4 + 0.6);
             s.merge(s.destination(), kBlendOverlay, 200);
         }},
        {{.name = "Radiant 2", .sliders = {600}},
         [](const Steps& s, const Call& c) {
             s.refresh();
             ASSERT_TRUE(contrast_mask(s.image(s.source()), 0, 4.7777778, 0));
             s.own_all("Invert", c);
             s.merge(s.destination(), kBlendTexturize, 153);
         }},
        {{.name = "Drop Shadow", .sliders = {600, 400, 100, 700}, .colors = {9, 8, 7}},
         [](const Steps& s, const Call&) {
             s.refresh();
             TransformSet set;
             ASSERT_TRUE(add_offset_transform(set, s.width, s.height, 12, -9, 0));
             // The colour 0x070809 is colors {9, 8, 7} packed with the first colour in the low
             // byte.
             ASSERT_TRUE(process_transforms(set, s.image(s.source()), s.image(s.destination()), 2, 0x070809));
             ZEP_AdjustRGBA32PostFilter(s.destination(), s.width, s.height);
             ZEP_SetColorRGBABuf(s.destination(), s.width, s.height, 0, 0, 0);
             // Slider 100 enters as 10, so the shadow's sigma is 10 × 0.4 + 0.6 = 4.6.
             s.blur_premultiplied(s.destination(), s.source(), 10 * 0.4 + 0.6);
             std::copy_n(s.source(), size_t(s.width) * s.height * 4, s.destination());
             s.refresh();
             // The refresh puts the unchanged layer back in the source, so the shadow is merged
             // first at 179 and the picture is then laid over it at full opacity.
             s.merge(s.destination(), kBlendNormal, 179);
             s.merge(s.source(), kBlendNormal);
         }},
        {{.name = "Color Pencil", .sliders = {400, 750}, .optionA = 1},
         [](const Steps& s, const Call&) { s.color_pencil(1, 400); }},
        {{.name = "Crayon", .sliders = {400, 750, 600}, .optionA = 2},
         [](const Steps& s, const Call&) {
             // Crayon is the Color Pencil sequence followed by a value blur with the third slider
             // for both values.
             s.color_pencil(2, 400);
             s.own("Value Blur", false, 600, 600);
             s.load(s.destination());
         }},
        {{.name = "Photo Pop", .sliders = {300, 750}, .flags = {0}},
         [](const Steps& s, const Call&) {
             s.refresh();
             s.sharpen_24bit();
             s.refresh();
             s.own("Hyper Contrast", false, 300);
             s.load(s.destination());
             s.saturate_source_twice();
         }},
        {{.name = "Photo Pop", .sliders = {300, 750}, .flags = {1}},
         [](const Steps& s, const Call&) {
             s.refresh();
             s.sharpen_24bit();
             // Flag 1 adds a Hyper Contrast with slider 1 after sharpening, loaded before the main
             // contrast step.
             s.own("Hyper Contrast", false, 1);
             s.load(s.destination());
             s.refresh();
             s.own("Hyper Contrast", false, 300);
             s.load(s.destination());
             s.saturate_source_twice();
         }},
        {{.name = "Watercolor and Ink", .sliders = {200, 700, 300}, .flags = {1, 1}},
         [](const Steps& s, const Call& c) {
             s.refresh();
             // Sliders 200 and 700 reach the photo-pop step as 200 and 70.
             ZEP_IPLPhotoPop(200, 70, 1);
             s.own_all("Grayscale", c);
             s.own("Invert", true);
             std::vector<uint8_t> rgb(size_t(s.width) * s.height * 3), scribbled(rgb.size());
             // The scribble works on a three-channel copy of the inverted destination, which is
             // converted back into the destination afterwards.
             rgba_to_rgb(rgb.data(), s.width, s.height, s.pixels(s.destination()));
             ASSERT_TRUE(scribble(packed_image(rgb.data(), s.width, s.height, 3),
                                  packed_image(scribbled.data(), s.width, s.height, 3), 0, true, 100));
             rgb_to_rgba(s.pixels(s.destination()), s.width, s.height, scribbled.data());
             s.own("Value Blur", true, 1000, 700);
             s.merge(s.destination(), kBlendTexturize2);
         }},
        {{.name = "Photo Detailer", .sliders = {500, 200, 600, 300}, .flags = {0}},
         [](const Steps& s, const Call&) {
             s.refresh();
             ASSERT_TRUE(contrast_mask(s.image(s.source()), 0, 50 * 0.0555555 + 2, 0));
             s.load(s.source());
             s.refresh();
             ZEP_IPLPhotoPop(200, 60, 0);
             s.own("Invert", true);
             s.own("Value Blur", true, 1000, 700);
             s.merge(s.destination(), kBlendTexturize);
         }},
        {{.name = "Outliner 2", .sliders = {100, 400, 250}},
         [](const Steps& s, const Call&) {
             s.refresh();
             // Sliders 100 and 400 reach the photo-pop step as 100 and 40.
             ZEP_IPLPhotoPop(100, 40, 0);
             s.refresh();
             s.own("Grayscale");
             s.own("Invert", true);
             s.own("Value Blur", true, 1000, 750);
             s.merge(s.destination(), kBlendTexturize);
         }},
        // Slider 900: 90 × 2.55 + 1 = 230.5 and 90 × 2.559 + 1 = 231.31 tell the two depths apart.
        {{.name = "Color Pencil 2", .sliders = {900}, .optionA = 1},
         [](const Steps& s, const Call&) {
             s.refresh();
             s.own("Grayscale", false, 0, 0, 1);
             s.own("Invert", true, 0, 0, 1);
             // The depth is 230.5 cut to a whole number; angle and elevation are fixed for this
             // recipe, unlike Emboss3's 90 and 45.
             s.relief(230, 180, 90);
             s.merge(s.destination(), kBlendDodge);
         }},
        {{.name = "Emboss3", .sliders = {900, 250}, .optionA = 1},
         [](const Steps& s, const Call&) {
             s.refresh();
             s.own("Grayscale", false, 0, 0, 1);
             s.own("Invert", true, 0, 0, 1);
             s.relief(231, 90, 45);
             s.merge(s.destination(), kBlendDodge);
         }},
        {{.name = "Outliner 1", .sliders = {350}},
         [](const Steps& s, const Call&) {
             s.refresh();
             s.own("Grayscale");
             s.own("Invert", true);
             s.own("Value Blur", true, 1000, 650);
             s.merge(s.destination(), kBlendTexturize);
         }},
    };
    return cases;
}

TEST_F(EffectTest, CompositeRecipesMakeTheBytesOfTheirSteps)
{
    // The partial mask makes every merge depend on the selection, so replay and recipe must agree
    // on masking too.
    set_partial_mask();
    for (const RecipeCase& rc : recipe_cases()) {
        SCOPED_TRACE(rc.call.name);
        restore_picture();
        rc.steps(steps, rc.call);
        const auto expected = layer_pixels();
        restore_picture();
        ASSERT_EQ(run(rc.call), 1);
        EXPECT_EQ(layer_pixels(), expected);
        restore_picture();
        // Guards against a vacuous match: a recipe that left the picture unchanged would equal a
        // replay that did nothing.
        EXPECT_NE(layer_pixels(), expected) << "the recipe should change the picture";
    }
}

TEST_F(EffectTest, OwnFiltersPassThroughUnderTheirNames)
{
    // Maps each dispatcher name to the own filter it should run; premultiplied means the replay
    // wraps that filter in the pre-filter and post-filter adjustments.
    struct Case {
        const char* name;
        const char* filter;
        bool premultiplied;
    };
    const Case cases[] = {
        {"Box Blur", "Box Blur", true},          {"Anti Alias", "Anti Alias", true},
        {"Smart Blur", "Noise Reduction", true}, {"Value Blur", "Value Blur", true},
        {"Detail Blur", "Detail Blur", true},    {"Noise Reduction RGB", "Noise Reduction RGB", true},
        {"Adjust Lab", "Adjust Lab", false},     {"Channel", "Channel", false},
        {"Clamp", "Clamp", false},               {"Bas Relief", "Bas Relief", false},
        {"Vignette", "Vignette", false},         {"Mask High Low", "Mask High Low", false},
    };
    set_partial_mask();
    const Call call{.sliders = {300, 600, 200, 800, 400, 500}, .flags = {1, 1, 0, 1, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The mask is set again before each half, because a filter may change it, and the mask
        // left behind is compared too.
        set_partial_mask();
        restore_picture();
        steps.refresh();
        if (k.premultiplied)
            ZEP_AdjustRGBA32PreFilter(steps.source(), kWidth, kHeight);
        steps.own_all(k.filter, call);
        if (k.premultiplied)
            ZEP_AdjustRGBA32PostFilter(steps.destination(), kWidth, kHeight);
        steps.load(steps.destination());
        const auto expected = layer_pixels();
        std::vector<uint16_t> expectedMask(size_t(kWidth) * kHeight);
        ZEP_GetMaskData16(expectedMask.data());

        set_partial_mask();
        restore_picture();
        Call named = call;
        named.name = k.name;
        ASSERT_EQ(run(named), 1);
        EXPECT_EQ(layer_pixels(), expected);
        std::vector<uint16_t> mask(expectedMask.size());
        ZEP_GetMaskData16(mask.data());
        EXPECT_EQ(mask, expectedMask);
    }
}

// ---- Plug-ins ----

// The file in `text` runs through the plug-in host; flag1 (low byte) 1 keeps the layer's alpha
// and asks the host for mode 0, anything else mode 2. The stand-in host inverts the colours
// (and the alpha in mode 2).
TEST_F(EffectTest, PluginEffectRunsTheFileThroughTheHost)
{
    ZEP_SetPluginHostPath(FAKE_PLUGIN_HOST);
    // The same library is opened here only to call FakeHostLastRun, which reports the mode the
    // host was last asked for.
    void* host = dlopen(FAKE_PLUGIN_HOST, RTLD_NOW);
    ASSERT_NE(host, nullptr);
    const auto lastRun = reinterpret_cast<void (*)(uint8_t*, int32_t*)>(dlsym(host, "FakeHostLastRun"));
    // Pixel (20,5) of the original picture; at x = 20 its alpha is 255.
    const uint8_t* p = &picture_[(5 * kWidth + 20) * 4];
    for (const auto& [flag1, mode] : {std::pair{0, 2}, {1, 0}, {0x101, 0}, {2, 2}}) {
        SCOPED_TRACE(flag1);
        restore_picture();
        ASSERT_EQ(run({.name = "Adobe Compatible Plug-ins", .flags = {flag1}, .text = "c.8bf"}), 1);
        uint8_t first[4];
        int32_t seenMode = -1;
        lastRun(first, &seenMode);
        EXPECT_EQ(seenMode, mode);
        const Rgba64Pixel now = get_pixel(kLayer, 20, 5);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(now.c[ch], (255 - p[ch]) << 8);
        // The pixel starts opaque, so mode 2, which inverts alpha, gives 0, and mode 0 keeps 255.
        EXPECT_EQ(now.c[3], (mode == 2 ? 0 : 255) << 8);
    }
    restore_picture();
    const auto before = layer_pixels();
    // A file the host refuses must leave the layer exactly as it was.
    run({.name = "Adobe Compatible Plug-ins", .text = "fail"});
    EXPECT_EQ(layer_pixels(), before);
    // The host path is cleared and the library closed, so later tests do not reach this host.
    ZEP_SetPluginHostPath(nullptr);
    dlclose(host);
}

// ---- Seeds ----

class EffectSeedTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        path_ = ::testing::TempDir() + "zep_effect_seed.lua";
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The seed the script was given, in the first pixel's low and high colour bytes.
        std::fputs("local v = variantVal % 65536\n"
                   "set_rgba(0, 0, (v % 256 + 0.5) / 255, (math.floor(v / 256) + 0.5) / 255, 0, 1)\n",
                   f);
        std::fclose(f);
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        EffectTest::TearDown();
    }
    // Reads the high byte of each 16-bit channel and recombines them. Adding 0.5 before dividing
    // by 255 centres each value in its byte, so the conversion back recovers it exactly; seed 1234
    // = 4 × 256 + 210 comes back as red 210 and green 4.
    int32_t seed_seen(int32_t seed)
    {
        restore_picture();
        run({.name = "Lua Filter", .seed = seed, .text = path_.c_str()});
        const Rgba64Pixel p = get_pixel(kLayer, 0, 0);
        return (p.c[0] >> 8) | (p.c[1] >> 8) << 8;
    }
    std::string path_;
};

// A generator: the same seed gives the same grain, seed 0 a new grain every call.
TEST_F(EffectTest, PointillismGrainFollowsTheSeed)
{
    // Each grain starts from the restored picture, so only the seed can make two results differ.
    const auto grain = [&](int32_t seed) {
        restore_picture();
        run({.name = "Pointillism", .seed = seed, .sliders = {300, 500, 200, 400}});
        return layer_pixels();
    };
    EXPECT_EQ(grain(77), grain(77));
    EXPECT_NE(grain(77), grain(78));
    // Seed 0 draws a new seed on every call, so two calls differ.
    EXPECT_NE(grain(0), grain(0));
}

TEST_F(EffectSeedTest, ZeroDrawsAFreshSeedEachCallAndOthersPassUnchanged)
{
    const int32_t first = seed_seen(0), second = seed_seen(0);
    EXPECT_NE(first, second);
    // Drawn seeds stay below 32767.
    EXPECT_LT(first, 32767);
    EXPECT_LT(second, 32767);
    EXPECT_EQ(seed_seen(1234), 1234);
    EXPECT_EQ(seed_seen(1234), 1234);
    // Lua's % with a positive divisor is never negative, so -5 comes back as 65531.
    EXPECT_EQ(seed_seen(-5), 65536 - 5);
}

// ---- Every name ----

// Every known name on a small canvas, with ordinary arguments and with hostile ones: each call
// finishes with 1 and leaves the layer and the working buffers as a valid canvas-sized image.
TEST_F(EffectTest, EveryNameRunsWithOrdinaryAndHostileArguments)
{
    const std::string script = ::testing::TempDir() + "zep_effect_all.lua";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The script scales every value by the first slider, so Lua Filter changes the picture when
    // given this file.
    std::fputs("for y = 0, height - 1 do for x = 0, width - 1 do set_value(x, y, get_value(x, y) * sliderVal1) end end\n", f);
    std::fclose(f);
    // The four sets cover ordinary values, INT_MAX-sized values with a missing file, INT_MIN and
    // negative values with an empty path, and zeros with no text at all.
    const Call ordinary{.seed = 7, .sliders = {500, 300, 700, 200, 800, 600}, .optionA = 1, .optionB = 2,
                        .flags = {1, 1, 0, 1, 0, 1}, .text = script.c_str()};
    const Call high{.seed = INT_MAX, .sliders = {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                    .optionA = INT_MAX, .optionB = INT_MAX,
                    .flags = {0x7FFFFF01, -1, 0x100, INT_MAX, INT_MIN, 2}, .colors = {-1, 256, INT_MAX},
                    .text = "/nonexistent/effect.file"};
    const Call low{.seed = INT_MIN, .sliders = {INT_MIN, -1, INT_MIN, -1000, INT_MIN, -1}, .optionA = INT_MIN,
                   .optionB = -1, .flags = {-1, INT_MIN, -1, 1, -1, INT_MIN}, .colors = {INT_MIN, -256, 255}, .text = ""};
    const Call zero{.seed = 0, .sliders = {0, 0, 0, 0, 0, 0}};
    set_partial_mask();
    const auto table = effect_table();
    // The sweep covers exactly 215 entries, and each name must be found again by find_effect.
    ASSERT_EQ(table.size(), 215u);
    for (const NamedEffect& effect : table) {
        SCOPED_TRACE(effect.name);
        EXPECT_EQ(find_effect(effect.name), &effect);
        // The call is copied for each run, so setting its name leaves the four templates
        // unchanged.
        for (Call call : {ordinary, high, low, zero}) {
            restore_picture();
            call.name = effect.name;
            EXPECT_EQ(run(call), 1);
            const LayerSlot& slot = engine().layers.slots[kLayer];
            ASSERT_NE(slot.pixels, nullptr);
            EXPECT_EQ(slot.width, kWidth);
            EXPECT_EQ(slot.height, kHeight);
            // After any effect both 32-bit working buffers are still canvas-sized and the 24-bit
            // source is released.
            EXPECT_EQ(engine().ipl.source32.size, int64_t(kWidth) * kHeight * 4);
            EXPECT_EQ(engine().ipl.destination32.size, int64_t(kWidth) * kHeight * 4);
            EXPECT_EQ(engine().ipl.source24.data, nullptr);
        }
    }
    std::remove(script.c_str());
}

} // namespace
