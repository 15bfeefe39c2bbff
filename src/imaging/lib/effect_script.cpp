#include "imaging/lib/effect_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>

#include "imaging/lib/parallel_rows.h"

namespace {
constexpr size_t kMaxScriptBytes = 64 * 1024;
constexpr std::string_view kMagic = "ZEPFX";
constexpr std::string_view kVersion = "1";

bool known_effect(int32_t id) { return id == kEffectNoise || id == kEffectEmboss || id == kEffectRotate; }

// ---- Parsing -----------------------------------------------------------------------------

// The whole file, or false when it cannot be read or is too large to be a script.
bool read_small_file(const char* path, std::string& text)
{
    if (!path)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return false;
    text.resize(kMaxScriptBytes + 1);
    const size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (got > kMaxScriptBytes)
        return false;
    text.resize(got);
    return true;
}

std::vector<std::string_view> split_words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool parse_int(std::string_view word, int32_t& value)
{
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

bool parse_number(std::string_view word, double& value)
{
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(value);
}

// "effect <id> <slot>=<value> ...".
bool parse_effect(const std::vector<std::string_view>& words, ScriptEffect& effect)
{
    if (words.size() < 2 || !parse_int(words[1], effect.id) || !known_effect(effect.id))
        return false;
    for (size_t i = 2; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        int32_t slot = 0;
        if (eq == std::string_view::npos || !parse_int(words[i].substr(0, eq), slot) || slot < 0 || slot >= kEffectSlots
            || !parse_number(words[i].substr(eq + 1), effect.values[slot]))
            return false;
    }
    return true;
}

bool parse_script(std::string_view text, EffectScript& script)
{
    bool sawMagic = false, sawSize = false;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto words = split_words(line);
        if (words.empty() || words[0].front() == '#')
            continue;
        if (!sawMagic) {
            if (words.size() != 2 || words[0] != kMagic || words[1] != kVersion)
                return false;
            sawMagic = true;
        } else if (words[0] == "size") {
            ScriptHeader& h = script.header;
            if (sawSize || !script.effects.empty() || words.size() != 3 || !parse_int(words[1], h.width)
                || !parse_int(words[2], h.height) || h.width < 1 || h.height < 1 || h.width > kMaxScriptSide
                || h.height > kMaxScriptSide)
                return false;
            sawSize = true;
        } else if (words[0] == "effect") {
            ScriptEffect effect;
            if (!sawSize || int32_t(script.effects.size()) >= kMaxScriptEffects || !parse_effect(words, effect))
                return false;
            script.effects.push_back(effect);
        } else {
            return false;
        }
    }
    return sawSize;
}

// ---- Effects -----------------------------------------------------------------------------

// Slot values are whole numbers where an effect counts things; out-of-range values saturate.
int32_t whole(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// Grey noise in cells of (slot 4) x (slot 5) pixels, one random level 0..255 per cell drawn
// row by row from the engine's generator seeded with slot 3, tinted by the colour in slots
// 7, 8, 9; alpha 255. The generator here is a private one, so rendering a script never moves
// the engine's own random sequence.
void render_noise(const ScriptEffect& fx, const ImageView& image)
{
    uint32_t state = static_cast<uint32_t>(whole(fx.values[3]));
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    };
    const int32_t cellW = std::clamp(whole(fx.values[4]), 1, image.width);
    const int32_t cellH = std::clamp(whole(fx.values[5]), 1, image.height);
    int32_t colour[3];
    for (int c = 0; c < 3; ++c)
        colour[c] = std::clamp(whole(fx.values[7 + c]), 0, 255);
    const int32_t cellsAcross = (image.width + cellW - 1) / cellW;
    std::vector<uint8_t> levels(static_cast<size_t>(cellsAcross));
    for (int32_t y = 0; y < image.height; ++y) {
        if (y % cellH == 0)
            for (auto& level : levels)
                level = static_cast<uint8_t>(next() % 256);
        uint8_t* out = image.row(y);
        for (int32_t x = 0; x < image.width; ++x, out += 4) {
            const int32_t level = levels[size_t(x / cellW)];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(colour[c] * level / 255);
            out[3] = 255;
        }
    }
}

// Sine and cosine, exact at quarter turns so that they move pixels without blurring them.
void turn_of(double degrees, double& s, double& c)
{
    const double d = std::fmod(degrees, 360.0) + (degrees < 0 ? 360.0 : 0.0);
    if (d == 0 || d == 360) {
        s = 0, c = 1;
    } else if (d == 90) {
        s = 1, c = 0;
    } else if (d == 180) {
        s = 0, c = -1;
    } else if (d == 270) {
        s = -1, c = 0;
    } else {
        const double r = d * std::numbers::pi / 180.0;
        s = std::sin(r), c = std::cos(r);
    }
}

// Turns the image about its centre by slot 3 degrees (clockwise on screen, rows running down)
// and scales it by slot 4 percent (0 or less counts as 100), keeping its size. Pixels are
// sampled bilinearly; what comes from outside the image is transparent black.
void rotate(const ScriptEffect& fx, const ImageView& image)
{
    double s = 0, c = 1;
    turn_of(fx.values[3], s, c);
    const double zoom = fx.values[4] > 0 ? fx.values[4] / 100.0 : 1.0;
    const int32_t w = image.width, h = image.height;
    std::vector<uint8_t> source(size_t(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(source.data() + size_t(y) * w * 4, image.row(y), size_t(w) * 4);
    auto texel = [&](int64_t x, int64_t y, int ch) -> double {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0 : source[size_t(y * w + x) * 4 + ch];
    };
    const double cx = w * 0.5, cy = h * 0.5;
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = image.row(y);
        const double dy = y + 0.5 - cy;
        for (int32_t x = 0; x < w; ++x, out += 4) {
            const double dx = x + 0.5 - cx;
            const double u = (dx * c + dy * s) / zoom + cx - 0.5;
            const double v = (dy * c - dx * s) / zoom + cy - 0.5;
            const double fu = std::floor(u), fv = std::floor(v);
            const double au = u - fu, av = v - fv;
            const int64_t x0 = int64_t(fu), y0 = int64_t(fv);
            for (int ch = 0; ch < 4; ++ch) {
                const double top = texel(x0, y0, ch) * (1 - au) + texel(x0 + 1, y0, ch) * au;
                const double bottom = texel(x0, y0 + 1, ch) * (1 - au) + texel(x0 + 1, y0 + 1, ch) * au;
                out[ch] = static_cast<uint8_t>(std::lround(std::clamp(top * (1 - av) + bottom * av, 0.0, 255.0)));
            }
        }
    });
}

// Relief: the picture's grey, the plain mean of channels 0..2 (so the channel order does not
// matter), is a height field of (slot 3 depth) / 8 pixels at full white, lit by a distant light
// from slot 4 degrees (counter-clockwise from the right, on screen) at slot 5 degrees above the
// picture (0..90). Each pixel's shade is the cosine between its surface normal (Sobel slopes)
// and the light, at least 0. Slot 7: 0 scales the pixel's colour by the shade (flat ground
// under a light from straight above keeps its colour), 1 paints the shade as grey. Alpha stays.
void emboss(const ScriptEffect& fx, const ImageView& image)
{
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double depth = std::clamp(finite(fx.values[3]), 0.0, 1000.0) / 8.0;
    const double azimuth = std::fmod(finite(fx.values[4]), 360.0) * std::numbers::pi / 180.0;
    const double elevation = std::clamp(finite(fx.values[5]), 0.0, 90.0) * std::numbers::pi / 180.0;
    const bool greyRelief = whole(fx.values[7]) == 1;
    const double lx = std::cos(elevation) * std::cos(azimuth), ly = std::cos(elevation) * std::sin(azimuth);
    const double lz = std::sin(elevation);
    const int32_t w = image.width, h = image.height;
    std::vector<float> height(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = image.row(y);
        for (int32_t x = 0; x < w; ++x, p += 4)
            height[size_t(y) * w + x] = float(p[0] + p[1] + p[2]) / (3.0f * 255.0f);
    }
    auto at = [&](int32_t x, int32_t y) {
        return double(height[size_t(std::clamp(y, 0, h - 1)) * w + size_t(std::clamp(x, 0, w - 1))]);
    };
    parallel_rows(h, int64_t(w) * h, kParallelImageArea, [&](int32_t y) {
        uint8_t* out = image.row(y);
        for (int32_t x = 0; x < w; ++x, out += 4) {
            const double gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                               2 * at(x - 1, y) - at(x - 1, y + 1)) / 8.0;
            const double gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                               2 * at(x, y - 1) - at(x + 1, y - 1)) / 8.0;
            // Rows run down the screen, so the slope up the screen is -gy.
            const double nx = -depth * gx, ny = depth * gy;
            const double shade = std::max(0.0, (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1));
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::lround((greyRelief ? 255.0 : double(out[c])) * shade));
        }
    });
}

bool usable_rgba(const ImageView& image) { return image.valid() && image.bytesPerPixel == 4; }
} // namespace

bool load_effect_script(const char* path, EffectScript& script)
{
    std::string text;
    EffectScript parsed;
    if (!read_small_file(path, text) || !parse_script(text, parsed))
        return false;
    script = std::move(parsed);
    return true;
}

bool read_effect_script_header(const char* path, ScriptHeader& header)
{
    EffectScript script;
    if (!load_effect_script(path, script))
        return false;
    header = script.header;
    return true;
}

int32_t add_script_effect(EffectScript& script, int32_t effectId)
{
    if (!known_effect(effectId) || int32_t(script.effects.size()) >= kMaxScriptEffects)
        return -1;
    script.effects.push_back(ScriptEffect{effectId, {}});
    return int32_t(script.effects.size()) - 1;
}

bool set_script_effect_value(EffectScript& script, int32_t index, int32_t slot, double value)
{
    if (index < 0 || index >= int32_t(script.effects.size()) || slot < 0 || slot >= kEffectSlots)
        return false;
    script.effects[size_t(index)].values[size_t(slot)] = value;
    return true;
}

bool render_effect_script(const EffectScript& script, const ImageView& image)
{
    if (!usable_rgba(image) || image.width != script.header.width || image.height != script.header.height)
        return false;
    for (int32_t y = 0; y < image.height; ++y)
        std::memset(image.row(y), 0, size_t(image.width) * 4);
    return run_effect_script(script, image);
}

bool run_effect_script(const EffectScript& script, const ImageView& image)
{
    if (!usable_rgba(image))
        return false;
    for (const ScriptEffect& fx : script.effects) {
        if (fx.id == kEffectNoise)
            render_noise(fx, image);
        else if (fx.id == kEffectEmboss)
            emboss(fx, image);
        else if (fx.id == kEffectRotate)
            rotate(fx, image);
    }
    return true;
}
