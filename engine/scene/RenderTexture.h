// An off-screen picture: nodes drawn into a texture, shown in the tree through its own sprite
// and savable as PNG. Reference counted (create() is autoreleased); it owns its texture and its
// sprite, which a parent may also retain. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace eng {

class Node;
class Renderer;
class Sprite;
class Texture;

class RenderTexture : public Ref {
public:
    /// A `width` x `height` picture (at least 1 x 1), RGBA, transparent. Autoreleased.
    static RenderTexture* create(int width, int height);

    // ---- drawing into it -------------------------------------------------------------------
    /// Starts drawing into the picture through the director's renderer and returns that renderer
    /// (for node->visit calls), or null when there is none or it cannot draw into textures; then
    /// nothing is drawn and end() does nothing. World (0, 0) is the picture's bottom-left, so a
    /// node visited with its parent's world transform lands where it is on screen. Main thread.
    Renderer* begin();
    /// As begin(), after clearing the picture to `color`.
    Renderer* beginWithClear(Color4B color);
    /// Between begin() and end(): draws `node` and its subtree at its on-screen place (with its
    /// parent's world transform and cascaded colour). Does nothing outside begin/end.
    void draw(Node* node);
    /// Fills the picture with `color`. Between begin and end, or on its own.
    void clear(Color4B color);
    /// Finishes drawing: the texture's pixels now hold the picture.
    void end();

    // ---- showing and saving ----------------------------------------------------------------
    /// A sprite showing the picture, anchored at its centre, content size the picture's size.
    /// Owned by the render texture (add it to the tree to show it). Never null.
    Sprite* getSprite() const { return sprite_.get(); }
    /// The picture's texture. Owned by the render texture.
    Texture* getTexture() const { return texture_.get(); }
    /// Writes the picture as it is now to `path` (as given) as PNG with alpha, emitting trace
    /// "png" {path}. The write is queued and happens at the end of the next frame's drawing
    /// when the director draws every frame through a renderer; otherwise (headless runs, no
    /// renderer) no frame is coming and it happens at once. The file is written whole or not at
    /// all; a failed write gives one log line. `done`, when given, is told the outcome once the
    /// write has happened (at once, or at the frame's end). Returns false only when the
    /// immediate write failed.
    bool saveToFile(const std::string& path, std::function<void(bool written)> done = {});

protected:
    ~RenderTexture() override;

private:
    RenderTexture();
    void setUp(int width, int height);

    RefPtr<Texture> texture_;
    RefPtr<Sprite> sprite_;
    Renderer* drawing_ = nullptr;  // not owned: the renderer between begin and end
};

}  // namespace eng
