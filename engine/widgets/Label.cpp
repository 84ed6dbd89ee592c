/*
 * Turns a string into a texture of white glyphs and draws it as one tinted quad. init() and
 * setString() store their values and call render(), which takes an open font from a process-wide
 * cache, rasterises the text and adopts the texture's size as the content size. draw() only reads
 * that result, so a colour change needs no new rendering. A failed render leaves no texture, and
 * draw() then does nothing.
 */
#include "engine/widgets/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace eng {
namespace {

// Fonts stay open for the life of the process: labels come and go, font files do not change.
class FontCache {
public:
    static FontCache& getInstance() {
        static FontCache cache;
        return cache;
    }

    // The font to draw `file` with at `size` px: the file, or the fallback with one log line
    // per file that does not open. Null when not even the fallback opens.
    TTF_Font* get(const std::string& file, int size) {
        // A failed start is tried again on the next call, but logged only once.
        if (!TTF_WasInit() && TTF_Init() != 0) {
            if (!initReported_) logf("label: cannot start SDL2_ttf: %s", TTF_GetError());
            initReported_ = true;
            return nullptr;
        }
        if (!file.empty()) {
            FileUtils& files = FileUtils::getInstance();
            std::string path = files.isFileExist(file) ? files.fullPathForFilename(file) : "";
            if (TTF_Font* font = open(path, size)) return font;
            // Keyed by file name without the size, so a file that fails at 12 px and again at 24
            // px gives one line.
            if (reported_.insert(file).second)
                logf("label: font \"%s\" %s; using DejaVu Sans", file.c_str(),
                     path.empty() ? "not found" : "cannot be opened");
        }
        TTF_Font* font = open(Label::kFallbackFont, size);
        if (!font && reported_.insert(Label::kFallbackFont).second)
            logf("label: fallback font \"%s\" cannot be opened: %s; labels stay empty",
                 Label::kFallbackFont, TTF_GetError());
        return font;
    }

    ~FontCache() {
        // Fonts have to be closed while SDL2_ttf is still running, so this loop comes before
        // TTF_Quit().
        for (auto& [key, font] : fonts_)
            TTF_CloseFont(font);
        if (TTF_WasInit()) TTF_Quit();
    }

private:
    TTF_Font* open(const std::string& path, int size) {
        if (path.empty()) return nullptr;
        // An open font has one fixed size: the same file at 12 and 24 px takes two entries.
        auto key = std::make_pair(path, size);
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        std::string why;  // the caller's line says that the font did not open
        SDL_RWops* file = FileUtils::getInstance().openFile(path, &why);
        // The 1 hands the stream to SDL2_ttf, which closes it with the font, or at once if opening
        // fails.
        TTF_Font* font = file ? TTF_OpenFontRW(file, 1, size) : nullptr;
        // Failures are not stored, so the next request tries the file again.
        if (font) fonts_[key] = font;
        return font;
    }

    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::set<std::string> reported_;
    bool initReported_ = false;
};

}  // namespace

Label::Label() = default;
Label::~Label() = default;

Label* Label::create(const std::string& text, const std::string& fontFile, float fontSize) {
    return makeAutoreleased<Label>(text, fontFile, fontSize);
}

bool Label::init(const std::string& text, const std::string& fontFile, float fontSize) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    text_ = text;
    fontFile_ = fontFile;
    // NaN, infinities and sizes below 1 become 12.
    fontSize_ = std::isfinite(fontSize) && fontSize >= 1 ? fontSize : 12;
    render();
    return true;
}

void Label::setString(const std::string& text) {
    // Equal text is skipped only if it was rendered; after a failed render, setting the same
    // string tries again.
    if (text == text_ && (texture_ || text.empty())) return;
    text_ = text;
    render();
}

void Label::render() {
    // Cleared first, so that every early return below leaves an empty label of size 0 x 0.
    texture_.reset();
    setContentSize({});
    if (text_.empty()) return;
    // Rounded to whole pixels for the font only: 12.6 opens 13 px, while getFontSize() still gives
    // 12.6.
    TTF_Font* font =
        FontCache::getInstance().get(fontFile_, static_cast<int>(std::lround(fontSize_)));
    if (!font) return;
    // White glyphs: the text colour and the node's colour tint them at draw time.
    SDL_Surface* glyphs =
        TTF_RenderUTF8_Blended_Wrapped(font, text_.c_str(), {255, 255, 255, 255}, 0);
    if (!glyphs) {
        logf("label: cannot render \"%s\": %s", text_.c_str(), TTF_GetError());
        return;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(glyphs);
    if (!rgba) return;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rgba->w) *
                                static_cast<std::size_t>(rgba->h) * 4);
    // Surface rows may be padded to a larger pitch, so they are copied one by one into a buffer
    // without gaps.
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&pixels[y * row],
                    static_cast<const uint8_t*>(rgba->pixels) +
                        static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    row);
    SDL_UnlockSurface(rgba);
    texture_ = Texture::createWithPixels(rgba->w, rgba->h, std::move(pixels));
    SDL_FreeSurface(rgba);
    setContentSize(texture_->getContentSize());
}

void Label::draw(Renderer* renderer, const AffineTransform& toWorld, const DisplayedColor& color) {
    if (!renderer || !texture_) return;
    // The quad spans the content size, so a size set from outside stretches the text until the
    // next render.
    Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0) return;
    // Integer product scaled back to 0..255: 200 tinted by 128 gives 100.
    Color4B c{static_cast<uint8_t>(textColor_.r * color.color.r / 255),
              static_cast<uint8_t>(textColor_.g * color.color.g / 255),
              static_cast<uint8_t>(textColor_.b * color.color.b / 255), color.opacity};
    // The first image row is the top of the text, so the lower corners (y = 0) take v = 1.
    Vertex quad[4] = {
        {toWorld.apply(Vec2{0, 0}), c, {0, 1}},
        {toWorld.apply(Vec2{size.width, 0}), c, {1, 1}},
        {toWorld.apply(Vec2{0, size.height}), c, {0, 0}},
        {toWorld.apply(Vec2{size.width, size.height}), c, {1, 0}},
    };
    static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
    renderer->drawTriangles(texture_.get(), quad, 4, kIndices, 6, BlendMode::Alpha);
}

}  // namespace eng
