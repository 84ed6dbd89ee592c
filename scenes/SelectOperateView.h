// The select-and-transform frame of the compote bowl: a frame around one placed piece that lets
// one finger move it, throw it out, turn it and resize it. The frame is a child of its item,
// which owns it; SelectOperateManager, a singleton kept for the run, knows the one frame.
#pragma once

#include "engine/base/Geometry.h"
#include "framework/LumoBaseView.h"

namespace eng {
class Event;
class Node;
class Touch;
}  // namespace eng

class SelectOperateView;

class SelectOperateManager {
public:
    /// The singleton, made on first call, never freed. Main thread only.
    static SelectOperateManager* getInstance();

    // ---- the one frame ---------------------------------------------------------------------
    /// Replaces any current frame by a new one on `item` (not owned; the frame becomes its
    /// child), sized to surround it, that throws the item out beyond the bounds `lowerLeft` and
    /// `upperRight` (in the space of the item's parent). A null item only removes the frame.
    void addSelectOperate(eng::Node* item, eng::Vec2 lowerLeft, eng::Vec2 upperRight);
    /// Removes the current frame from its item, if there is one.
    void removeSelectOperate();
    /// Forgets the current frame without touching it (it is leaving the scene).
    void clearSelectOperate();
    /// The current frame, or null. Not owned: its item keeps it.
    SelectOperateView* getSelectOperate() const { return current_; }

private:
    SelectOperateView* current_ = nullptr;  // not owned
};

class SelectOperateView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static SelectOperateView* create();

    // ---- building --------------------------------------------------------------------------
    /// Centred anchor, the picture "selectflag.png" as its only child and its size.
    void onRun() override;
    /// Tells the manager the frame is gone, then leaves as every view does.
    void onExit() override;

    // ---- touches (while a frame exists it takes every touch) -------------------------------
    /// Claims every touch: one that starts on the item moves it, any other turns and scales it.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Moves, or scales and then turns, the item.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// An item thrown out is removed with the frame; a touch that ended within 30 points of its
    /// start on both axes removes the frame.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    // ---- gestures --------------------------------------------------------------------------
    /// The item follows the finger; once it reaches or passes a bound it is hidden for good.
    void onMove(eng::Touch* touch);
    /// The item's rotation becomes the angle swept since this touch began (set, not added).
    void onRotation(eng::Touch* touch);
    /// The item's scale becomes the start scale times how much farther from the item the finger
    /// is than at the start (the larger axis ratio), kept within 0.5 to 2.0. An axis on which
    /// the touch started level with the item is left out; with both left out the scale stays.
    void onScale(eng::Touch* touch);
    /// The clockwise angle in degrees, 0 to below 360, of `point` (item's parent's space) around
    /// the item, 0 pointing right.
    float getRotation(eng::Vec2 point) const;
    using eng::Node::getRotation;

    // ---- bounds (in the space of the item's parent) ----------------------------------------
    virtual eng::Vec2 getLeftBottom() const { return leftBottom_; }
    virtual void setLeftBottom(eng::Vec2 point) { leftBottom_ = point; }
    virtual eng::Vec2 getRightTop() const { return rightTop_; }
    virtual void setRightTop(eng::Vec2 point) { rightTop_ = point; }

protected:
    /// A frame that goes without leaving the scene (its item never entered) is forgotten too.
    ~SelectOperateView() override;

private:
    eng::Node* item() const { return getParent(); }
    /// `world` in the space of the item's parent.
    eng::Vec2 toItemParentSpace(eng::Vec2 world) const;

    float startScale_ = 0;
    eng::Vec2 startPoint_;  // world coordinates
    float startAngle_ = 0;
    eng::Vec2 leftBottom_;
    eng::Vec2 rightTop_;
};
