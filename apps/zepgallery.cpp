// The effect gallery: one photo-like test picture, every named effect run on a copy of it, one
// PNG per effect and an HTML page that shows them side by side with their names. Effects that
// have no recipe yet are listed by name.
//
//   zepgallery [output folder]      (default: gallery)
//
// Open <output folder>/index.html in a browser.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "zepcore.h"

#include "imaging/effects/effect_table.h"
#include "imaging/lib/png_codec.h"

namespace {
constexpr int32_t kWidth = 320, kHeight = 240;
constexpr int32_t kLayer = 2;

uint8_t to_byte(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A small landscape: sky gradient, a sun, two hills, a striped field with grain, a dark tree
// and an alpha edge (the right side fades out, the top-left corner is cut away).
std::vector<uint8_t> test_picture()
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    uint32_t grain = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            grain = grain * 1664525u + 1013904223u;
            const double noise = double(grain >> 24) / 255.0 - 0.5;
            const double t = double(y) / kHeight;
            double r = 70 + 120 * t, g = 130 + 90 * t, b = 230 - 40 * t;
            if (std::hypot(x - 240.0, y - 60.0) < 28) {
                r = 255, g = 220, b = 90;
            }
            const double hill1 = 150 + 25 * std::sin(x * 0.025), hill2 = 175 + 18 * std::sin(x * 0.04 + 1.5);
            if (y > hill1) {
                r = 60, g = 120 + 40 * std::sin(x * 0.1), b = 60;
            }
            if (y > hill2) {
                const bool stripe = ((x + y * 2) / 12) % 2 == 0;
                r = stripe ? 200 : 170, g = stripe ? 160 : 120, b = 60;
            }
            if (x > 70 && x < 80 && y > 120 && y < 190)
                r = 80, g = 50, b = 30;
            if (std::hypot(x - 75.0, y - 110.0) < 26)
                r = 30, g = 100 + 30 * std::cos(x * 0.7) * std::sin(y * 0.7), b = 40;
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            p[0] = to_byte(r + 30 * noise);
            p[1] = to_byte(g + 30 * noise);
            p[2] = to_byte(b + 30 * noise);
            p[3] = x + y < 40 ? 0 : x > 260 ? to_byte(255.0 * (kWidth - x) / 60) : 255;
        }
    return rgba;
}

std::string file_name(const char* effect)
{
    std::string name;
    for (const char* c = effect; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? char(std::tolower(static_cast<unsigned char>(*c))) : '_';
    return name + ".png";
}

bool write_layer(const std::filesystem::path& path)
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    ZEP_GetRGBA32(rgba.data(), kWidth * 4);
    std::string message;
    if (write_png(path.c_str(), packed_image(rgba.data(), kWidth, kHeight, 4), 0, &message))
        return true;
    std::fprintf(stderr, "zepgallery: %s: %s\n", path.c_str(), message.c_str());
    return false;
}

// The shipped effect-script file for a file-driven effect: by the family's last word
// ("Backgrounds Nature" runs nature_moss.zfx), "Pattern Explorer" the rings; empty otherwise.
std::string script_file(const std::string& name)
{
    static const char* const kFiles[][2] = {{"Material", "material_marble.zfx"}, {"Nature", "nature_moss.zfx"},
                                            {"Surface", "surface_stucco.zfx"},   {"Other", "other_rings.zfx"},
                                            {"Utility", "utility_checker.zfx"},  {"Pattern Explorer", "other_rings.zfx"}};
    for (const auto& [ending, file] : kFiles)
        if (name.size() >= std::strlen(ending) && name.compare(name.size() - std::strlen(ending), std::string::npos, ending) == 0)
            return std::string(ZEP_GALLERY_SCRIPTS) + "/" + file;
    return {};
}

// Sliders other than the middle for the effects whose middle shows nothing: the warps, which
// are the identity at 500, and a shadow right under the picture.
struct SliderSetting {
    const char* name;
    int32_t sliders[6];
};
constexpr SliderSetting kSliders[] = {
    {"Drop Shadow", {520, 530, 500, 500, 500, 500}},
    {"Offset", {650, 400, 500, 500, 500, 500}},
    {"Spin", {500, 800, 500, 500, 500, 500}},
    {"Spin Wave", {600, 800, 30, 500, 500, 500}},
    {"Perspective", {300, 500, 500, 500, 500, 500}},
    {"Warp", {400, 600, 350, 550, 500, 500}},
    {"Warp Edge", {450, 560, 470, 500, 500, 500}},
    {"Warp 3 Point", {450, 460, 560, 540, 460, 550}},
    {"Stretch", {400, 600, 500, 500, 500, 500}},
    {"Stretch Edge", {450, 550, 600, 400, 500, 500}},
    {"Vertical Pivot", {350, 500, 500, 650, 500, 500}},
    {"Horizontal Pivot", {350, 650, 500, 500, 500, 500}},
    {"Skew", {400, 500, 500, 500, 500, 500}},
};

// Mid-range sliders unless the table says otherwise; the effects that take a file get one that
// exists; generators draw in the given colour; "Warp 3 Point" moves its first three corners.
int32_t run_effect(const std::string& name, const std::string& luaScript)
{
    int32_t s[6] = {500, 500, 500, 500, 500, 500};
    for (const SliderSetting& setting : kSliders)
        if (name == setting.name)
            std::copy_n(setting.sliders, 6, s);
    const std::string script = script_file(name);
    const char* text = name == "Lua Filter" ? luaScript.c_str() : script.empty() ? nullptr : script.c_str();
    static const std::set<std::string> kGenerators = {"Lines", "Points", "Circles", "Rectangles", "Splines",
                                                      "Worms", "Fibers", "Trees", "Generate Noise", "Blobs",
                                                      "Plasma", "Sine Plasma", "Fractal Plasma", "Generate Perlin Noise"};
    const int32_t optionA = kGenerators.count(name) ? 1 : 0;
    const int32_t corners = name == "Warp 3 Point" ? 1 : 0;
    return ZEP_IPLImageProcess(0, name.c_str(), 1, s[0], s[1], s[2], s[3], s[4], s[5], optionA, 0, 0, corners, corners,
                               corners, 0, 0, 200, 120, 40, text);
}

// The scratch layer that "Distort by Scratch Layer" reads: soft diagonal ridges.
void create_scratch_layer()
{
    constexpr int32_t kScratch = 255;
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4, 255);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            std::fill_n(&rgba[(size_t(y) * kWidth + x) * 4], 3, to_byte(128 + 120 * std::sin((x + y) * 0.08)));
    ZEP_CreateLayer(kScratch, kWidth, kHeight);
    ZEP_SetLayer(kScratch);
    ZEP_LoadRGBA32(rgba.data(), kWidth * 4, 0);
}

void quiet(const char*, const char*) {}
} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "gallery";
    std::filesystem::create_directories(folder);
    const std::string luaScript = ZEP_GALLERY_FILTER;
    ZEP_HostSetMessageBoxHandler(quiet);

    int owner = 0;
    ZEP_IPLInit(0);
    ZEP_CreateImage(&owner, kWidth, kHeight, 64, 0);
    create_scratch_layer();
    ZEP_CreateLayer(kLayer, kWidth, kHeight);
    ZEP_SetLayer(kLayer);
    const std::vector<uint8_t> picture = test_picture();

    std::ofstream html(folder / "index.html");
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>zepcore effects</title>\n"
            "<style>body{font-family:sans-serif;margin:16px}"
            "figure{display:inline-block;margin:6px;text-align:center}"
            "img{background:repeating-conic-gradient(#ccc 0 25%,#fff 0 50%) 0 0/16px 16px;border:1px solid #999}"
            "</style></head><body>\n<h1>zepcore effects</h1>\n<p>Each effect ran on the picture below "
            "with every slider at 500 (the warps, which keep the picture at 500, with their own) and seed 1. "
            "Transparent parts show the checkerboard.</p>\n";
    ZEP_LoadRGBA32(picture.data(), kWidth * 4, 0);
    int failures = write_layer(folder / "original.png") ? 0 : 1;
    html << "<figure><img src=\"original.png\"><figcaption><b>original</b></figcaption></figure>\n<hr>\n";

    std::vector<const char*> unregistered;
    int shown = 0;
    for (const NamedEffect& effect : effect_table()) {
        if (!effect.run) {
            unregistered.push_back(effect.name);
            continue;
        }
        // "Mask Generate HSL" leaves a selection behind: every effect starts with the whole
        // layer selected, so its picture shows the effect alone.
        ZEP_ClearMask(0, 0, 0);
        ZEP_EnableMask(0);
        ZEP_LoadRGBA32(picture.data(), kWidth * 4, 0);
        ZEP_IPLAllocSrcBuffer32();
        ZEP_IPLAllocDstBuffer32();
        if (run_effect(effect.name, luaScript) != 1 || !write_layer(folder / file_name(effect.name))) {
            ++failures;
            continue;
        }
        html << "<figure><img src=\"" << file_name(effect.name) << "\"><figcaption>" << effect.name
             << "</figcaption></figure>\n";
        ++shown;
    }
    html << "<h2>Not yet available (" << unregistered.size() << ")</h2>\n<p>";
    for (size_t i = 0; i < unregistered.size(); ++i)
        html << (i ? ", " : "") << unregistered[i];
    html << "</p>\n</body></html>\n";

    ZEP_IPLFreeAllWrkBuffer32();
    ZEP_IPLFreeSrcBuffer32();
    ZEP_IPLFreeDstBuffer32();
    ZEP_DeleteImage();
    ZEP_IPLExit();
    std::printf("zepgallery: %d effects, %zu not yet available: %s\n", shown, unregistered.size(),
                (folder / "index.html").c_str());
    return failures == 0 ? 0 : 1;
}
