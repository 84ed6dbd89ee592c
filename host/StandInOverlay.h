// What the desktop window shows of the Java side: the banner strip and the full-picture pages
// (interstitials, "common", more games, exit, a playing rewarded video), and a short note for a
// request with a visible result (a photo saved, an e-mail). A node the window host keeps on top
// of the running scene; headless runs have none, so dumps never see it.
#pragma once

#include "engine/scene/Node.h"

namespace eng {
class Label;
class Sprite;
}  // namespace eng

namespace eng::host {

class JavaStandIn;

class StandInOverlay : public Node {
public:
    /// Height of the strip below the game's picture (world y from -kStripHeight to 0) where the
    /// banner and the notes show: the window keeps room for it, so nothing covers the game.
    static constexpr float kStripHeight = 50;

    /// `java` is not owned and must outlive the overlay. Autoreleased.
    static StandInOverlay* create(JavaStandIn* java);
    bool init(JavaStandIn* java);

    /// Follows the stand-in's state; call once a frame.
    void refresh();

private:
    JavaStandIn* java_ = nullptr;
    Sprite* banner_ = nullptr;  // children, owned by this node
    Label* note_ = nullptr;
    Sprite* page_ = nullptr;
    Label* pageText_ = nullptr;
};

}  // namespace eng::host
