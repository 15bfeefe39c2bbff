/*
 * Collects picture file paths in the engine's export state. make_pdf then builds a libharu
 * document with one page per picture and deletes the source files only once the document has been
 * written. Each page shows the picture at 96 dpi inside a grey border, with its alpha as a soft
 * mask when needed. In slideshow mode the document opens full screen and pages change with box-in
 * transitions. The PDF goes through the pending-file helpers, and rename_file_no_replace gives a
 * rename that never overwrites an existing name.
 */
#include "io/pdf_export.h"

#include <fcntl.h>
#include <hpdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/last_error.h"
#include "imaging/lib/image_writer.h"
#include "imaging/lib/read_image.h"

namespace {
std::vector<std::string>& pictures() { return engine().exports.pdfPictures; }

void report(const std::string& reason) { set_last_error(("MakePDF: " + reason).c_str()); }

// Pictures are laid out at 96 dots per inch, 72 points to the inch.
constexpr float kPointsPerPixel = 72.0f / 96.0f;
// The border is 20 points on each side, so a 960 x 480 picture (720 x 360 points) gets a 760 x 400
// page.
constexpr float kBorder = 20.0f;
constexpr float kBorderGrey = 196.0f / 255.0f;
// The slideshow: a box closing in over 1 second, every page shown for 4.
constexpr HPDF_TransitionStyle kSlideTransition = HPDF_TS_BOX_IN;
constexpr float kSlideSeconds = 4.0f, kTransitionSeconds = 1.0f;

// libharu reports by callback and then returns an error code; the first error is kept.
void HPDF_STDCALL keep_error(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    // status is the caller's variable handed to HPDF_New; the first nonzero code is kept, and
    // write_document checks it after saving.
    auto* status = static_cast<HPDF_STATUS*>(data);
    if (!*status)
        *status = error ? error : detail;
}

// Lets DocPtr free the document on every early return from write_document.
struct DocFree {
    void operator()(HPDF_Doc doc) const noexcept { HPDF_Free(doc); }
};
using DocPtr = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocFree>;

// The picture as the document's colour image, with a soft mask when any pixel is not opaque.
HPDF_Image load_picture(HPDF_Doc doc, const RgbaImage& picture)
{
    // Splits the RGBA pixels into an RGB plane and an 8-bit alpha plane, which libharu loads as
    // separate images.
    std::vector<uint8_t> colour, alpha;
    colour.reserve(picture.pixels.size() * 3);
    alpha.reserve(picture.pixels.size());
    bool opaque = true;
    for (const Rgba32Pixel& p : picture.pixels) {
        colour.insert(colour.end(), p.c, p.c + 3);
        alpha.push_back(p.c[3]);
        opaque &= p.c[3] == 255;
    }
    const auto w = HPDF_UINT(picture.width), h = HPDF_UINT(picture.height);
    HPDF_Image image = HPDF_LoadRawImageFromMem(doc, colour.data(), w, h, HPDF_CS_DEVICE_RGB, 8);
    // Opaque pictures get no mask; otherwise a mask that cannot be made or attached fails the
    // whole page.
    if (image && !opaque) {
        HPDF_Image mask = HPDF_LoadRawImageFromMem(doc, alpha.data(), w, h, HPDF_CS_DEVICE_GRAY, 8);
        if (!mask || HPDF_Image_AddSMask(image, mask) != HPDF_OK)
            return nullptr;
    }
    return image;
}

bool add_page(HPDF_Doc doc, const RgbaImage& picture, bool slideshow)
{
    HPDF_Image image = load_picture(doc, picture);
    // A page is added only when the image loaded.
    HPDF_Page page = image ? HPDF_AddPage(doc) : nullptr;
    if (!page)
        return false;
    const float w = float(picture.width) * kPointsPerPixel, h = float(picture.height) * kPointsPerPixel;
    // The && chain stops at the first call that does not return HPDF_OK. The page is filled grey
    // and the picture is then drawn inset by the border.
    return HPDF_Page_SetWidth(page, w + 2 * kBorder) == HPDF_OK && HPDF_Page_SetHeight(page, h + 2 * kBorder) == HPDF_OK &&
           HPDF_Page_SetRGBFill(page, kBorderGrey, kBorderGrey, kBorderGrey) == HPDF_OK &&
           HPDF_Page_Rectangle(page, 0, 0, w + 2 * kBorder, h + 2 * kBorder) == HPDF_OK && HPDF_Page_Fill(page) == HPDF_OK &&
           HPDF_Page_DrawImage(page, image, kBorder, kBorder, w, h) == HPDF_OK &&
           (!slideshow || HPDF_Page_SetSlideShow(page, kSlideTransition, kSlideSeconds, kTransitionSeconds) == HPDF_OK);
}

bool write_document(const char* path, const std::vector<std::string>& files, bool slideshow)
{
    if (files.empty()) {
        report("no pictures were added");
        return false;
    }
    HPDF_STATUS status = 0;
    DocPtr doc(HPDF_New(keep_error, &status));
    // Compression is requested for everything, and full-screen mode only for slideshows.
    if (!doc || HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL) != HPDF_OK ||
        (slideshow && HPDF_SetPageMode(doc.get(), HPDF_PAGE_MODE_FULL_SCREEN) != HPDF_OK)) {
        report("the document cannot be started");
        return false;
    }
    // Pictures are read in the order they were added, and the first that cannot be read or placed
    // stops the document.
    for (const std::string& file : files) {
        RgbaImage picture;
        if (!read_image_rgba(file.c_str(), picture)) {
            report("the picture cannot be read: " + file);
            return false;
        }
        if (!add_page(doc.get(), picture, slideshow)) {
            report("the page cannot be made: " + file);
            return false;
        }
    }
    PendingFile pending;
    std::string error;
    if (!open_pending_file(path, pending, error)) {
        report(error);
        return false;
    }
    // The document is saved under the temporary name. A status recorded earlier by the callback
    // also fails it, even when the save itself returned HPDF_OK.
    if (HPDF_SaveToFile(doc.get(), pending.temporary.c_str()) != HPDF_OK || status) {
        report("the document cannot be written");
        return false;
    }
    if (!commit_pending_file(pending, error)) {
        report(error);
        return false;
    }
    return true;
}
} // namespace

void reset_pdf_pictures() { pictures().clear(); }

bool add_pdf_picture(const char* path)
{
    struct stat info {};
    // Only existing regular files are accepted; a missing path or a directory returns false
    // without any error text.
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    pictures().emplace_back(path);
    return true;
}

bool make_pdf(const char* path, bool slideshow)
{
    std::vector<std::string> files;
    // The swap empties the collected list up front, so even a failed make_pdf discards it and the
    // next document starts empty.
    files.swap(pictures());
    if (!write_document(path, files, slideshow))
        return false;
    // Source files are deleted only after the document was committed; failures to delete are
    // ignored.
    for (const std::string& file : files)
        unlink(file.c_str());
    return true;
}

bool rename_file_no_replace(const char* from, const char* to)
{
    if (!from || !to || !*from || !*to)
        return false;
    // With RENAME_NOREPLACE, renameat2 fails rather than replace an existing target.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL and ENOSYS, where the flag or call is unsupported, fall back; any other error,
    // such as a taken name, returns false.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename: a hard link fails on a taken name too.
    return link(from, to) == 0 && unlink(from) == 0;
}
