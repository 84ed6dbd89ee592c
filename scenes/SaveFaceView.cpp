#include "scenes/SaveFaceView.h"

#include <algorithm>
#include <string_view>

#include "app/LumoData.h"
#include "app/LumoScreenManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoListView.h"
#include "framework/LumoReaderManager.h"
#include "scenes/SelectOperateView.h"

namespace {

using PutOn = void (SaveFaceView::*)(bool, LumoListIconView*, eng::Vec2);

/// Where an image goes in its slot.
enum class Place {
    Origin,        // (0, 0) of the slot: the slot's position is the image's centre
    Centred,       // half the slot's content size
    FrontCentred,  // half the content size of the front slot (back shoes)
};

/// One item category: its slots, images, LumoData number and the rules of drawing it.
struct Category {
    const char* key;    // landing key of a flying icon
    PutOn operation;    // what a landing runs
    const char* front;  // slot path under the UI node; receives the icon and the sparkle
    const char* back;   // back-layer slot path, or null
    const char* frontImage;
    const char* backImage;
    int (LumoData::*number)() const;
    bool clear;  // empty the slots first (decorations pile up instead)
    Place frontPlace;
    Place backPlace;
    bool (*drawsFront)(int n);  // false: neither image nor sparkle
    bool (*drawsBack)(int n);
    bool rephotograph;  // the dish is photographed again after every decoration
};

bool always(int) {
    return true;
}
bool positive(int n) {
    return n > 0;
}
bool notOne(int n) {
    return n != 1;
}
bool sevenOrTen(int n) {
    return n == 7 || n == 10;
}

enum Look : int {
    kTouFa,
    kYiFu,
    kXieZi,
    kXiangLian,
    kErHuan,
    kBbTouFa,
    kBbYiFu,
    kBbXieZi,
    kBbWanJu,
    kZhuangShi,
    kLooks,
};

using S = SaveFaceView;
using D = LumoData;
using P = Place;

// In Look order. Images are the prefix, the number in decimal and ".png".
constexpr Category kCategories[kLooks] = {
    {"dressup_toufa", &S::addDressUpTouFa, "mm/toufa", "mm/toufa_hou",
     "mn_4/mn_zhuangban/mm/mn_toufa", "mn_4/mn_zhuangban/mm/mn_toufahou", &D::getTouFa, true,
     P::Origin, P::Origin, always, always, false},
    {"dressup_yifu", &S::addDressUpYiFu, "mm/yifu", nullptr, "mn_4/mn_zhuangban/mm/mn_yifu",
     nullptr, &D::getYiFu, true, P::Origin, P::Origin, positive, nullptr, false},
    {"dressup_xiezi", &S::addDressUpXieZi, "mm/xiezi", "mm/xiezi_hou",
     "mn_4/mn_zhuangban/mm/mn_xiezi", "mn_4/mn_zhuangban/mm/mn_xiezihou", &D::getShoe, true,
     P::Centred, P::FrontCentred, always, notOne, false},
    {"dressup_xianglian", &S::addDressUpXiangLian, "mm/xianglian", nullptr,
     "mn_4/mn_zhuangban/mm/mn_xianglian", nullptr, &D::getXiangLian, true, P::Centred, P::Origin,
     always, nullptr, false},
    {"dressup_erhuan", &S::addDressUpErHuan, "mm/erhuan", nullptr, "mn_4/mn_zhuangban/mm/mn_erhuan",
     nullptr, &D::getErHuan, true, P::Centred, P::Origin, always, nullptr, false},
    {"dressupbb_toufa", &S::addDressUpBbTouFa, "bb/toufa", "bb/toufa_hou",
     "mn_4/mn_zhuangban/bb/mn_toufa", "mn_4/mn_zhuangban/bb/mn_toufahou", &D::getBbTouFa, true,
     P::Origin, P::Origin, always, always, false},
    {"dressupbb_yifu", &S::addDressUpBbYiFu, "bb/yifu", nullptr, "mn_4/mn_zhuangban/bb/mn_yifu",
     nullptr, &D::getBbYiFu, true, P::Origin, P::Origin, positive, nullptr, false},
    {"dressupbb_xiezi", &S::addDressUpBbXieZi, "bb/xiezi", "bb/xiezi_hou",
     "mn_4/mn_zhuangban/bb/mn_xiezi", "mn_4/mn_zhuangban/bb/mn_xiezihou", &D::getBbShoe, true,
     P::Centred, P::FrontCentred, always, sevenOrTen, false},
    {"dressupbb_wanju", &S::addDressUpBbWanJu, "bb/wanju", nullptr, "mn_4/mn_zhuangban/bb/mn_wanju",
     nullptr, &D::getBbWanJu, true, P::Centred, P::Origin, always, nullptr, false},
    {"compote_zhuangshi", &S::addMakeCompoteZhuangShi, "tanchu/pan3/shuiguo", nullptr,
     "mn_2/pinpan/mn_zhuangshi", nullptr, &D::getZhuangShi, false, P::Origin, P::Origin, always,
     nullptr, true},
};

void addImage(eng::Node* slot, const std::string& file, eng::Vec2 at) {
    eng::Sprite* sprite = eng::Sprite::create(file);
    sprite->setPosition(at);
    slot->addChild(sprite);
}

eng::Vec2 placeIn(Place place, eng::Node* slot, eng::Node* front) {
    switch (place) {
        case Place::Centred:
            return slot->getContentCenter();
        case Place::FrontCentred:
            return front->getContentCenter();
        case Place::Origin:
            break;
    }
    return {};
}

void putOn(SaveFaceView* view, Look look, bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    const Category& c = kCategories[look];
    eng::Node* front = LumoReaderManager::getNode(view->getUINode(), c.front);
    eng::Node* back = c.back ? LumoReaderManager::getNode(view->getUINode(), c.back) : nullptr;
    if (!front || (c.back && !back)) {
        eng::logf("SaveFaceView: the screen's layout has no slot \"%s\"", front ? c.back : c.front);
        return;
    }
    if (icon) {
        view->addListIcon(front, icon, start, c.key);
        return;
    }
    if (c.clear) {
        if (back) back->removeAllChildren(true);
        front->removeAllChildren(true);
    }
    int n = (LumoData::getInstance()->*c.number)();
    std::string number = std::to_string(n) + ".png";
    bool drawn = c.drawsFront(n);
    if (drawn) addImage(front, c.frontImage + number, placeIn(c.frontPlace, front, front));
    if (back && c.drawsBack(n))
        addImage(back, c.backImage + number, placeIn(c.backPlace, back, front));
    if (sparkle && drawn) LumoEffectManager::getInstance()->addDressUpPar(front);
    if (c.rephotograph) view->onSaveShuiGuo();
}

/// The world rectangle covered by `node`'s content box.
eng::Rect worldBox(const eng::Node* node) {
    eng::Size s = node->getContentSize();
    eng::Vec2 corners[4] = {node->toWorldSpace({0, 0}), node->toWorldSpace({s.width, 0}),
                            node->toWorldSpace({0, s.height}),
                            node->toWorldSpace({s.width, s.height})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const eng::Vec2& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// ---- put-on operations ----------------------------------------------------------------------

void SaveFaceView::addDressUpTouFa(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kTouFa, sparkle, icon, start);
}
void SaveFaceView::addDressUpYiFu(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kYiFu, sparkle, icon, start);
}
void SaveFaceView::addDressUpXieZi(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kXieZi, sparkle, icon, start);
}
void SaveFaceView::addDressUpXiangLian(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kXiangLian, sparkle, icon, start);
}
void SaveFaceView::addDressUpErHuan(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kErHuan, sparkle, icon, start);
}
void SaveFaceView::addDressUpBbTouFa(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kBbTouFa, sparkle, icon, start);
}
void SaveFaceView::addDressUpBbYiFu(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kBbYiFu, sparkle, icon, start);
}
void SaveFaceView::addDressUpBbXieZi(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kBbXieZi, sparkle, icon, start);
}
void SaveFaceView::addDressUpBbWanJu(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kBbWanJu, sparkle, icon, start);
}
void SaveFaceView::addMakeCompoteZhuangShi(bool sparkle, LumoListIconView* icon, eng::Vec2 start) {
    putOn(this, kZhuangShi, sparkle, icon, start);
}

void SaveFaceView::addSavedLook() {
    for (Look look : {kTouFa, kXiangLian, kXieZi, kErHuan, kYiFu, kBbTouFa, kBbXieZi, kBbYiFu})
        putOn(this, look, false, nullptr, {0, 0});
}

// ---- the flying icon ------------------------------------------------------------------------

void SaveFaceView::addListIcon(eng::Node* slot, LumoListIconView* icon, eng::Vec2 start,
                               std::string key) {
    LumoEffectLayer* layer = LumoEffectLayer::getInstance();
    if (!layer || !slot || !icon) return;
    eng::Sprite* flying = eng::Sprite::create(icon->getFileName());
    layer->addChild(flying, 0);
    flying->setPosition(layer->toNodeSpace(start));
    flying->setScale(LumoScreenManager::getScreenSmallScale());

    flying->runAction(
        eng::Repeat::create(eng::Sequence::create({
                                eng::RotateTo::create(0.15f, 180),
                                eng::RotateTo::create(0.15f, 360),
                                eng::CallFunc::create([flying] { flying->setRotation(0); }),
                            }),
                            2));

    eng::Vec2 target = slot->getPosition();
    if (eng::Node* parent = slot->getParent()) target = parent->toWorldSpace(target);
    // The landing reads LumoData when it runs, so two icons in flight both draw the latest
    // choice. The view is kept alive until then; a view that has left the scene (the screen
    // changed) does not put anything on.
    eng::RefPtr<SaveFaceView> self(this);
    flying->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.6f, layer->toNodeSpace(target)),
        eng::CallFunc::create([self, flying, key] {
            if (self->isRunning()) {
                for (const Category& c : kCategories) {
                    if (key == c.key) {
                        (self.get()->*c.operation)(true, nullptr, {0, 0});
                        break;
                    }
                }
            }
            flying->removeFromParent(true);
        }),
    }));
}

// ---- the dish -------------------------------------------------------------------------------

void SaveFaceView::onSaveShuiGuo() {
    SelectOperateManager::getInstance()->removeSelectOperate();
    eng::Node* dish = LumoReaderManager::getNode(getUINode(), "tanchu/pan3");
    if (!dish) {
        eng::logLine("SaveFaceView: the screen's layout has no dish \"tanchu/pan3\"");
        return;
    }
    LumoData* data = LumoData::getInstance();
    if (eng::RenderTexture* old = data->getSaveShuiGuo()) {
        // A parked (hidden) picture is of no more use; one on show stays until its screen goes.
        eng::Sprite* picture = old->getSprite();
        if (!picture->isVisible()) picture->removeFromParent(true);
        data->setSaveShuiGuo(nullptr);
        old->release();
    }

    eng::Size win = eng::Director::getInstance()->getWinSize();
    int W = static_cast<int>(win.width), H = static_cast<int>(win.height);
    eng::RenderTexture* canvas = eng::RenderTexture::create(W, H);
    data->setSaveShuiGuo(canvas);
    canvas->retain();  // the one reference LumoData owns
    canvas->begin();
    canvas->draw(dish);
    canvas->end();

    // The engine's sprite stretches its picture over its content size, so the canvas shows only
    // the dish's box of the picture: its content size is then the dish's size on screen (its
    // content size times its screen scale), and its anchor puts the dish's own position point
    // at the canvas's origin.
    eng::Vec2 p = dish->getPosition();
    if (eng::Node* parent = dish->getParent()) p = parent->toWorldSpace(p);
    eng::Rect box = worldBox(dish);
    float x0 = std::clamp(box.origin.x, 0.0f, float(W)),
          y0 = std::clamp(box.origin.y, 0.0f, float(H));
    float x1 = std::clamp(box.origin.x + box.size.width, 0.0f, float(W));
    float y1 = std::clamp(box.origin.y + box.size.height, 0.0f, float(H));
    eng::Sprite* picture = canvas->getSprite();
    if (x1 > x0 && y1 > y0) {
        picture->setTextureRect({x0, float(H) - y1, x1 - x0, y1 - y0});  // image rows run down
        picture->setAnchorPoint({(p.x - x0) / (x1 - x0), (p.y - y0) / (y1 - y0)});
    } else {
        picture->setAnchorPoint({p.x / float(W), p.y / float(H)});
    }
    picture->setVisible(false);
    addChild(picture);
}

void SaveFaceView::addSaveShuiGuo() {
    eng::RenderTexture* canvas = LumoData::getInstance()->getSaveShuiGuo();
    if (!canvas) return;
    eng::Node* slot = LumoReaderManager::getNode(getUINode(), "mn_panzi");
    if (!slot) {
        eng::logLine("SaveFaceView: the screen's layout has no slot \"mn_panzi\"");
        return;
    }
    eng::Sprite* picture = canvas->getSprite();
    slot->setVisible(true);
    slot->removeAllChildren(true);
    picture->setVisible(true);
    picture->removeFromParent(true);
    slot->addChild(picture);
    picture->setPosition(slot->getContentCenter());
    eng::Size have = picture->getContentSize(), want = slot->getContentSize();
    if (have.width > 0 && have.height > 0)
        picture->setScale(want.width / have.width, want.height / have.height);
}
