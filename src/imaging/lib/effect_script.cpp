/*
 * Reads, writes, builds and runs effect scripts. Loading reads at most 64 KiB of text and splits
 * it into lines and words. The first non-comment line must be the magic line, then exactly one
 * size line, then at most kMaxScriptEffects effect lines whose ids the runner registry knows.
 * Writing emits the same grammar, so a written file loads back. Running hands each effect in order
 * to its registered runner over the RGBA image, and rendering clears that image first.
 */
#include "imaging/lib/effect_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/lib/script_effects.h"

namespace {
constexpr size_t kMaxScriptBytes = 64 * 1024;
constexpr std::string_view kMagic = "ZEPFX";
constexpr std::string_view kVersion = "1";

// An id counts as known exactly when the registry has a runner for it; parsing, writing and adding
// all go through this test.
bool known_effect(int32_t id) { return script_effect_runner(id) != nullptr; }

// ---- Parsing -----------------------------------------------------------------------------

// The whole file, or false when it cannot be read or is too large to be a script.
bool read_small_file(const char* path, std::string& text)
{
    if (!path)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return false;
    // One byte more than the limit is asked for, so a file that fills the whole buffer is known to
    // be too large.
    text.resize(kMaxScriptBytes + 1);
    const size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (got > kMaxScriptBytes)
        return false;
    text.resize(got);
    return true;
}

// Words are runs of anything but space and tab. Repeated separators make no empty words, and a
// blank line gives none.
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
    // from_chars takes no leading '+' or whitespace, and the end check rejects trailing text, so
    // "12x" fails.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

bool parse_number(std::string_view word, double& value)
{
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars also reads "inf" and "nan", which the finiteness test turns away; numbers out of
    // range fail through ec.
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(value);
}

// "effect <id> <slot>=<value> ...".
bool parse_effect(const std::vector<std::string_view>& words, ScriptEffect& effect)
{
    // Slots not named keep their default 0, and a slot named twice keeps its last value. Example:
    // "effect 5 0=1.5 3=-2" sets slots 0 and 3, if id 5 is known.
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
        // Splitting on '\n' and dropping one trailing '\r' accepts both line endings; a last line
        // without '\n' is still read.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto words = split_words(line);
        // Blank lines and lines whose first word starts with '#' are skipped anywhere, even before
        // the magic line.
        if (words.empty() || words[0].front() == '#')
            continue;
        if (!sawMagic) {
            if (words.size() != 2 || words[0] != kMagic || words[1] != kVersion)
                return false;
            sawMagic = true;
        } else if (words[0] == "size") {
            ScriptHeader& h = script.header;
            // The size must come once and before any effect, each side in 1..kMaxScriptSide.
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
    // A file holding only the magic line, or nothing, is rejected.
    return sawSize;
}

bool usable_rgba(const ImageView& image) { return image.valid() && image.bytesPerPixel == 4; }
} // namespace

bool load_effect_script(const char* path, EffectScript& script)
{
    std::string text;
    EffectScript parsed;
    // Parsing fills a fresh script, so `script` is replaced only after the whole file is accepted.
    if (!read_small_file(path, text) || !parse_script(text, parsed))
        return false;
    script = std::move(parsed);
    return true;
}

bool write_effect_script(const char* path, const EffectScript& script)
{
    const ScriptHeader& h = script.header;
    if (!path || h.width < 1 || h.height < 1 || h.width > kMaxScriptSide || h.height > kMaxScriptSide ||
        int32_t(script.effects.size()) > kMaxScriptEffects)
        return false;
    // Literal text that must match kMagic and kVersion for the file to load again.
    std::string text = "ZEPFX 1\nsize " + std::to_string(h.width) + " " + std::to_string(h.height) + "\n";
    for (const ScriptEffect& fx : script.effects) {
        if (!known_effect(fx.id))
            return false;
        text += "effect " + std::to_string(fx.id);
        for (int32_t slot = 0; slot < kEffectSlots; ++slot) {
            const double v = fx.values[size_t(slot)];
            if (!std::isfinite(v))
                return false;
            // Zero slots are left out because loading starts every slot at 0.
            if (v == 0)
                continue;
            // The shortest text that reads back as the same number.
            char number[64];
            const auto [end, ec] = std::to_chars(number, number + sizeof number, v);
            text += " " + std::to_string(slot) + "=" + std::string(number, end);
        }
        text += "\n";
    }
    // Checked before the file is opened, like the sizes, ids and values above, so a script that
    // could not load back creates no file.
    if (text.size() > kMaxScriptBytes)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    // fflush brings buffered write errors into the result; the unique_ptr deleter closes the file.
    return file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() && std::fflush(file.get()) == 0;
}

bool read_effect_script_header(const char* path, ScriptHeader& header)
{
    // The whole file is parsed, so a header comes back only for a script that would load.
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
    // A built script keeps a 0 x 0 header. A size must be set before writing, since
    // write_effect_script refuses sides under 1.
    script.effects.push_back(ScriptEffect{effectId, {}});
    return int32_t(script.effects.size()) - 1;
}

bool set_script_effect_value(EffectScript& script, int32_t index, int32_t slot, double value)
{
    if (index < 0 || index >= int32_t(script.effects.size()) || slot < 0 || slot >= kEffectSlots)
        return false;
    // The value is not checked here; a non-finite one is kept but makes write_effect_script fail.
    script.effects[size_t(index)].values[size_t(slot)] = value;
    return true;
}

bool render_effect_script(const EffectScript& script, const ImageView& image)
{
    if (!usable_rgba(image) || image.width != script.header.width || image.height != script.header.height)
        return false;
    // Every byte, alpha included, becomes 0, giving transparent black.
    for (int32_t y = 0; y < image.height; ++y)
        std::memset(image.row(y), 0, size_t(image.width) * 4);
    return run_effect_script(script, image);
}

bool run_effect_script(const EffectScript& script, const ImageView& image)
{
    if (!usable_rgba(image))
        return false;
    // Each id must be one script_effect_runner knows; loading and add_script_effect only let such
    // ids in. The header size is not compared with the image here.
    for (const ScriptEffect& fx : script.effects)
        script_effect_runner(fx.id)(fx, image);
    return true;
}
