#include "imaging/lib/seam_carve.h"

#include <lqr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {
struct CarverDestroy {
    void operator()(LqrCarver* carver) const noexcept { lqr_carver_destroy(carver); }
};

// How strongly a fully selected pixel is kept, against the gradient energy (at most about 1
// per pixel).
constexpr gint kBiasFactor = 1000;
} // namespace

bool seam_carve_width(const ImageView& source, const ImageView& destination, const ImageView& bias)
{
    if (!source.valid() || !destination.valid() || source.bytesPerPixel != 4 || destination.bytesPerPixel != 4 ||
        source.height != destination.height ||
        (bias.valid() && (bias.bytesPerPixel != 2 || bias.width != source.width || bias.height != source.height)))
        return false;
    const int32_t w = source.width, h = source.height;
    // The carver fails on a picture one pixel wide or high (it crashes, or frees what it did not
    // allocate): such a picture is carved with its one column or row doubled, the copy dropped
    // again afterwards.
    const int32_t columns = std::max(w, 2), rows = std::max(h, 2);
    const size_t rowBytes = size_t(columns) * 4;
    // The carver takes the pixel block as its own and frees it with GLib.
    auto* pixels = static_cast<guchar*>(g_try_malloc(rowBytes * size_t(rows)));
    if (!pixels)
        return false;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* from = source.row(std::min(y, h - 1));
        std::memcpy(pixels + y * rowBytes, from, size_t(w) * 4);
        if (columns > w)
            std::memcpy(pixels + y * rowBytes + size_t(w) * 4, from, 4);
    }
    std::unique_ptr<LqrCarver, CarverDestroy> carver(lqr_carver_new(pixels, columns, rows, 4));
    if (!carver) {
        g_free(pixels);
        return false;
    }
    if (lqr_carver_init(carver.get(), 1, 0) != LQR_OK)
        return false;
    if (bias.valid()) {
        std::vector<gdouble> weights(size_t(columns) * size_t(rows));
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < columns; ++x) {
                uint16_t m;
                std::memcpy(&m, bias.row(std::min(y, h - 1)) + int64_t(std::min(x, w - 1)) * 2, 2);
                weights[size_t(y) * size_t(columns) + size_t(x)] = m / 65535.0;
            }
        if (lqr_carver_bias_add(carver.get(), weights.data(), kBiasFactor) != LQR_OK)
            return false;
    }
    if (lqr_carver_resize(carver.get(), destination.width, rows) != LQR_OK || lqr_carver_get_width(carver.get()) != destination.width)
        return false;
    lqr_carver_scan_reset(carver.get());
    gint x, y;
    guchar* rgba;
    while (lqr_carver_scan(carver.get(), &x, &y, &rgba))
        if (x >= 0 && x < destination.width && y >= 0 && y < h)
            std::memcpy(destination.row(y) + int64_t(x) * 4, rgba, 4);
    return true;
}
