#include "engine/scene/SpriteFrame.h"

namespace eng {

SpriteFrame* SpriteFrame::create(std::string textureFile, Rect rect) {
    auto* frame = new SpriteFrame(std::move(textureFile), rect);
    frame->autorelease();
    return frame;
}

}  // namespace eng
