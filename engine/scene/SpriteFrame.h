// A sprite frame: which texture and which rectangle of it a sprite shows. Reference counted and
// shared: sprites and animations retain the frames they use, and a frame retains its texture.
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace eng {

class Texture;

class SpriteFrame : public Ref {
public:
    // ---- making ----------------------------------------------------------------------------
    /// The part `rect` of image `textureFile`. The image is loaded through the texture cache on
    /// the first getTexture(). Returns an autoreleased frame.
    static SpriteFrame* create(std::string textureFile, Rect rect);
    /// The part `rect` of `texture` (retained; null makes a frame of solid colour). Returns an
    /// autoreleased frame.
    static SpriteFrame* createWithTexture(Texture* texture, Rect rect);

    // ---- contents --------------------------------------------------------------------------
    /// The image file: the one named at creation, else the texture's source file ("" for a
    /// texture made in memory).
    const std::string& getTextureFile() const;
    /// The rectangle in image pixels, x and y from the image's top-left corner (image rows run
    /// top-down); an empty rectangle means the whole image.
    Rect getRect() const { return rect_; }
    /// The texture, loading the file through the texture cache on first call (a missing file
    /// gives the cache's placeholder and its one log line). Null only for a frame made with a
    /// null texture. Not owned by the caller. Main thread.
    Texture* getTexture() const;
    /// The rectangle the frame shows in image pixels: getRect(), or the whole texture when
    /// that is empty.
    Rect getEffectiveRect() const;

private:
    SpriteFrame(std::string textureFile, Rect rect);
    ~SpriteFrame() override;

    std::string textureFile_;
    Rect rect_;
    mutable RefPtr<Texture> texture_;
    mutable bool resolved_ = false;
};

}  // namespace eng
