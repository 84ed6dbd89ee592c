#include "tools/asset_gen/ImagePainter.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;

constexpr double kBorder = 2.0;  // pixels
constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x, y;
};

// The ten corners of a five-pointed star filling a w x h box, first point up.
std::array<Point, 10> starCorners(double w, double h) {
    std::array<Point, 10> corners{};
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 1.0 : 0.45;
        const double angle = -kPi / 2 + i * kPi / 5;
        corners[static_cast<std::size_t>(i)] = {w / 2 + radius * std::cos(angle) * w / 2,
                                                h / 2 + radius * std::sin(angle) * h / 2};
    }
    return corners;
}

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// How far inside the shape the point lies, in pixels: negative outside. Exact for the
// rectangles and the star, close enough for the ellipse (exact on its axes).
double depthInside(Shape shape, Point p, double w, double h, const std::array<Point, 10>& star) {
    switch (shape) {
        case Shape::Rect:
            return std::min({p.x, w - p.x, p.y, h - p.y});
        case Shape::RoundRect: {
            const double r = std::min(w, h) * 0.2;
            const double cx = std::clamp(p.x, r, w - r);
            const double cy = std::clamp(p.y, r, h - r);
            if (cx == p.x || cy == p.y) return std::min({p.x, w - p.x, p.y, h - p.y});
            return r - std::hypot(p.x - cx, p.y - cy);
        }
        case Shape::Ellipse: {
            // First-order distance to the rim: (1 - k) / |grad k|, with k = 1 on the rim.
            const double a = w / 2, b = h / 2;
            const double nx = (p.x - a) / a, ny = (p.y - b) / b;
            const double k = std::hypot(nx, ny);
            const double gradient = std::hypot(nx / a, ny / b);
            return gradient > 0 ? (1 - k) * k / gradient : std::min(a, b);
        }
        case Shape::Star: {
            bool inside = false;
            double nearest = 1e9;
            for (std::size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
                const Point a = star[i], b = star[j];
                if ((a.y > p.y) != (b.y > p.y) &&
                    p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
                    inside = !inside;
                }
                nearest = std::min(nearest, distanceToSegment(p, a, b));
            }
            return inside ? nearest : -nearest;
        }
    }
    return -1;
}

Rgba darker(Rgba c) {
    auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 3 / 5); };
    // Opaque even on a see-through fill, so a frame or a veil still shows its edge.
    return Rgba{scale(c.r), scale(c.g), scale(c.b), 255};
}

// Dark ink reads better than white above a relative luminance of about 0.18 (where the two
// contrast ratios meet).
bool isLight(Rgba c) {
    auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b) > 0.18;
}

// The share of the width and height that text may use: what lies well inside the shape.
std::pair<double, double> textArea(Shape shape) {
    switch (shape) {
        case Shape::Rect:
            return {0.86, 0.75};
        case Shape::RoundRect:
            return {0.82, 0.72};
        case Shape::Ellipse:
            return {0.7, 0.6};
        case Shape::Star:
            return {0.46, 0.36};
    }
    return {0.5, 0.5};
}

// `text` broken into `count` lines with the longest line as short as possible: after a '_'
// (which stays) or at a ' ' (which goes). Empty when there are too few such places: a word
// cut in two reads worse than a small one.
std::vector<std::string> breakInto(const std::string& text, std::size_t count) {
    std::vector<std::size_t> starts;  // where a new line may begin
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '_') starts.push_back(i + 1);
        if (text[i] == ' ') starts.push_back(i);
    }
    auto piece = [&](std::size_t from, std::size_t to) {
        while (from < to && text[from] == ' ') {
            ++from;
        }
        while (to > from && text[to - 1] == ' ') {
            --to;
        }
        return text.substr(from, to - from);
    };
    std::vector<std::string> best;
    if (starts.size() + 1 < count) return best;
    // Every increasing choice of count - 1 line starts; labels are short, so this stays small.
    std::size_t bestLongest = std::string::npos;
    std::vector<std::size_t> pick(count - 1);
    std::function<void(std::size_t, std::size_t)> choose = [&](std::size_t slot, std::size_t from) {
        if (slot == pick.size()) {
            std::vector<std::string> lines;
            std::size_t begin = 0, longest = 0;
            for (std::size_t k = 0; k <= pick.size(); ++k) {
                const std::size_t end = k < pick.size() ? starts[pick[k]] : text.size();
                lines.push_back(piece(begin, end));
                longest = std::max(longest, lines.back().size());
                begin = end;
            }
            if (longest < bestLongest) {
                bestLongest = longest;
                best = std::move(lines);
            }
            return;
        }
        for (std::size_t g = from; g < starts.size(); ++g) {
            pick[slot] = g;
            choose(slot + 1, g + 1);
        }
    };
    choose(0, 0);
    return best;
}

struct TextBlock {
    std::vector<std::string> lines;
    int points = 0;
};

}  // namespace

ImagePainter::ImagePainter(const std::string& fontPath) {
    if (TTF_Init() != 0) {
        eng::logf("cannot start SDL_ttf (%s): images get no labels", TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    font_ = TTF_OpenFont(fontPath.c_str(), 16);
    if (!font_) {
        eng::logf("cannot open the label font \"%s\" (%s): images get no labels", fontPath.c_str(),
                  TTF_GetError());
        return;
    }
    // Placeholders are read, not admired: crisp hinted glyphs at small sizes.
    TTF_SetFontHinting(font_, TTF_HINTING_LIGHT);
}

ImagePainter::~ImagePainter() {
    if (font_) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
}

SurfacePtr ImagePainter::paint(const ImageSpec& entry) const {
    SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, entry.width, entry.height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        eng::logf("cannot make a %dx%d picture for \"%s\": %s", entry.width, entry.height,
                  entry.path.c_str(), SDL_GetError());
        return nullptr;
    }
    const double w = entry.width, h = entry.height;
    const std::array<Point, 10> star = starCorners(w, h);
    const Rgba edge = entry.outline ? darker(entry.fill) : entry.fill;
    const Uint32 fillPixel =
        SDL_MapRGBA(surface->format, entry.fill.r, entry.fill.g, entry.fill.b, entry.fill.a);
    const Uint32 edgePixel = SDL_MapRGBA(surface->format, edge.r, edge.g, edge.b, edge.a);
    const Uint32 clearPixel = SDL_MapRGBA(surface->format, 0, 0, 0, 0);
    for (int y = 0; y < entry.height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < entry.width; ++x) {
            const double depth = depthInside(entry.shape, {x + 0.5, y + 0.5}, w, h, star);
            row[x] = depth < 0 ? clearPixel : depth < kBorder ? edgePixel : fillPixel;
        }
    }
    printLabel(surface.get(), entry);
    return surface;
}

void ImagePainter::printLabel(SDL_Surface* target, const ImageSpec& entry) const {
    if (!font_ || entry.label.empty()) return;
    TTF_Font* font = font_;
    const auto [widthShare, heightShare] = textArea(entry.shape);
    const int maxWidth = std::max(1, static_cast<int>(entry.width * widthShare));
    const int maxHeight = std::max(1, static_cast<int>(entry.height * heightShare));

    // Whether `lines` fit at `points`.
    auto fits = [&](const std::vector<std::string>& lines, int points) {
        if (TTF_SetFontSize(font, points) != 0) return false;
        for (const std::string& line : lines) {
            int lw = 0, lh = 0;
            if (TTF_SizeUTF8(font, line.c_str(), &lw, &lh) != 0 || lw > maxWidth) return false;
        }
        return TTF_FontHeight(font) * static_cast<int>(lines.size()) <= maxHeight;
    };
    // The largest size from 7 to 96 points at which the lines fit, or 0.
    auto largest = [&](const std::vector<std::string>& lines) {
        int low = 7, high = std::clamp(entry.height / 3, 7, 96), found = 0;
        while (low <= high) {
            const int mid = (low + high) / 2;
            if (fits(lines, mid)) {
                found = mid;
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        return found;
    };

    TextBlock block{{entry.label}, largest({entry.label})};
    for (std::size_t count = 2; count <= 3; ++count) {
        std::vector<std::string> lines = breakInto(entry.label, count);
        if (lines.empty()) break;
        const int points = largest(lines);
        // Another line only when it makes the text clearly bigger.
        if (points > block.points * 6 / 5) block = TextBlock{std::move(lines), points};
    }
    if (block.points == 0) block.points = 7;  // clipped, but still says which file it is

    // The intended size under the label helps an artist who replaces the file.
    const std::string sizeLine = std::to_string(entry.width) + "x" + std::to_string(entry.height);
    const int sizePoints = std::max(7, block.points / 2);
    TTF_SetFontSize(font, sizePoints);
    int sizeWidth = 0, sizeHeight = 0;
    TTF_SizeUTF8(font, sizeLine.c_str(), &sizeWidth, &sizeHeight);
    TTF_SetFontSize(font, block.points);
    int blockHeight = TTF_FontHeight(font) * static_cast<int>(block.lines.size());
    const bool withSize =
        entry.height >= 48 && sizeWidth <= maxWidth && blockHeight + sizeHeight <= maxHeight;
    if (withSize) blockHeight += sizeHeight;

    // On a mostly see-through fill the file's own background is unknown: dark ink, like the
    // border, is the safer guess.
    const Rgba ink = isLight(entry.fill) || entry.fill.a < 128 ? Rgba{30, 30, 30, 255}
                                                               : Rgba{250, 250, 250, 255};
    const SDL_Color colour{ink.r, ink.g, ink.b, ink.a};
    int y = (entry.height - blockHeight) / 2;
    auto blit = [&](const std::string& text) {
        SurfacePtr rendered(TTF_RenderUTF8_Blended(font, text.c_str(), colour));
        if (!rendered) return;
        SDL_SetSurfaceBlendMode(rendered.get(), SDL_BLENDMODE_BLEND);
        SDL_Rect where{(entry.width - rendered->w) / 2, y, rendered->w, rendered->h};
        SDL_BlitSurface(rendered.get(), nullptr, target, &where);
        y += TTF_FontHeight(font);
    };
    for (const std::string& line : block.lines) {
        blit(line);
    }
    if (withSize) {
        TTF_SetFontSize(font, sizePoints);
        blit(sizeLine);
    }
}

bool ImagePainter::write(const ImageSpec& entry, const fs::path& file) const {
    SurfacePtr picture = paint(entry);
    if (!picture) return false;

    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        eng::logf("cannot write image \"%s\": cannot make its folder: %s", file.string().c_str(),
                  ec.message().c_str());
        return false;
    }
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const fs::path partial = file.string() + ".part";
    int saved = -1;
    if (ext == ".jpg" || ext == ".jpeg") {
        SurfacePtr flat(SDL_CreateRGBSurfaceWithFormat(0, entry.width, entry.height, 24,
                                                       SDL_PIXELFORMAT_RGB24));
        if (flat) {
            SDL_FillRect(flat.get(), nullptr, SDL_MapRGB(flat->format, 255, 255, 255));
            SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
            SDL_BlitSurface(picture.get(), nullptr, flat.get(), nullptr);
            saved = IMG_SaveJPG(flat.get(), partial.c_str(), 90);
        }
    } else {
        saved = IMG_SavePNG(picture.get(), partial.c_str());
    }
    if (saved == 0) fs::rename(partial, file, ec);
    if (saved != 0 || ec) {
        eng::logf("cannot write image \"%s\": %s", file.string().c_str(),
                  saved != 0 ? IMG_GetError() : ec.message().c_str());
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

}  // namespace assetgen
