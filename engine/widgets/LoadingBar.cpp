/*
 * Draws a texture cut to a fraction of its width. loadTexture() goes through setTexture(), which
 * also sets the content size, while setPercent() only stores a clamped number. draw() combines the
 * two with the direction on each call, so the setters can be called in any order.
 */
#include "engine/widgets/LoadingBar.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace eng {

LoadingBar::~LoadingBar() = default;

LoadingBar* LoadingBar::create() {
    return makeAutoreleased<LoadingBar>();
}

LoadingBar* LoadingBar::create(const std::string& file, float percent) {
    LoadingBar* bar = create();
    if (bar) {
        bar->loadTexture(file);
        bar->setPercent(percent);
    }
    return bar;
}

bool LoadingBar::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void LoadingBar::loadTexture(const std::string& file) {
    // An empty name clears the image without asking the cache.
    setTexture(file.empty() ? nullptr : TextureCache::getInstance().addImage(file));
}

void LoadingBar::setTexture(Texture* texture) {
    texture_ = texture;
    setContentSize(texture ? texture->getContentSize() : Size{});
}

const std::string& LoadingBar::getImageFile() const {
    static const std::string kNone;
    return texture_ ? texture_->getSourceFile() : kNone;
}

void LoadingBar::setPercent(float percent) {
    // NaN needs its own test: its comparisons are false, so clamp would pass it through.
    percent_ = std::isnan(percent) ? 0 : std::clamp(percent, 0.0f, 100.0f);
}

void LoadingBar::draw(Renderer* renderer, const AffineTransform& toWorld,
                      const DisplayedColor& color) {
    if (!renderer || !texture_ || percent_ <= 0) return;
    Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0) return;
    float part = percent_ / 100;
    // The shown part keeps its place in the image: it is cut, not squeezed.
    float x0 = 0, x1 = part;
    // At 25 % of a bar 200 wide, LeftToRight covers x 0 to 50 with u 0 to 0.25; RightToLeft covers
    // x 150 to 200 with u 0.75 to 1.
    if (direction_ == Direction::RightToLeft) x0 = 1 - part, x1 = 1;
    Color4B c{color.color.r, color.color.g, color.color.b, color.opacity};
    // The same fractions serve as position and as texture coordinate, which keeps the image at its
    // full scale.
    Vertex quad[4] = {
        {toWorld.apply(Vec2{x0 * size.width, 0}), c, {x0, 1}},
        {toWorld.apply(Vec2{x1 * size.width, 0}), c, {x1, 1}},
        {toWorld.apply(Vec2{x0 * size.width, size.height}), c, {x0, 0}},
        {toWorld.apply(Vec2{x1 * size.width, size.height}), c, {x1, 0}},
    };
    static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
    renderer->drawTriangles(texture_.get(), quad, 4, kIndices, 6, BlendMode::Alpha);
}

}  // namespace eng
