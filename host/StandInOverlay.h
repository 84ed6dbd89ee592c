// What the desktop window shows of the Java side: the banner strip and the full-window pages
// (interstitials, "common", more games, exit, a playing rewarded video). A node the window host
// keeps on top of the running scene; headless runs have none, so dumps never see it.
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
    /// `java` is not owned and must outlive the overlay. Autoreleased.
    static StandInOverlay* create(JavaStandIn* java);
    bool init(JavaStandIn* java);

    /// Follows the stand-in's state; call once a frame.
    void refresh();

private:
    JavaStandIn* java_ = nullptr;
    Sprite* banner_ = nullptr;  // children, owned by this node
    Sprite* page_ = nullptr;
    Label* pageText_ = nullptr;
};

}  // namespace eng::host
