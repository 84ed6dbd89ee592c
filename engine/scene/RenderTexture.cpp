/*
 * Redirects the director's renderer into a texture between begin() and end(), and shows that same
 * texture through a sprite. The drawing_ pointer is the shared state: while it is set, draw() and
 * clear() go through the renderer; while it is null, draw() does nothing and clear() rewrites the
 * texture's pixels itself. Saving writes the PNG at once or queues a copy for the end of the
 * frame.
 */
#include "engine/scene/RenderTexture.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace eng {

RenderTexture::RenderTexture() = default;

RenderTexture::~RenderTexture() {
    // A renderer must not keep drawing into a picture that is gone.
    end();
}

RenderTexture* RenderTexture::create(int width, int height) {
    auto* picture = new RenderTexture();
    // Sizes below 1 are raised, so create(0, -5) gives a 1 x 1 picture.
    picture->setUp(std::max(width, 1), std::max(height, 1));
    picture->autorelease();
    return picture;
}

void RenderTexture::setUp(int width, int height) {
    texture_ = Texture::createEmpty(width, height);
    sprite_ = Sprite::createWithTexture(texture_.get());
}

// ---- drawing into it -------------------------------------------------------------------------

Renderer* RenderTexture::begin() {
    // A repeated begin() pushes no second target, so a single end() matches any number of them.
    if (drawing_) return drawing_;
    Director* director = Director::instanceIfAny();
    Renderer* renderer = director ? director->getRenderer() : nullptr;
    if (!renderer || !renderer->pushRenderTarget(texture_.get())) return nullptr;
    drawing_ = renderer;
    return renderer;
}

Renderer* RenderTexture::beginWithClear(Color4B color) {
    Renderer* renderer = begin();
    clear(color);
    return renderer;
}

void RenderTexture::draw(Node* node) {
    if (!drawing_ || !node) return;
    AffineTransform parentToWorld;
    DisplayedColor inherited;
    if (Node* parent = node->getParent()) {
        parentToWorld = parent->nodeToWorldTransform();
        DisplayedColor p = parent->getDisplayedColor();
        // The parent's displayed colour already includes its own ancestors; it passes on only what
        // the parent cascades, otherwise the defaults stay.
        if (parent->isCascadeColorEnabled()) inherited.color = p.color;
        if (parent->isCascadeOpacityEnabled()) inherited.opacity = p.opacity;
    }
    node->visit(drawing_, parentToWorld, inherited);
}

void RenderTexture::clear(Color4B color) {
    if (drawing_) {
        drawing_->clear(color);
        return;
    }
    std::vector<uint8_t> pixels(texture_->getPixels().size());
    // Four bytes per pixel: a 2 x 2 picture has 16 bytes, so i takes 0, 4, 8 and 12.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    texture_->setPixels(std::move(pixels));
}

void RenderTexture::end() {
    if (!drawing_) return;
    Renderer* renderer = drawing_;
    drawing_ = nullptr;
    renderer->popRenderTarget();
}

// ---- saving ----------------------------------------------------------------------------------

bool RenderTexture::saveToFile(const std::string& path, std::function<void(bool)> done) {
    Director* director = Director::instanceIfAny();
    Renderer* renderer = director ? director->getRenderer() : nullptr;
    // The null check on renderer comes first and also covers director, which is null only if
    // renderer is.
    bool frameComing = renderer && director->isDrawEveryFrame() && director->isAnimating();
    if (!frameComing) {
        const bool written = texture_->saveToPng(path);
        if (done) done(written);
        return written;
    }
    // The picture as it is now, even if it is drawn over before the frame ends.
    RefPtr<Texture> snapshot(Texture::createWithPixels(texture_->getWidth(), texture_->getHeight(),
                                                       texture_->getPixels()));
    // The lambda holds its own reference to the snapshot, so the write does not need this object
    // to live until then.
    renderer->runAtEndOfFrame([snapshot, path, done = std::move(done)] {
        const bool written = snapshot->saveToPng(path);
        if (done) done(written);
    });
    // Means queued, not written; only `done` learns the outcome.
    return true;
}

}  // namespace eng
