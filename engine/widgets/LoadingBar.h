// A progress bar: an image of which only `percent` % of the width is drawn, from the left or
// from the right. Owned like any node, by its parent; it retains its texture. Main thread only.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace eng {

class Texture;

class LoadingBar : public Node {
public:
    enum class Direction {
        LeftToRight,  // fills from the left edge
        RightToLeft,  // fills from the right edge
    };

    // ---- making ----------------------------------------------------------------------------
    /// A bar without an image (draws nothing). Anchor at the centre. Autoreleased.
    static LoadingBar* create();
    /// A bar of image `file` (through the texture cache; a missing file shows the placeholder
    /// with one log line) at `percent`. The content size is the image's. Autoreleased.
    static LoadingBar* create(const std::string& file, float percent = 0);
    /// Puts the anchor at the centre; create() calls it.
    bool init() override;

    // ---- image -----------------------------------------------------------------------------
    /// Shows image `file`; the content size becomes the image's size.
    void loadTexture(const std::string& file);
    /// Shows `texture` (retained; null shows nothing); the content size becomes its size.
    void setTexture(Texture* texture);
    Texture* getTexture() const { return texture_.get(); }
    /// The image file, or "" (made from a texture in memory, or none).
    const std::string& getImageFile() const;

    // ---- progress --------------------------------------------------------------------------
    /// Sets how much of the bar shows, clamped to 0..100 (NaN counts as 0).
    void setPercent(float percent);
    float getPercent() const { return percent_; }
    void setDirection(Direction direction) { direction_ = direction; }
    Direction getDirection() const { return direction_; }

    // ---- drawing ---------------------------------------------------------------------------
    void draw(Renderer* renderer, const AffineTransform& toWorld,
              const DisplayedColor& color) override;
    const char* getTypeName() const override { return "LoadingBar"; }

protected:
    ~LoadingBar() override;

private:
    RefPtr<Texture> texture_;
    float percent_ = 0;
    Direction direction_ = Direction::LeftToRight;
};

}  // namespace eng
