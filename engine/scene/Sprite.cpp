#include "engine/scene/Sprite.h"

namespace eng {

Sprite::~Sprite() = default;

Sprite* Sprite::create() {
    return makeAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* sprite = create();
    if (sprite) sprite->setSpriteFrame(SpriteFrame::create(file, Rect{}));
    return sprite;
}

const std::string& Sprite::getImageFile() const {
    static const std::string kNone;
    return frame_ ? frame_->getTextureFile() : kNone;
}

}  // namespace eng
