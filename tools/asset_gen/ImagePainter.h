// Draws placeholder images with Cairo and librsvg: an optional shaded base shape, the entry's
// SVG drawings over it and real text in the middle, on a transparent background, written as PNG
// (or JPG); for art review, the file's name and size small in a corner. Owns its fonts and its
// drawing cache.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/asset_gen/Manifest.h"

namespace assetgen {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// Remembers which problems were logged, so that a broken drawing used by a family of eleven
/// files gives one line for its entry, not eleven. Thread-safe; shared by the painters of a run.
class ReportedOnce {
public:
    /// True the first time `key` is seen.
    bool first(const std::string& key);

private:
    std::mutex mutex_;
    std::set<std::string> seen_;
};

/// The parts a drawing's SVG text refers to: `<use href="NAME.svg" .../>` names the drawing
/// NAME, drawn into the box the element gives (x, y, width, height). In order of appearance.
std::vector<std::string> drawingParts(const std::string& svg);

class ImagePainter {
public:
    /// DejaVu Sans, as the Debian package fonts-dejavu-core installs it.
    static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // --- Lifetime ------------------------------------------------------------------------

    /// Reads drawings from `drawingsDir` ("<name>.svg") and opens the label font. When the font
    /// cannot be opened, logs one line naming it and draws images without text. Painters that
    /// share `reported` log a broken drawing once per entry between them; without one, the
    /// painter keeps its own. Not thread-safe: use one painter per thread, made on the thread
    /// that starts the others.
    explicit ImagePainter(std::filesystem::path drawingsDir = {},
                          const std::string& fontPath = kDefaultFont,
                          std::shared_ptr<ReportedOnce> reported = nullptr);
    ~ImagePainter();
    ImagePainter(const ImagePainter&) = delete;
    ImagePainter& operator=(const ImagePainter&) = delete;

    /// True when text is printed (the font opened).
    bool hasFont() const { return font_ != nullptr; }

    /// Art review: every picture whose entry allows it gets its file's name and size in a
    /// corner, for whoever maps pictures to files. Off by default: the game's pictures carry no
    /// such text. A plain placeholder always has its tag, so a broken entry can be found.
    void setTags(bool tags) { tags_ = tags; }

    /// The file of the drawing called `name`.
    std::filesystem::path drawingFile(const std::string& name) const;

    // --- Drawing -------------------------------------------------------------------------

    /// The picture of `entry`: a 32-bit RGBA surface of its size, transparent outside the
    /// shape. A drawing that is missing or broken gives one log line naming the entry and the
    /// drawing (once per entry, whatever the size of its family), and the plain placeholder instead
    /// (as an entry with a `problem` does). Null, with one log line naming the file, only when no
    /// surface can be made. `plain`, when given, is set to whether the plain placeholder was drawn.
    SurfacePtr paint(const ImageSpec& entry, bool* plain = nullptr) const;

    /// Paints `entry` and writes it to `file`: PNG, or JPG (on white, as JPG has no alpha) when
    /// the name ends in ".jpg" or ".jpeg". Creates missing folders, and replaces the file only
    /// once it is complete, so an interrupted build never leaves half a file that looks newer
    /// than its manifest. False, with one log line naming the file, on failure.
    bool write(const ImageSpec& entry, const std::filesystem::path& file,
               bool* plain = nullptr) const;

private:
    /// The SVG text of a drawing, read once; nullopt when the file cannot be read.
    const std::optional<std::string>& drawingText(const std::string& name) const;
    /// `svg` with each part it uses drawn in: the part's own SVG nested in the part's box.
    /// nullopt, with `problem` set, when a part is missing or parts nest too deep.
    std::optional<std::string> withParts(const std::string& svg, int depth,
                                         std::string* problem) const;
    void printLabel(SDL_Surface* target, const ImageSpec& entry) const;
    void printTag(SDL_Surface* target, const ImageSpec& entry) const;

    std::filesystem::path drawingsDir_;
    std::shared_ptr<ReportedOnce> reported_;
    mutable std::map<std::string, std::optional<std::string>> drawings_;
    TTF_Font* font_ = nullptr;  // owned
    bool tags_ = false;
    bool ttfStarted_ = false;
};

}  // namespace assetgen
