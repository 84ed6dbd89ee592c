// Draws placeholder images: a filled shape with a 2-px darker border and its label in the
// middle, on a transparent background, written as PNG (or JPG). Owns its label font.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tools/asset_gen/Manifest.h"

namespace assetgen {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class ImagePainter {
public:
    /// DejaVu Sans, as the Debian package fonts-dejavu-core installs it.
    static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // --- Lifetime ------------------------------------------------------------------------

    /// Opens the label font. When it cannot be opened, logs one line naming the font and
    /// draws images without labels. Not thread-safe: use one painter per thread.
    explicit ImagePainter(const std::string& fontPath = kDefaultFont);
    ~ImagePainter();
    ImagePainter(const ImagePainter&) = delete;
    ImagePainter& operator=(const ImagePainter&) = delete;

    /// True when labels are printed (the font opened).
    bool hasFont() const { return font_ != nullptr; }

    // --- Drawing -------------------------------------------------------------------------

    /// The picture of `entry`: a 32-bit RGBA surface of its size, transparent outside the
    /// shape. Null, with one log line naming the file, only when SDL cannot make a surface.
    SurfacePtr paint(const ImageSpec& entry) const;

    /// Paints `entry` and writes it to `file`: PNG, or JPG (on white, as JPG has no alpha) when
    /// the name ends in ".jpg" or ".jpeg". Creates missing folders, and replaces the file only
    /// once it is complete, so an interrupted build never leaves half a file that looks newer
    /// than its manifest. False, with one log line naming the file, on failure.
    bool write(const ImageSpec& entry, const std::filesystem::path& file) const;

private:
    void printLabel(SDL_Surface* target, const ImageSpec& entry) const;

    TTF_Font* font_ = nullptr;  // owned
    bool ttfStarted_ = false;
};

}  // namespace assetgen
