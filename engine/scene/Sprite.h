// A node that shows a rectangle of a texture, drawn as two textured triangles through its full
// world transform, tinted by its displayed colour and opacity. Owned like any node, by its
// parent; it retains its frame, and through it the texture. Main thread only.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrame.h"

namespace eng {

class Texture;

class Sprite : public Node {
public:
    // ---- making ----------------------------------------------------------------------------
    /// A sprite that shows nothing until given a texture, a frame or a rectangle. Anchor at the
    /// centre. Returns an autoreleased sprite.
    static Sprite* create();
    /// A sprite showing the whole of image `file` (through the texture cache; a missing file
    /// shows the placeholder checker, with the cache's one log line).
    static Sprite* create(const std::string& file);
    /// A sprite showing the whole of `texture` (retained; null: as create()).
    static Sprite* createWithTexture(Texture* texture);
    /// A sprite showing `rect` (image pixels, from the top-left) of `texture`.
    static Sprite* createWithTexture(Texture* texture, const Rect& rect);
    /// A sprite showing `frame` (retained).
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    /// Puts the anchor at the centre; create() calls it.
    bool init() override;

    // ---- texture ---------------------------------------------------------------------------
    /// Shows the whole of `texture` (retained; null shows nothing) and takes its size as the
    /// content size. Keeps the flips.
    void setTexture(Texture* texture);
    /// The texture shown, or null. Not owned by the caller.
    Texture* getTexture() const;
    /// Shows `rect` (image pixels, x and y from the top-left of the image) of the current
    /// texture; the content size becomes the rectangle's size. Without a texture the rectangle
    /// is drawn in the sprite's colour.
    void setTextureRect(const Rect& rect);
    /// The rectangle shown, in image pixels (the whole texture unless set).
    Rect getTextureRect() const;

    // ---- frame -----------------------------------------------------------------------------
    /// Shows `frame` (retained; null shows nothing): its texture and rectangle. The content size
    /// follows the rectangle. The frame animation action switches frames through this.
    void setSpriteFrame(SpriteFrame* frame);
    /// The frame shown, or null. Not owned by the caller.
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    /// The image file of the current frame (or texture); empty when there is none.
    const std::string& getImageFile() const;

    // ---- look ------------------------------------------------------------------------------
    /// Mirrors the image left-right / top-bottom inside the content box (the box stays).
    void setFlippedX(bool on) { flippedX_ = on; }
    void setFlippedY(bool on) { flippedY_ = on; }
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }
    /// How the image mixes with what is below (alpha blending by default).
    void setBlendMode(BlendMode mode) { blend_ = mode; }
    BlendMode getBlendMode() const { return blend_; }

    // ---- drawing ---------------------------------------------------------------------------
    void draw(Renderer* renderer, const AffineTransform& toWorld,
              const DisplayedColor& color) override;
    const char* getTypeName() const override { return "Sprite"; }

protected:
    ~Sprite() override;

private:
    RefPtr<SpriteFrame> frame_;
    bool flippedX_ = false;
    bool flippedY_ = false;
    BlendMode blend_ = BlendMode::Alpha;
};

}  // namespace eng
