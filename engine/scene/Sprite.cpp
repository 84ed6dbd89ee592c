/*
 * Shows part or all of a texture as a quad that fills the node's content box. The factories and
 * setters that choose an image all end in setSpriteFrame(), which stores the frame and takes the
 * content size from its effective rectangle. draw() asks the frame again for texture and
 * rectangle, turns image pixels into 0..1 texture coordinates and hands two triangles to the
 * renderer.
 */
#include "engine/scene/Sprite.h"

#include <utility>

#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace eng {

Sprite::~Sprite() = default;

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

Sprite* Sprite::create() {
    return makeAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* sprite = create();
    // The empty rectangle means the whole image, so setSpriteFrame() needs the image's size and
    // the file is loaded here, not at the first draw.
    if (sprite) sprite->setSpriteFrame(SpriteFrame::create(file, Rect{}));
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    Sprite* sprite = create();
    // A null texture leaves the sprite without a frame. The overload with a rectangle makes a
    // frame even then, which draws as plain colour.
    if (sprite && texture) sprite->setTexture(texture);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture* texture, const Rect& rect) {
    Sprite* sprite = create();
    if (sprite) sprite->setSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Sprite* sprite = create();
    if (sprite) sprite->setSpriteFrame(frame);
    return sprite;
}

// ---- texture ---------------------------------------------------------------------------------

void Sprite::setTexture(Texture* texture) {
    setSpriteFrame(texture ? SpriteFrame::createWithTexture(texture, Rect{}) : nullptr);
}

Texture* Sprite::getTexture() const {
    return frame_ ? frame_->getTexture() : nullptr;
}

void Sprite::setTextureRect(const Rect& rect) {
    // Builds a new frame instead of changing the current one, which other sprites may share.
    setSpriteFrame(SpriteFrame::createWithTexture(getTexture(), rect));
}

Rect Sprite::getTextureRect() const {
    return frame_ ? frame_->getEffectiveRect() : Rect{};
}

// ---- frame -----------------------------------------------------------------------------------

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    frame_ = frame;
    // Overwrites a content size set by hand. A frame with a rectangle of its own answers without
    // loading its texture.
    setContentSize(frame ? frame->getEffectiveRect().size : Size{});
}

const std::string& Sprite::getImageFile() const {
    static const std::string kNone;
    return frame_ ? frame_->getTextureFile() : kNone;
}

// ---- drawing ---------------------------------------------------------------------------------

void Sprite::draw(Renderer* renderer, const AffineTransform& toWorld, const DisplayedColor& color) {
    if (!renderer || !frame_) return;
    Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0) return;
    Texture* texture = frame_->getTexture();
    Rect rect = frame_->getEffectiveRect();
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (texture) {
        auto tw = static_cast<float>(texture->getWidth());
        auto th = static_cast<float>(texture->getHeight());
        // A rectangle at x 32, 32 wide, in a texture 128 wide gives u0 = 0.25 and u1 = 0.5.
        u0 = rect.getMinX() / tw;
        u1 = rect.getMaxX() / tw;
        v0 = rect.getMinY() / th;  // top row of the rectangle
        v1 = rect.getMaxY() / th;
    }
    if (flippedX_) std::swap(u0, u1);
    if (flippedY_) std::swap(v0, v1);

    // The image fills the content box, whatever its size.
    Color4B c{color.color.r, color.color.g, color.color.b, color.opacity};
    // Corners run bottom-left, bottom-right, top-left, top-right. Node y grows upwards while image
    // rows run down, so the lower corners take v1.
    Vertex quad[4] = {
        {toWorld.apply(Vec2{0, 0}), c, {u0, v1}},
        {toWorld.apply(Vec2{size.width, 0}), c, {u1, v1}},
        {toWorld.apply(Vec2{0, size.height}), c, {u0, v0}},
        {toWorld.apply(Vec2{size.width, size.height}), c, {u1, v0}},
    };
    static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
    renderer->drawTriangles(texture, quad, 4, kIndices, 6, blend_);
}

}  // namespace eng
