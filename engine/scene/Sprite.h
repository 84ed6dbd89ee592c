// A node that shows an image: for now its current sprite frame (retained), which animations
// change; drawing arrives with the texture work. Owned like any node, by its parent.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrame.h"

namespace eng {

class Sprite : public Node {
public:
    /// A sprite with no frame. Returns an autoreleased sprite.
    static Sprite* create();
    /// A sprite showing the whole of the image `file` (a frame with an empty rectangle).
    static Sprite* create(const std::string& file);

    // ---- frame -----------------------------------------------------------------------------
    /// Shows `frame` (retained; null shows nothing).
    void setSpriteFrame(SpriteFrame* frame) { frame_ = frame; }
    /// The frame shown, or null. Not owned by the caller.
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    /// The image file of the current frame; empty without a frame.
    const std::string& getImageFile() const;

    const char* getTypeName() const override { return "Sprite"; }

protected:
    ~Sprite() override;

private:
    RefPtr<SpriteFrame> frame_;
};

}  // namespace eng
