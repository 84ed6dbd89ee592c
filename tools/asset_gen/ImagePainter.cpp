#include "tools/asset_gen/ImagePainter.h"

#include <SDL_image.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;

constexpr double kBorder = 2.0;  // pixels
constexpr double kPi = 3.14159265358979323846;

struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;

Rgba mix(Rgba c, Rgba with, double share) {
    auto blend = [share](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * share));
    };
    return Rgba{blend(c.r, with.r), blend(c.g, with.g), blend(c.b, with.b), c.a};
}

Rgba darker(Rgba c) {
    auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 3 / 5); };
    // Opaque even on a see-through fill, so a frame or a veil still shows its edge.
    return Rgba{scale(c.r), scale(c.g), scale(c.b), 255};
}

void setSource(cairo_t* cr, Rgba c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// The outline of `shape` filling the box (x, y, w, h).
void shapePath(cairo_t* cr, Shape shape, double x, double y, double w, double h) {
    cairo_new_path(cr);
    switch (shape) {
        case Shape::Rect:
        case Shape::None:
            cairo_rectangle(cr, x, y, w, h);
            return;
        case Shape::RoundRect: {
            const double r = std::min(w, h) * 0.2;
            cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
            cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
            cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
            cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
            cairo_close_path(cr);
            return;
        }
        case Shape::Ellipse:
            cairo_save(cr);
            cairo_translate(cr, x + w / 2, y + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
            return;
        case Shape::Star:
            // Five points, the first one up; the inner corners at 0.45 of the outer radius.
            for (int i = 0; i < 10; ++i) {
                const double radius = i % 2 == 0 ? 1.0 : 0.45;
                const double angle = -kPi / 2 + i * kPi / 5;
                const double px = x + w / 2 + radius * std::cos(angle) * w / 2;
                const double py = y + h / 2 + radius * std::sin(angle) * h / 2;
                i == 0 ? cairo_move_to(cr, px, py) : cairo_line_to(cr, px, py);
            }
            cairo_close_path(cr);
            return;
    }
}

// The base shape: an opaque outlined fill is shaded from light at the top to a little darker
// at the bottom (the fill itself in the middle); a see-through or borderless one is flat, so
// veils, shadows and the white particle textures stay exactly their colour.
void paintShape(cairo_t* cr, const ImageSpec& entry, Shape shape, Rgba fill, bool outline) {
    const double w = entry.width, h = entry.height;
    const double inset = outline ? kBorder / 2 : 0;
    shapePath(cr, shape, inset, inset, w - 2 * inset, h - 2 * inset);
    if (outline && fill.a == 255) {
        const Rgba top = mix(fill, Rgba{255, 255, 255, 255}, 0.35);
        const Rgba bottom = mix(fill, Rgba{0, 0, 0, 255}, 0.12);
        std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> gradient(
            cairo_pattern_create_linear(0, 0, 0, h), cairo_pattern_destroy);
        cairo_pattern_add_color_stop_rgb(gradient.get(), 0, top.r / 255.0, top.g / 255.0,
                                         top.b / 255.0);
        cairo_pattern_add_color_stop_rgb(gradient.get(), 0.5, fill.r / 255.0, fill.g / 255.0,
                                         fill.b / 255.0);
        cairo_pattern_add_color_stop_rgb(gradient.get(), 1, bottom.r / 255.0, bottom.g / 255.0,
                                         bottom.b / 255.0);
        cairo_set_source(cr, gradient.get());
    } else {
        setSource(cr, fill);
    }
    cairo_fill_preserve(cr);
    if (outline) {
        setSource(cr, darker(fill));
        cairo_set_line_width(cr, kBorder);
        // Square corners stay square (and solid): a background must cover the window's corners.
        cairo_set_line_join(cr,
                            shape == Shape::Rect ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
}

// The colour words of a drawing and what they stand for.
std::string cssColour(Rgba c) {
    char text[48];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", c.r, c.g, c.b, c.a / 255.0);
    return text;
}

std::optional<Rgba> colourWord(std::string_view word, const ImageSpec& entry) {
    const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
    if (word == "fill") return entry.fill;
    if (word == "light") return mix(entry.fill, white, 0.45);
    if (word == "shade") return mix(entry.fill, black, 0.3);
    if (word == "deep") return mix(entry.fill, black, 0.55);
    if (word == "accent") return entry.accent;
    if (word == "accentlight") return mix(entry.accent, white, 0.45);
    if (word == "accentshade") return mix(entry.accent, black, 0.3);
    return std::nullopt;
}

// `svg` with every colour word "@fill", "@shade", ... replaced; an unknown word is a problem.
std::optional<std::string> fillColourWords(const std::string& svg, const ImageSpec& entry,
                                           std::string* problem) {
    std::string out;
    out.reserve(svg.size());
    std::size_t i = 0;
    while (i < svg.size()) {
        if (svg[i] != '@') {
            out += svg[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < svg.size() && std::islower(static_cast<unsigned char>(svg[end]))) {
            ++end;
        }
        const std::string_view word(svg.data() + i + 1, end - i - 1);
        const std::optional<Rgba> colour = colourWord(word, entry);
        if (!colour) {
            *problem = "unknown colour word \"@" + std::string(word) + "\"";
            return std::nullopt;
        }
        out += cssColour(*colour);
        i = end;
    }
    return out;
}

// Renders one SVG over the whole picture; false with `problem` set when it is broken.
bool renderSvg(cairo_t* cr, const std::string& svg, const ImageSpec& entry, std::string* problem) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    bool ok = handle != nullptr;
    if (ok) {
        const RsvgRectangle viewport{0, 0, static_cast<double>(entry.width),
                                     static_cast<double>(entry.height)};
        ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
        g_object_unref(handle);
    }
    if (!ok) {
        *problem = error ? error->message : "cannot be drawn";
        if (error) g_error_free(error);
    }
    return ok;
}

// Cairo's premultiplied native-endian ARGB into SDL's RGBA32, straight alpha.
SurfacePtr toSdl(cairo_surface_t* image, int w, int h) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) return nullptr;
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        auto* to = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = from[x];
            const unsigned a = p >> 24;
            auto straight = [a](unsigned v) {
                return static_cast<std::uint8_t>(a == 0 ? 0
                                                        : std::min(255u, (v * 255 + a / 2) / a));
            };
            to[4 * x + 0] = straight((p >> 16) & 0xff);
            to[4 * x + 1] = straight((p >> 8) & 0xff);
            to[4 * x + 2] = straight(p & 0xff);
            to[4 * x + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return surface;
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
        case Shape::None:
            return {0.8, 0.7};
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

// A part: `<use href="NAME.svg" x=".." y=".." width=".." height=".."/>` (or xlink:href). A
// `<use>` of an element of the same file ("#id") is left to librsvg.
const std::regex kPartUse(R"re(<use\b([^>]*?)/>)re");
const std::regex kAttribute(R"re(([A-Za-z][\w:-]*)\s*=\s*"([^"]*)")re");
constexpr int kMaxPartDepth = 4;

std::map<std::string, std::string> attributesOf(const std::string& text) {
    std::map<std::string, std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kAttribute);
         it != std::sregex_iterator(); ++it) {
        out[(*it)[1].str()] = (*it)[2].str();
    }
    return out;
}

// The drawing a `<use>` names, or "" when it names no drawing file.
std::string partName(const std::map<std::string, std::string>& attributes) {
    auto href = attributes.find("href");
    if (href == attributes.end()) href = attributes.find("xlink:href");
    if (href == attributes.end()) return {};
    const std::string& target = href->second;
    if (target.size() <= 4 || target.find('#') != std::string::npos ||
        target.compare(target.size() - 4, 4, ".svg") != 0)
        return {};
    return target.substr(0, target.size() - 4);
}

}  // namespace

std::vector<std::string> drawingParts(const std::string& svg) {
    std::vector<std::string> parts;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kPartUse);
         it != std::sregex_iterator(); ++it) {
        std::string name = partName(attributesOf((*it)[1].str()));
        if (!name.empty()) parts.push_back(std::move(name));
    }
    return parts;
}

bool ReportedOnce::first(const std::string& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return seen_.insert(key).second;
}

ImagePainter::ImagePainter(fs::path drawingsDir, const std::string& fontPath,
                           std::shared_ptr<ReportedOnce> reported)
    : drawingsDir_(std::move(drawingsDir)),
      reported_(reported ? std::move(reported) : std::make_shared<ReportedOnce>()) {
    if (TTF_Init() != 0) {
        eng::logf("cannot start SDL_ttf (%s): images get no text", TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    font_ = TTF_OpenFont(fontPath.c_str(), 16);
    if (!font_) {
        eng::logf("cannot open the label font \"%s\" (%s): images get no text", fontPath.c_str(),
                  TTF_GetError());
        return;
    }
    // Tags are read, not admired: crisp hinted glyphs at small sizes.
    TTF_SetFontHinting(font_, TTF_HINTING_LIGHT);
}

ImagePainter::~ImagePainter() {
    if (font_) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
}

fs::path ImagePainter::drawingFile(const std::string& name) const {
    return drawingsDir_ / (name + ".svg");
}

const std::optional<std::string>& ImagePainter::drawingText(const std::string& name) const {
    auto [it, fresh] = drawings_.try_emplace(name);
    if (fresh) {
        std::ifstream in(drawingFile(name), std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            if (!in.bad()) it->second = std::move(text);
        }
    }
    return it->second;
}

std::optional<std::string> ImagePainter::withParts(const std::string& svg, int depth,
                                                   std::string* problem) const {
    std::string out;
    std::size_t from = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kPartUse);
         it != std::sregex_iterator(); ++it) {
        const std::map<std::string, std::string> attributes = attributesOf((*it)[1].str());
        const std::string name = partName(attributes);
        if (name.empty()) continue;
        if (depth >= kMaxPartDepth) {
            *problem = "part \"" + name + "\": parts nested more than " +
                       std::to_string(kMaxPartDepth) + " deep";
            return std::nullopt;
        }
        const std::optional<std::string>& text = drawingText(name);
        if (!text) {
            *problem = "part \"" + name + "\": no drawing \"" + drawingFile(name).string() + "\"";
            return std::nullopt;
        }
        std::optional<std::string> part = withParts(*text, depth + 1, problem);
        if (!part) return std::nullopt;
        // The part's root element becomes a nested viewport in the box of the <use>.
        const std::size_t open = part->find("<svg");
        const std::size_t openEnd = open == std::string::npos ? open : part->find('>', open);
        const bool empty = openEnd != std::string::npos && (*part)[openEnd - 1] == '/';
        const std::size_t close = empty ? openEnd + 1 : part->rfind("</svg>");
        if (openEnd == std::string::npos || close == std::string::npos || close <= openEnd) {
            *problem = "part \"" + name + "\": not an SVG drawing";
            return std::nullopt;
        }
        const std::map<std::string, std::string> root =
            attributesOf(part->substr(open, openEnd - open));
        std::string nested = "<svg overflow=\"visible\"";
        for (const char* key : {"x", "y", "width", "height"}) {
            if (auto a = attributes.find(key); a != attributes.end())
                nested += std::string(" ") + key + "=\"" + a->second + "\"";
        }
        for (const char* key : {"viewBox", "preserveAspectRatio"}) {
            if (auto a = root.find(key); a != root.end())
                nested += std::string(" ") + key + "=\"" + a->second + "\"";
        }
        nested += ">" + part->substr(openEnd + 1, close - openEnd - 1) + "</svg>";
        out.append(svg, from, static_cast<std::size_t>(it->position()) - from);
        out += nested;
        from = static_cast<std::size_t>(it->position() + it->length());
    }
    out.append(svg, from, std::string::npos);
    return out;
}

SurfacePtr ImagePainter::paint(const ImageSpec& entry, bool* drawnPlain) const {
    const int w = entry.width, h = entry.height;
    CairoSurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    CairoPtr cr(cairo_create(image.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        eng::logf("cannot make a %dx%d picture for \"%s\": %s", w, h, entry.path.c_str(),
                  cairo_status_to_string(cairo_status(cr.get())));
        return nullptr;
    }
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_GOOD);

    bool plain = !entry.problem.empty();
    if (!plain) {
        if (entry.shape != Shape::None)
            paintShape(cr.get(), entry, entry.shape, entry.fill, entry.outline);
        for (const std::string& name : entry.drawings) {
            std::string problem;
            const std::optional<std::string>& text = drawingText(name);
            std::optional<std::string> svg;
            if (!text) {
                problem = "no drawing \"" + drawingFile(name).string() + "\"";
            } else if (std::optional<std::string> whole = withParts(*text, 0, &problem)) {
                svg = fillColourWords(*whole, entry, &problem);
            }
            if (svg && renderSvg(cr.get(), *svg, entry, &problem)) continue;
            if (reported_->first(entry.origin + '\n' + name)) {
                eng::logf("%s: drawing \"%s\": %s (plain placeholder)", entry.origin.c_str(),
                          name.c_str(), problem.c_str());
            }
            plain = true;
            break;
        }
    }
    if (plain) {
        // Whatever was drawn goes: a plain grey card says "something is wrong with this one".
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
        paintShape(cr.get(), entry, Shape::RoundRect, Rgba{206, 212, 218, 255}, true);
    }

    SurfacePtr surface = toSdl(image.get(), w, h);
    if (!surface) {
        eng::logf("cannot make a %dx%d picture for \"%s\": %s", w, h, entry.path.c_str(),
                  SDL_GetError());
        return nullptr;
    }
    if (drawnPlain) *drawnPlain = plain;
    if (!plain) printLabel(surface.get(), entry);
    if ((tags_ && entry.tag) || plain) printTag(surface.get(), entry);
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
    if (block.points == 0) block.points = 7;  // clipped, but still there

    TTF_SetFontSize(font, block.points);
    const int blockHeight = TTF_FontHeight(font) * static_cast<int>(block.lines.size());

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
}

void ImagePainter::printTag(SDL_Surface* target, const ImageSpec& entry) const {
    if (!font_) return;
    const int w = entry.width, h = entry.height;
    const std::string name = fs::path(entry.path).stem().string();
    const std::string full = name + " " + std::to_string(w) + "x" + std::to_string(h);
    // As small as an artist can still read, and never a large share of the picture.
    int points = std::clamp(std::min(w, h) / 10, 7, 9);
    SurfacePtr text;
    for (const std::string* candidate : {&full, &name}) {
        for (int p = points; p >= 6 && !text; --p) {
            int tw = 0, th = 0;
            if (TTF_SetFontSize(font_, p) != 0) continue;
            if (TTF_SizeUTF8(font_, candidate->c_str(), &tw, &th) != 0) continue;
            if (tw + 6 > w || th + 4 > h / 2) continue;
            text.reset(
                TTF_RenderUTF8_Blended(font_, candidate->c_str(), SDL_Color{40, 40, 40, 255}));
            points = p;
        }
        if (text) break;
    }
    if (!text) return;
    SDL_Surface* glyphs = SDL_ConvertSurfaceFormat(text.get(), SDL_PIXELFORMAT_RGBA32, 0);
    if (!glyphs) return;
    text.reset(glyphs);

    // A corner (or the bottom edge's middle) where the picture is solid under the tag, so it
    // stays inside the shape and off the middle and the top (a figure's head), where the
    // drawing says what it is.
    const int tw = text->w + 4, th = text->h;
    const std::array<std::pair<int, int>, 5> places = {{{2, h - th - 2},
                                                        {w - tw - 2, h - th - 2},
                                                        {2, 2},
                                                        {w - tw - 2, 2},
                                                        {(w - tw) / 2, h - th - 2}}};
    auto* pixels = static_cast<std::uint8_t*>(target->pixels);
    auto alphaAt = [&](int x, int y) { return pixels[y * target->pitch + 4 * x + 3]; };
    double bestCover = -1;
    std::pair<int, int> best{0, 0};
    for (const auto& [px, py] : places) {
        if (px < 0 || py < 0 || px + tw > w || py + th > h) continue;
        long sum = 0;
        for (int y = py; y < py + th; ++y) {
            for (int x = px; x < px + tw; ++x) {
                sum += alphaAt(x, y);
            }
        }
        const double cover = sum / (255.0 * tw * th);
        if (cover > bestCover + 0.02) {
            bestCover = cover;
            best = {px, py};
        }
    }
    if (bestCover < 0.5) return;  // nowhere solid enough: a tag would float in the air

    // A pale plate under dark letters reads on any colour; both take the picture's own alpha,
    // so nothing is drawn where the picture is see-through.
    const auto* glyphRows = static_cast<const std::uint8_t*>(text->pixels);
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            std::uint8_t* p = pixels + (best.second + y) * target->pitch + 4 * (best.first + x);
            const int gx = x - 2;
            const double ink =
                gx >= 0 && gx < text->w ? glyphRows[y * text->pitch + 4 * gx + 3] / 255.0 : 0;
            const double plate = 0.55;
            for (int c = 0; c < 3; ++c) {
                const double under = p[c];
                const double withPlate = under + (235 - under) * plate;
                p[c] = static_cast<std::uint8_t>(std::lround(withPlate + (40 - withPlate) * ink));
            }
        }
    }
}

namespace {

// Writes an RGBA32 surface as a PNG whose rows are unfiltered and lightly deflated (libpng's
// fast mode): the game decodes such files several times faster than ones with adaptive, mostly
// Paeth, filters at the default level, and flat placeholder art compresses about as well.
// Returns 0 on success, as SDL_image does.
int writeFastPng(const SDL_Surface& picture, const fs::path& file, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.w);
    image.height = static_cast<png_uint_32>(picture.h);
    image.format = PNG_FORMAT_RGBA;
    image.flags = PNG_IMAGE_FLAG_FAST;
    if (png_image_write_to_file(&image, file.c_str(), 0, picture.pixels, picture.pitch, nullptr))
        return 0;
    error = image.message;
    png_image_free(&image);
    return -1;
}

}  // namespace

bool ImagePainter::write(const ImageSpec& entry, const fs::path& file, bool* plain) const {
    SurfacePtr picture = paint(entry, plain);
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
    std::string pngError;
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
        saved = writeFastPng(*picture, partial, pngError);
    }
    if (saved == 0) fs::rename(partial, file, ec);
    if (saved != 0 || ec) {
        const char* why = pngError.empty() ? IMG_GetError() : pngError.c_str();
        eng::logf("cannot write image \"%s\": %s", file.string().c_str(),
                  saved != 0 ? why : ec.message().c_str());
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

}  // namespace assetgen
