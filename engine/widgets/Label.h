// A node that shows text, rendered with SDL2_ttf into a texture whenever the text changes.
// Owned like any node, by its parent; it owns its text texture. Main thread only.
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace eng {

class Texture;

class Label : public Node {
public:
    /// The TrueType font used when the asked font cannot be opened: the system's own.
#ifdef __ANDROID__
    static constexpr const char* kFallbackFont = "/system/fonts/Roboto-Regular.ttf";
#else
    static constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

    // ---- making ----------------------------------------------------------------------------
    /// A label showing `text` (UTF-8; '\n' breaks lines) in `fontFile` (resolved through
    /// FileUtils) at `fontSize` pixels. A font that does not resolve or open gives one log line
    /// naming it (once per font file) and DejaVu Sans instead. Anchor at the centre. Returns an
    /// autoreleased label.
    static Label* create(const std::string& text, const std::string& fontFile, float fontSize);
    /// Prefer create(), which calls init.
    Label();
    using Node::init;
    /// Sets the text, font and size, and renders; false never (a bad font falls back).
    bool init(const std::string& text, const std::string& fontFile, float fontSize);

    // ---- text ------------------------------------------------------------------------------
    /// Replaces the text and renders it again; the content size becomes the text's size
    /// (0 x 0 for ""). Main thread.
    void setString(const std::string& text);
    const std::string& getString() const {
        return text_;
    }
    /// The colour of the glyphs (white by default); multiplied with the node's colour.
    void setTextColor(Color3B color) {
        textColor_ = color;
    }
    Color3B getTextColor() const {
        return textColor_;
    }
    const std::string& getFontFile() const {
        return fontFile_;
    }
    float getFontSize() const {
        return fontSize_;
    }
    /// The rendered text (white glyphs over transparency), or null for "". Not owned.
    Texture* getTexture() const {
        return texture_.get();
    }

    // ---- drawing ---------------------------------------------------------------------------
    void draw(Renderer* renderer, const AffineTransform& toWorld,
              const DisplayedColor& color) override;
    const char* getTypeName() const override {
        return "Label";
    }

protected:
    ~Label() override;

private:
    void render();

    std::string text_;
    std::string fontFile_;
    float fontSize_ = 12;
    Color3B textColor_;
    RefPtr<Texture> texture_;
};

}  // namespace eng
