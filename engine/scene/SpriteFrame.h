// A sprite frame: which image and which rectangle of it a sprite shows. Reference counted and
// shared: sprites and animations retain the frames they use. The texture itself arrives with
// the drawing work; for now a frame names its image file.
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace eng {

class SpriteFrame : public Ref {
public:
    /// The part `rect` (in image pixels, an empty rectangle meaning the whole image) of
    /// `textureFile`. Returns an autoreleased frame.
    static SpriteFrame* create(std::string textureFile, Rect rect);

    // ---- contents --------------------------------------------------------------------------
    const std::string& getTextureFile() const { return textureFile_; }
    Rect getRect() const { return rect_; }

private:
    SpriteFrame(std::string textureFile, Rect rect)
        : textureFile_(std::move(textureFile)), rect_(rect) {}
    ~SpriteFrame() override = default;

    std::string textureFile_;
    Rect rect_;
};

}  // namespace eng
