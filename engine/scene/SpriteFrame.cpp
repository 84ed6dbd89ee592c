/*
 * Ties a rectangle to a texture that is either given at creation or fetched by file name when
 * first needed. resolved_ records that the texture question is settled, so the const getters can
 * load once and reuse the result.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace eng {

SpriteFrame::SpriteFrame(std::string textureFile, Rect rect)
    : textureFile_(std::move(textureFile)), rect_(rect) {}

SpriteFrame::~SpriteFrame() = default;

SpriteFrame* SpriteFrame::create(std::string textureFile, Rect rect) {
    auto* frame = new SpriteFrame(std::move(textureFile), rect);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture* texture, Rect rect) {
    auto* frame = new SpriteFrame(std::string(), rect);
    frame->texture_ = texture;
    // Settled even for a null texture, so getTexture() does not ask the cache for an empty file
    // name.
    frame->resolved_ = true;
    frame->autorelease();
    return frame;
}

const std::string& SpriteFrame::getTextureFile() const {
    if (textureFile_.empty() && texture_) return texture_->getSourceFile();
    return textureFile_;
}

Texture* SpriteFrame::getTexture() const {
    if (!resolved_) {
        resolved_ = true;
        texture_ = TextureCache::getInstance().addImage(textureFile_);
    }
    return texture_.get();
}

Rect SpriteFrame::getEffectiveRect() const {
    // One side of zero or less is enough to count as empty: 40 x 0 shows the whole texture.
    if (rect_.size.width > 0 && rect_.size.height > 0) return rect_;
    Texture* texture = getTexture();
    if (!texture) return rect_;
    return {0, 0, static_cast<float>(texture->getWidth()),
            static_cast<float>(texture->getHeight())};
}

}  // namespace eng
