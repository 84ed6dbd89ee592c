#include "framework/LumoDropView.h"

#include "app/LumoScreenManager.h"
#include "engine/actions/Actions.h"
#include "engine/input/Touch.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/MotionStreak.h"
#include "framework/LumoEffectLayer.h"

namespace {
constexpr int kDropViewZ = 100;

void removeStreak(eng::RefPtr<eng::MotionStreak>& streak) {
    if (!streak) return;
    streak->removeFromParent(true);
    streak.reset();
}
}  // namespace

void LumoDropView::setShadowsVisible(bool visible) {
    eng::Node* parent = dropNode_ ? dropNode_->getParent() : nullptr;
    if (!parent) return;
    for (eng::Node* child : parent->getChildren())
        if (child->getName() == "yingzi" && child->getTag() == dropNode_->getTag())
            child->setVisible(visible);
}

void LumoDropView::onDropBegin(eng::Touch* touch, std::string file, bool visible, bool streak) {
    LumoEffectLayer* layer = LumoEffectLayer::getInstance();
    if (!dropNode_ || !layer) return;
    dropNode_->setVisible(visible);
    if (!visible) setShadowsVisible(false);

    eng::Sprite* copy = nullptr;
    if (!file.empty()) {
        copy = eng::Sprite::create(file);
    } else if (auto* sprite = dynamic_cast<eng::Sprite*>(dropNode_.get())) {
        copy = eng::Sprite::createWithTexture(sprite->getTexture(), sprite->getTextureRect());
    }
    if (!copy) return;
    // A copy still there from an earlier drag is the layer's to remove (as before); this view
    // follows the new one.
    dropingView_ = copy;
    layer->addChild(copy, kDropViewZ);
    copy->setName("drop_view");
    copy->setScale(LumoScreenManager::getScreenSmallScale());
    copy->setPosition(layer->toNodeSpace(touch->getLocation()));

    removeStreak(streak_);
    if (streak) {
        streak_ =
            eng::MotionStreak::create(1.0f, 1.0f, 10 * LumoScreenManager::getScreenSmallScale(),
                                      {255, 255, 255}, "common/streak.png");
        if (streak_) {
            streak_->setPosition(copy->getPosition());
            layer->addChild(streak_.get(), 0);
        }
    }
}

void LumoDropView::onDropMove(eng::Touch* touch) {
    if (!dropingView_) return;
    eng::Node* parent = dropingView_->getParent();
    dropingView_->setPosition(parent ? parent->toNodeSpace(touch->getLocation())
                                     : touch->getLocation());
    if (streak_) streak_->setPosition(dropingView_->getPosition());
}

void LumoDropView::onDropEnd(eng::Touch* touch) {
    onDropEndCallBack(touch);
    removeStreak(streak_);
}

void LumoDropView::onDropEndCallBack(eng::Touch*) {
    onRemoveDropView(DROP_NODE_SHOW);
}

void LumoDropView::onRemoveDropView(int visible) {
    if (!dropingView_ || !dropNode_) return;
    eng::Node* layer = dropingView_->getParent();
    eng::Node* screen = dropNode_->getParent();
    // A copy off the running scene would wait for ever for its fly-back, holding this view.
    if (!layer || !screen || !dropingView_->isRunning()) {
        finishDrop(visible);
        return;
    }
    eng::Vec2 target = layer->toNodeSpace(screen->toWorldSpace(dropNode_->getPosition()));
    // The call reads the fields when it runs: an owner may have changed them meanwhile. It
    // keeps the view alive until then, since the copy it runs on belongs to the effect layer.
    // When the layer lets the copy go first, the action goes with it and so does the call.
    eng::RefPtr<LumoDropView> self(this);
    dropingView_->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.3f, target),
        eng::CallFunc::create([this, self, visible] { finishDrop(visible); }),
    }));
}

void LumoDropView::finishDrop(int visible) {
    if (dropingView_) {
        dropingView_->removeFromParent(true);
        dropingView_.reset();
    }
    if (dropNode_) {
        if (visible == DROP_NODE_SHOW) {
            dropNode_->setVisible(true);
            setShadowsVisible(true);
        } else if (visible == DROP_NODE_HIDE) {
            dropNode_->setVisible(false);
        }
    }
    dropNode_.reset();
}
