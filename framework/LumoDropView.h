// The base of every view from which the child drags something: the item (the drop node) stays in
// its screen, a floating copy (the dropping view, "drop_view" on the effect layer) follows the
// finger, and a drag given up flies the copy back. Whether a drop hits belongs to the subclass.
// Shadows: siblings named "yingzi" with the item's tag hide and show with it.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/MotionStreak.h"
#include "framework/LumoBaseView.h"

namespace eng {
class Touch;
}  // namespace eng

/// What happens to the drop node once the copy has flown back; used by number.
enum DROP_NODE_VISIBLE : int {
    DROP_NODE_SHOW = 0,  // shown again, with its shadows
    DROP_NODE_HIDE = 1,  // hidden; shadows left as they are
    // any other value: visibility unchanged
};

class LumoDropView : public LumoBaseView {
public:
    // ---- dragging --------------------------------------------------------------------------
    /// Starts a drag of the drop node (set it first with setDropNode): it takes `visible` (and
    /// when false its shadows hide); a copy made from `file`, or from the drop node's texture
    /// when `file` is empty (the drop node must then be a sprite), goes on the effect layer at
    /// z 100 as "drop_view", at the small screen scale, under the finger. `streak` adds a
    /// motion streak behind it.
    void onDropBegin(eng::Touch* touch, std::string file, bool visible, bool streak);
    /// Moves the copy (and its streak) under the finger; nothing without a copy.
    void onDropMove(eng::Touch* touch);
    /// Gives the drag up: onDropEndCallBack, then the streak goes.
    void onDropEnd(eng::Touch* touch);
    /// By default onRemoveDropView(DROP_NODE_SHOW).
    virtual void onDropEndCallBack(eng::Touch* touch);
    /// Flies the copy back to the drop node in 0.3 s, removes it, applies `visible` to the drop
    /// node and forgets it. Nothing without a copy. When the copy has left the effect layer
    /// meanwhile (a screen change empties it) or the item has left its screen, there is nowhere
    /// to fly: the drag ends at once the same way.
    void onRemoveDropView(int visible);

    // ---- the nodes of the drag ---------------------------------------------------------------
    // The item belongs to its screen, the copy and the streak to the effect layer; either may
    // let go of them in the middle of a drag (a second finger changes the screen, a list is
    // refilled). The view holds a reference to each while the drag lasts, so it never touches a
    // freed node; it lets go when the drag ends.
    virtual eng::Node* getDropNode() const { return dropNode_.get(); }
    virtual void setDropNode(eng::Node* node) { dropNode_ = node; }
    virtual eng::Sprite* getDropingView() const { return dropingView_.get(); }
    virtual void setDropingView(eng::Sprite* view) { dropingView_ = view; }
    /// The streak behind the copy, or null.
    eng::MotionStreak* getStreak() const { return streak_.get(); }

private:
    /// Shows or hides the siblings "yingzi" that carry the drop node's tag.
    void setShadowsVisible(bool visible);
    /// The end of a drag: the copy goes, `visible` applies to the item, both are forgotten.
    void finishDrop(int visible);

    eng::RefPtr<eng::MotionStreak> streak_;
    eng::RefPtr<eng::Node> dropNode_;
    eng::RefPtr<eng::Sprite> dropingView_;
};
