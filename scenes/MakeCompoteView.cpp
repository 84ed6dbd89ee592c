/*
 * Drives the cooking screen as a chain of timed callbacks. A tap on a table fruit stores its type
 * in LumoData and opens the board; actions then bring the fruit, the marks and the knife, and a
 * cut-through leads either to the second pass or to the plate. Full plates open the bowl, where
 * dragged pieces and tapped decorations set the used-flags that start the tick. The veil's
 * opacity, daoReady_ and making_ decide which touches count, so a step that changes one of them
 * also opens or closes a part of the game.
 */
#include "scenes/MakeCompoteView.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/LumoData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/ParticleSystem.h"
#include "extras/TrophyManager.h"
#include "framework/LumoBlink.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "scenes/SelectOperateView.h"

namespace {

constexpr const char* kLayout = "2.csb";
constexpr const char* kListLayout = "frame_list.csb";
constexpr int kWholeFruit = 1;  // the tag of the whole fruit in its board container
// Out of sight to the right of the board, where the knife and the whole fruit wait.
constexpr float kAway = 1500;
// The veil is scaled far beyond any window so that it dims everything behind a popup.
constexpr float kVeilScale = 10000;
constexpr uint8_t kVeilOpen = 255;
// Not 0: the closed veil stays in reach of the hit test, and 1 is how the screen tells that no
// popup is open.
constexpr uint8_t kVeilClosed = 1;
constexpr uint8_t kPieceWaiting = 1;  // a board piece that is there but not yet seen
constexpr float kMarkStep = 0.2f;     // between two marks growing, and the growth itself
constexpr float kCutPause = 1.0f;     // from a cut through to the next pass or the closing
// The list builds one icon for each number from 1 to this count and puts the number into the
// picture's file name, so the artwork has to exist for all of them.
constexpr int kDecorations = 12;

// Tags used here must stay below the width of unsigned, since a larger shift is undefined. The
// apple's hides mask, for example, is bit(1) | bit(3) = 2 + 8 = 10.
constexpr unsigned bit(int tag) {
    return 1u << tag;
}
constexpr unsigned kEveryPiece = ~0u;

/// One fruit: where its pieces end up and what a cut through shows on the board.
struct Fruit {
    int type;           // COMPOTE_FRUIT
    const char* piece;  // the name of its pieces on the plate
    const char* plate;  // its plate in "zhuomian/pan", and the plate's inner node
    // Has to match the tags in the layout: the knife comes when the second-group mark with this
    // tag has grown. The cutting itself goes by the number of marks in the two groups, so both
    // must give the same N.
    int lastMark;       // N: the marks run 1 to N in cutting order
    int used;           // its used-flag
    // Applied on both passes. For the apple this includes tag 1, the whole fruit, which
    // onAddShuiGuo makes visible again for the second pass.
    unsigned hides;     // board pieces (by tag bit) a cut hides
    unsigned reveals;   // board pieces a cut brings to full opacity
};

// The row number is also the index into fruitHome_, which has three places, so a new row needs a
// larger array there. The type cannot serve as the index: the strawberry has type 4 but row 2.
constexpr Fruit kFruits[] = {
    {COMPOTE_APPLE, "pingguo", "pan1", 11, COMPOTE_USED_APPLE, bit(1) | bit(3),
     bit(2) | bit(4) | bit(5)},
    {COMPOTE_MANGO, "mangguo", "pan2", 13, COMPOTE_USED_MANGO, 0, bit(2) | bit(3)},
    {COMPOTE_STRAWBERRY, "caomei", "pan4", 10, COMPOTE_USED_STRAWBERRY, 0, kEveryPiece},
};
constexpr int kFruitCount = sizeof(kFruits) / sizeof(kFruits[0]);

/// Where the plates go when the dish is done: out of the screen on their own side.
constexpr struct {
    // Each type listed here must also have a row in kFruits, because onFinish uses the result of
    // fruitOf without a null test.
    int type;
    float dx;
} kPlateExits[] = {{COMPOTE_APPLE, -1000}, {COMPOTE_MANGO, -1000}, {COMPOTE_STRAWBERRY, 1000}};

/// The two places in the bowl whose items get the select frame, topmost first, with the bounds
/// (in the place's own space) beyond which an item is thrown away.
constexpr struct {
    const char* path;
    eng::Vec2 lowerLeft, upperRight;
} kBowlPlaces[] = {
    {"tanchu/pan3/shuiguo", {-219.97f, -116.66f}, {240.87f, 136.97f}},
    {"tanchu/pan3/zhuangshi", {-280.33f, -116.66f}, {236.8f, 136.97f}},
};

// The range test comes first because shifting by a negative tag or by 32 and more is undefined;
// such tags are simply not in the mask. With mask 10, tag 3 gives 10 >> 3 = 1 and is in, while tag
// 2 gives 2, whose lowest bit is 0, and is out.
bool inMask(unsigned mask, int tag) {
    return tag >= 0 && tag < 32 && ((mask >> tag) & 1u);
}

const Fruit* fruitOf(int type) {
    for (const Fruit& f : kFruits)
        if (f.type == type) return &f;
    return nullptr;
}

/// The fruit whose plate pieces are called like `node`, or null.
const Fruit* pieceFruit(const eng::Node* node) {
    if (!node) return nullptr;
    // The pieces are told apart by name alone, so dragging code can go from any drop node back to
    // its fruit; the knife matches no row and yields null.
    for (const Fruit& f : kFruits)
        if (node->getName() == f.piece) return &f;
    return nullptr;
}

/// The first child of `parent` with both `name` and `tag`, or null.
eng::Node* tagged(eng::Node* parent, std::string_view name, int tag) {
    if (!parent) return nullptr;
    // Both are compared because siblings share names: the board's fruit containers are all called
    // "shuiguo" and differ only by tag.
    for (eng::Node* child : parent->getChildren())
        if (child->getTag() == tag && child->getName() == name) return child;
    return nullptr;
}

// Returns the children by value, so a loop over them is not disturbed when the node's own child
// list changes, and a null node gives an empty loop.
std::vector<eng::Node*> childrenOf(eng::Node* node) {
    return node ? node->getChildren() : std::vector<eng::Node*>{};
}

/// Grows to 1.5 and back to 1, 0.5 s each way, for ever; whatever `node` ran before stops, so
/// that taking the knife again never stacks two pulses.
void pulseForever(eng::Node* node) {
    if (!node) return;
    node->stopAllActions();
    node->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::ScaleTo::create(0.5f, 1.5f),
        eng::ScaleTo::create(0.5f, 1.0f),
    })));
}

}  // namespace

// ---- building -------------------------------------------------------------------------------

MakeCompoteView* MakeCompoteView::create() {
    return eng::makeAutoreleased<MakeCompoteView>();
}

MakeCompoteView::~MakeCompoteView() {
    // Only the screen that is still registered clears the pointer. If a newer screen was built
    // before this one is destroyed, the newer one stays reachable for the decoration icons.
    if (MakeCompoteViewInstance == this) MakeCompoteViewInstance = nullptr;
}

eng::Node* MakeCompoteView::find(const char* path, const char* file) const {
    return LumoReaderManager::getNode(getUINode(), path, file);
}

eng::Node* MakeCompoteView::boardFruit(int type) const {
    return tagged(find("qieshuiguo"), "shuiguo", type);
}

eng::Node* MakeCompoteView::markGroup(int type, const char* group) const {
    return LumoReaderManager::getNode(tagged(find("xuxian"), "xuxian", type), group);
}

eng::Node* MakeCompoteView::plateInner(int type) const {
    const Fruit* f = fruitOf(type);
    if (!f) return nullptr;
    // The plate and the node inside it carry the same name and tag, hence the double step: the
    // mango is "pan2" with tag 2, then again "pan2" with tag 2 inside it. The inner node's
    // visibility says whether the plate is filled.
    return tagged(tagged(find("zhuomian/pan"), f->plate, type), f->plate, type);
}

void MakeCompoteView::onRun() {
    // Clears the children of an earlier run first; list_ is assigned anew below, so it does not
    // keep pointing at a removed list.
    removeAllChildren(true);
    addScreenLayouts("2_bj.csb", kLayout);
    // Reported once here; a missing node then simply stays out of play.
    for (const char* path :
         {"zhuomian/shuiguo", "zhuomian/pan", "qieshuiguo/dao", "qieshuiguo/yingzi", "xuxian",
          "tanchu/pan3/shuiguo", "tanchu/pan3/zhuangshi", "hui_", "duihao", "mn_panzi", "lizhi",
          "mm/face/biyan", "bb/face/biyan"})
        find(path, kLayout);
    for (const Fruit& f : kFruits) {
        const bool complete = tagged(find("zhuomian/shuiguo"), "shuiguo", f.type) &&
                              boardFruit(f.type) && markGroup(f.type, "xuxian1") &&
                              markGroup(f.type, "xuxian2") && plateInner(f.type);
        if (!complete)
            eng::logf("layout \"%s\": fruit %d lacks its table fruit, board fruit, marks or plate",
                      kLayout, f.type);
    }

    list_ = MakeCompoteListView::create();
    if (list_) {
        addChild(list_);
        // The list stays hidden until the bowl opens and onAddList slides it in.
        list_->setVisible(false);
    }
    onInItView();
    onEye();
    // Set last, so that icons reaching the screen through this pointer find it laid out.
    MakeCompoteViewInstance = this;
}

void MakeCompoteView::onInItView() {
    if (eng::Node* table = find("zhuomian/shuiguo")) table->setVisible(true);
    for (int i = 0; i < kFruitCount; ++i) {
        const int type = kFruits[i].type;
        if (eng::Node* inner = plateInner(type)) inner->setVisible(false);
        eng::Node* container = boardFruit(type);
        // The home is read while the fruit still lies where the layout put it; onAddTanChuKuang
        // later moves it to kAway, and onAddShuiGuo slides it back to this point.
        if (eng::Node* whole = container ? container->getChildByTag(kWholeFruit) : nullptr)
            fruitHome_[i] = whole->getPosition();
    }
    resetMarks();
    if (eng::Node* board = find("qieshuiguo")) board->setScale(0);
    if (eng::Node* dao = find("qieshuiguo/dao")) {
        // Must be read before the next line moves the knife. For the same reason this method
        // belongs to a freshly loaded layout: on a second call it would take x 1500 for the
        // knife's home.
        daoHome_ = dao->getPosition();
        dao->setPositionX(kAway);
        dao->setVisible(false);
    }
    if (eng::Node* bowl = find("tanchu")) bowl->setScale(0);
    // This value is what onTouchBegan compares with before it lets a table fruit be tapped.
    if (eng::Node* veil = find("hui_")) veil->setOpacity(kVeilClosed);
    if (eng::Node* tick = find("duihao")) tick->setScale(0);
    if (eng::Node* picture = find("mn_panzi")) picture->setVisible(false);
    used_.assign(COMPOTE_USED_KINDS, false);
}

void MakeCompoteView::resetMarks() {
    for (const Fruit& f : kFruits) {
        for (const char* group : {"xuxian1", "xuxian2"}) {
            for (eng::Node* mark : childrenOf(markGroup(f.type, group))) {
                // A mark still pulsing from the last pass would grow back at once.
                mark->stopAllActions();
                mark->setScale(0);
                // Cut marks were hidden as well as shrunk, so both have to be undone; at scale 0
                // they still do not show until their growth runs.
                mark->setVisible(true);
            }
        }
    }
}

void MakeCompoteView::onEye() {
    lumoRunBlink(this, find("mm/face/biyan"), find("bb/face/biyan"), &currentEye_);
}

void MakeCompoteView::onAddList(int list) {
    setCurrentList(list);
    if (list_) list_->onAddList(list);
}

// ---- cutting --------------------------------------------------------------------------------

void MakeCompoteView::onAddTanChuKuang() {
    // Runs twice for each fruit: from the tap on the table, and from onCutThrough after the first
    // pass. On the second run the board is already at scale 1, so its action only takes up the
    // half second before the fruit comes.
    resetMarks();
    eng::Node* board = find("qieshuiguo");
    for (eng::Node* child : childrenOf(board)) {
        const std::string& name = child->getName();
        // All fruit containers are hidden, not just the last one used; onAddShuiGuo then shows the
        // one whose type is stored in LumoData.
        if (name == "shuiguo" || name == "yingzi") child->setVisible(false);
    }
    if (eng::Node* dao = find("qieshuiguo/dao")) dao->setPositionX(kAway);
    for (const Fruit& f : kFruits) {
        for (eng::Node* piece : childrenOf(boardFruit(f.type))) {
            // Only the whole fruit is moved away. The cut pieces keep their place and just fade to
            // the waiting opacity until a cut reveals them.
            if (piece->getTag() == kWholeFruit) piece->setPositionX(kAway);
            piece->setOpacity(kPieceWaiting);
        }
    }
    nextXuXian_ = 1;
    secondGroup_ = false;

    if (eng::Node* veil = find("hui_")) {
        // Stops a closing fade that may still be running, which would otherwise pull the opacity
        // the other way.
        veil->stopAllActions();
        veil->setScale(kVeilScale);
        veil->runAction(eng::FadeTo::create(0.5f, kVeilOpen));
    }
    if (board) {
        board->runAction(eng::Sequence::create({
            eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 1.0f)),
            eng::CallFunc::create([this] { onAddShuiGuo(); }),
        }));
    }
}

void MakeCompoteView::onAddShuiGuo() {
    // Becomes 1 when the fruit is first brought and 2 the second time; onCutThrough reads it to
    // choose between another pass and the closing, and sets it back to 0.
    ++cutPass_;
    const int type = LumoData::getInstance()->getShuiGuoType();
    const Fruit* f = fruitOf(type);
    eng::Node* container = boardFruit(type);
    eng::Node* whole = container ? container->getChildByTag(kWholeFruit) : nullptr;
    if (!f || !whole) {
        eng::logf("MakeCompoteView: no fruit %d to put on the board", type);
        return;
    }
    // Has to be set before the marks grow, since their callbacks compare tags with it to find the
    // mark that calls the knife.
    lastMark_ = f->lastMark;
    container->setVisible(true);
    whole->setOpacity(255);
    whole->setVisible(true);

    eng::Node* first = markGroup(type, "xuxian1");
    eng::Node* second = markGroup(type, "xuxian2");
    // The marks start only when the fruit has arrived after 0.5 s. The pointer difference f -
    // kFruits is the row number, which picks the home saved by onInItView.
    whole->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.5f, fruitHome_[f - kFruits]),
        eng::CallFunc::create([this, first, second] {
            // The delay comes from the tag: mark 1 waits 0.2 s and is fully grown at 0.4 s, mark 5
            // waits 1.0 s and is grown at 1.2 s.
            for (eng::Node* mark : childrenOf(first)) {
                mark->stopAllActions();
                mark->runAction(eng::Sequence::create({
                    eng::Delay::create(static_cast<float>(mark->getTag()) * kMarkStep),
                    eng::ScaleTo::create(kMarkStep, 1.0f),
                }));
            }
            // The second group grows from its first mark on; the knife comes with mark N.
            const std::vector<eng::Node*> marks = childrenOf(second);
            // Here the delay comes from the child index, not the tag, so index 0 starts at 0 s and
            // this group grows alongside the first one. The backward loop does not change the
            // order in which they appear; the delays do.
            for (std::size_t i = marks.size(); i-- > 0;) {
                eng::Node* mark = marks[i];
                mark->stopAllActions();
                mark->runAction(eng::Sequence::create({
                    eng::Delay::create(static_cast<float>(i) * kMarkStep),
                    eng::ScaleTo::create(kMarkStep, 1.0f),
                    eng::CallFunc::create([this, mark] {
                        // Each mark of this group makes the test, but only the one with tag N
                        // passes, so the knife is called once per pass.
                        if (mark->getTag() == lastMark_) onAddDao();
                    }),
                }));
            }
        }),
    }));
}

void MakeCompoteView::onAddDao() {
    eng::Node* dao = find("qieshuiguo/dao");
    if (!dao) return;
    dao->setVisible(true);
    dao->setOpacity(255);
    onPlayEffect("daojuchuxian.mp3");
    dao->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.5f, daoHome_),
        eng::CallFunc::create([this] {
            if (eng::Node* shadow = find("qieshuiguo/yingzi")) {
                shadow->setVisible(true);
                shadow->setOpacity(255);
            }
            // Set only when the knife has arrived; until then onTouchBegan ignores it, so it
            // cannot be grabbed in flight.
            daoReady_ = true;
        }),
    }));
}

void MakeCompoteView::onDecodeXuXian(eng::Touch* touch) {
    eng::Sprite* copy = getDropingView();
    const int type = LumoData::getInstance()->getShuiGuoType();
    eng::Node* first = markGroup(type, "xuxian1");
    eng::Node* second = markGroup(type, "xuxian2");
    if (!copy || !first || !second) return;
    // The knife cuts with its tip, the copy's upper-left corner, not under the finger.
    const eng::Size size = copy->getContentSize();
    // The touch is the middle of the dragged copy. With a 200 by 100 copy at scale 1, the tip lies
    // at the touch plus (-100, 50).
    const eng::Vec2 tip = touch->getLocation() + eng::Vec2{-size.width * copy->getScaleX() / 2,
                                                           size.height * copy->getScaleY() / 2};
    // The code relies on tags 1 to t in the first group and t + 1 to N in the second. With 5 and 6
    // marks, for example, t is 5 and markCount_ is 11.
    const int t = static_cast<int>(first->getChildrenCount());
    markCount_ = t + static_cast<int>(second->getChildrenCount());

    // The pulse must be stopped before the scale is set, or it would make the mark grow again.
    auto chop = [this](eng::Node* mark) {
        onPlayEffect("qieshuiguo.mp3");
        mark->stopAllActions();
        mark->setVisible(false);
        mark->setScale(0);
    };
    // nextXuXian_ is read anew for each mark, so one move can cut several marks if the tip touches
    // them and they come in ascending order. A mark touched out of turn is left alone.
    for (eng::Node* mark : childrenOf(first)) {
        if (!getIsClickNode(mark, tip)) continue;
        const int tag = mark->getTag();
        if (tag < t && tag == nextXuXian_) {
            ++nextXuXian_;
            chop(mark);
            pulseForever(first->getChildByTag(nextXuXian_));
        } else if (tag == t && tag == nextXuXian_) {
            ++nextXuXian_;
            chop(mark);
            pulseForever(second->getChildByTag(nextXuXian_));
            secondGroup_ = true;
        }
    }
    if (!secondGroup_) return;
    const std::vector<eng::Node*> marks = childrenOf(second);
    for (std::size_t i = marks.size(); i-- > 0;) {
        eng::Node* mark = marks[i];
        if (!getIsClickNode(mark, tip)) continue;
        const int tag = mark->getTag();
        if (tag < markCount_ && tag == nextXuXian_) {
            ++nextXuXian_;
            chop(mark);
            pulseForever(second->getChildByTag(nextXuXian_));
        } else if (tag == markCount_ && tag == nextXuXian_) {
            chop(mark);
        }
    }
}

void MakeCompoteView::onCutThrough() {
    // The knife cannot be taken again until onAddDao has brought it back on the next pass.
    daoReady_ = false;
    secondGroup_ = false;
    const int type = LumoData::getInstance()->getShuiGuoType();
    const Fruit* f = fruitOf(type);
    eng::Node* container = boardFruit(type);
    if (!f || !container) return;
    if (eng::Node* whole = container->getChildByTag(kWholeFruit))
        LumoEffectManager::getInstance()->addFinishedPar(whole);
    for (eng::Node* piece : container->getChildren()) {
        if (inMask(f->hides, piece->getTag())) piece->setVisible(false);
        // The separate test for kEveryPiece also covers pieces whose tag lies outside 0 to 31,
        // which inMask would turn down.
        if (f->reveals == kEveryPiece || inMask(f->reveals, piece->getTag()))
            piece->setOpacity(255);
    }

    if (cutPass_ == 2) {
        // Back to 0 here, so that the next fruit starts with pass 1 again.
        cutPass_ = 0;
        // Veil and board wait and shrink over the same 1.5 s, so the table is released at about
        // the time the fruit is put on its plate.
        if (eng::Node* veil = find("hui_")) {
            veil->runAction(eng::Sequence::create({
                eng::Delay::create(kCutPause),
                eng::FadeTo::create(0.5f, kVeilClosed),
            }));
        }
        if (eng::Node* board = find("qieshuiguo")) {
            // The type is captured by value: by the time the callback runs, LumoData may already
            // hold another fruit.
            board->runAction(eng::Sequence::create({
                eng::Delay::create(kCutPause),
                eng::ScaleTo::create(0.5f, 0),
                eng::CallFunc::create([this, type] { onPutOnPlate(type); }),
            }));
        }
    } else {
        // The first pass leaves veil and board open; after the pause the board is set up again for
        // the same fruit.
        runAction(eng::Sequence::create({
            eng::Delay::create(kCutPause),
            eng::CallFunc::create([this] { onAddTanChuKuang(); }),
        }));
    }
}

void MakeCompoteView::onPutOnPlate(int type) {
    if (eng::Node* dao = find("qieshuiguo/dao")) {
        dao->setPositionX(kAway);
        dao->setVisible(false);
    }
    if (eng::Node* shadow = find("qieshuiguo/yingzi")) shadow->setVisible(false);
    eng::Node* table = find("zhuomian/shuiguo");
    if (eng::Node* shadow =
            table ? table->getChildByName("yingzi" + std::to_string(type)) : nullptr)
        shadow->setVisible(false);
    if (eng::Node* fruit = tagged(table, "shuiguo", type)) fruit->setVisible(false);
    if (eng::Node* inner = plateInner(type)) inner->setVisible(true);

    // The visible inner nodes are the only record of filled plates. A plate missing from the
    // layout counts as empty, so the bowl then stays closed.
    const bool allFull =
        std::all_of(std::begin(kFruits), std::end(kFruits), [this](const Fruit& f) {
            eng::Node* inner = plateInner(f.type);
            return inner && inner->isVisible();
        });
    if (!allFull) return;
    onAddList(COMPOTE_LIST_ZHUANGSHI);
    if (eng::Node* bowl = find("tanchu"))
        bowl->runAction(eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 1.0f)));
    if (eng::Node* veil = find("hui_")) {
        veil->stopAllActions();
        veil->setScale(kVeilScale);
        veil->runAction(eng::FadeTo::create(0.5f, kVeilOpen));
    }
}

// ---- touches --------------------------------------------------------------------------------

bool MakeCompoteView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    // Checked before everything else, because onFinish brings the veil back to the closed opacity,
    // which alone would make the table fruits tappable again.
    if (!making_) return false;
    const eng::Vec2 at = touch->getLocation();

    eng::Node* veil = find("hui_");
    // The comparison is exact: as soon as the veil starts to rise above 1, the table is closed to
    // taps, and it opens again only when the fade has come all the way down. Without a veil no
    // fruit can be chosen.
    if (veil && veil->getOpacity() == kVeilClosed) {
        for (eng::Node* fruit : childrenOf(find("zhuomian/shuiguo"))) {
            if (fruit->getName() != "shuiguo" || !getIsClickNode(fruit, at)) continue;
            // The table fruit's tag is its type. It is stored before the board opens because the
            // later steps read it from LumoData instead of getting it passed.
            LumoData::getInstance()->setShuiGuoType(fruit->getTag());
            onAddTanChuKuang();
            return false;
        }
    }

    eng::Node* dao = find("qieshuiguo/dao");
    if (daoReady_ && getIsClickNode(dao, at)) {
        setDropNode(dao);
        onDropBegin(touch, "", false, false);
        const int type = LumoData::getInstance()->getShuiGuoType();
        eng::Node* mark = markGroup(type, "xuxian1");
        mark = mark ? mark->getChildByTag(1) : nullptr;
        // Mark 1 pulses as a hint only while it is uncut. If the knife is taken again after some
        // cuts, mark 1 is hidden and the pulse on the next mark goes on.
        if (mark && mark->getOpacity() == 255 && mark->isVisible()) pulseForever(mark);
        return true;
    }

    for (const Fruit& f : kFruits) {
        eng::Node* inner = plateInner(f.type);
        if (!inner || !inner->isVisible()) continue;
        for (eng::Node* piece : childrenOf(inner)) {
            if (!getIsClickNode(piece, at)) continue;
            setDropNode(piece);
            onDropBegin(touch, "", false, false);
            return true;
        }
    }

    for (const auto& place : kBowlPlaces) {
        const std::vector<eng::Node*> items = childrenOf(find(place.path));
        // Walks backwards, so that among overlapping items the one added last is found first.
        for (std::size_t i = items.size(); i-- > 0;) {
            if (!getIsClickNode(items[i], at)) continue;
            SelectOperateManager::getInstance()->addSelectOperate(items[i], place.lowerLeft,
                                                                  place.upperRight);
            return true;
        }
    }

    // Reached only if nothing above was hit, so an item in the bowl wins over a tick lying beneath
    // it.
    if (getIsClickNode(find("duihao"), at)) onFinish();
    return false;
}

void MakeCompoteView::onTouchMoved(eng::Touch* touch, eng::Event*) {
    eng::Node* drop = getDropNode();
    if (!drop) return;
    // Cutting uses the touch's position and not the copy's, so it can come before onDropMove
    // brings the copy along.
    if (drop == find("qieshuiguo/dao")) onDecodeXuXian(touch);
    if (pieceFruit(drop)) {
        onPieceMoved(touch);
        return;
    }
    onDropMove(touch);
}

void MakeCompoteView::onTouchEnded(eng::Touch* touch, eng::Event*) {
    eng::Node* drop = getDropNode();
    if (!drop) return;
    if (pieceFruit(drop)) {
        onPieceEnded(touch);
        return;
    }
    // Mark N need not be cut: once marks 1 to N - 1 are, the line counts as cut through.
    if (drop == find("qieshuiguo/dao") && secondGroup_ && nextXuXian_ == markCount_) onCutThrough();
    onDropEnd(touch);
}

void MakeCompoteView::onPieceMoved(eng::Touch* touch) {
    eng::Sprite* copy = getDropingView();
    eng::Node* bowl = find("tanchu/pan3");
    eng::Node* content = find("tanchu/pan3/shuiguo");
    const Fruit* f = pieceFruit(getDropNode());
    // The copy's visibility doubles as the marker for "not yet dropped". Hiding it below keeps
    // further moves over the bowl from adding a second piece and tells onPieceEnded that the drop
    // took place.
    if (f && copy && copy->isVisible() && content && getIsClickNode(bowl, touch->getLocation())) {
        eng::Sprite* piece = eng::Sprite::createWithTexture(copy->getTexture());
        content->addChild(piece);
        // The piece lands in the middle of the fruit place wherever the finger entered the bowl;
        // it can be moved afterwards with the select frame.
        piece->setPosition(content->getContentCenter());
        copy->setVisible(false);
        setUsedFlag(f->used);
    }
    onDropMove(touch);
}

void MakeCompoteView::onPieceEnded(eng::Touch* touch) {
    const Fruit* f = pieceFruit(getDropNode());
    // Comes before the drop node is cleared, since the fruit is derived from it. The plate is
    // refilled only when no piece is visible any more, so pieces never run out.
    if (eng::Node* inner = f ? plateInner(f->type) : nullptr) {
        const std::vector<eng::Node*>& pieces = inner->getChildren();
        if (std::none_of(pieces.begin(), pieces.end(), [](eng::Node* p) { return p->isVisible(); }))
            for (eng::Node* piece : pieces)
                piece->setVisible(true);
    }
    eng::Sprite* copy = getDropingView();
    // Still visible means that the bowl was never reached, so the usual ending of a drag applies.
    if (copy && copy->isVisible()) {
        onDropEnd(touch);
        return;
    }
    // The piece is already in the bowl, so nothing should fly home: the copy is removed by hand,
    // and both pointers are cleared so that the next touch does not find the old drag.
    if (copy) copy->removeFromParent(true);
    setDropingView(nullptr);
    setDropNode(nullptr);
    onSaveShuiGuo();
    onDuiHaoReady();
}

// ---- the bowl and the tick ------------------------------------------------------------------

void MakeCompoteView::setUsedFlag(int kind) {
    // Kinds outside the vector are ignored, including every kind while used_ is still empty before
    // onInItView.
    if (kind >= 0 && static_cast<std::size_t>(kind) < used_.size()) used_[kind] = true;
}

void MakeCompoteView::onDuiHaoReady() {
    eng::Node* tick = find("duihao");
    // The size test is needed because std::all_of is true for an empty vector, which would start
    // the tick before the flags are set up.
    const bool all = used_.size() == COMPOTE_USED_KINDS &&
                     std::all_of(used_.begin(), used_.end(), [](bool u) { return u; });
    // The pulse swings between 1 and 1.5, so once the tick has grown past 1, later calls leave it
    // running undisturbed.
    if (all && tick && tick->getScale() < 1.0f) pulseForever(tick);
}

void MakeCompoteView::onFinish() {
    TrophyManager::getInstance()->onOpenTrophy(2);
    // From here on touches and decoration taps are declined while the closing animations run.
    making_ = false;
    if (eng::Node* tick = find("duihao")) {
        // The endless pulse has to end first, or it would work against the shrinking.
        tick->stopAllActions();
        tick->runAction(eng::ScaleTo::create(0.5f, 0));
    }
    if (eng::Node* bowl = find("tanchu")) bowl->runAction(eng::ScaleTo::create(0.2f, 0));
    if (list_) list_->onListVisible(false, 0);
    addSaveShuiGuo();
    onPlayEffect("huanhu.mp3");
    for (const auto& exit : kPlateExits) {
        const Fruit* f = fruitOf(exit.type);
        if (eng::Node* plate = tagged(find("zhuomian/pan"), f->plate, exit.type))
            plate->runAction(eng::MoveTo::create(
                0.5f, {plate->getPositionX() + exit.dx, plate->getPositionY()}));
    }
    if (eng::Node* veil = find("hui_")) {
        veil->stopAllActions();
        veil->runAction(eng::FadeTo::create(0.5f, kVeilClosed));
    }
    if (LumoButtonLayer::offerNext()) LumoEffectManager::getInstance()->addFireworks(find("lizhi"));
}

// ---- list -----------------------------------------------------------------------------------

MakeCompoteListView* MakeCompoteListView::create() {
    return eng::makeAutoreleased<MakeCompoteListView>();
}

void MakeCompoteListView::onRun() {
    eng::Node* ui =
        LumoReaderManager::getNodeFromStudio(kListLayout, ALIGN_RIGHT_BOTTOM, SCALE_FULL_Y);
    setUINode(ui);
    addChild(ui);
}

void MakeCompoteListView::onAddList(int list) {
    std::vector<LumoListIconView*> icons;
    // The list number is part of the loop condition, so any other list yields no icons, yet
    // addIconView and the slide below still run with the empty set.
    for (int i = 1; list == COMPOTE_LIST_ZHUANGSHI && i <= kDecorations; ++i) {
        MakeCompoteListIconView* icon = MakeCompoteListIconView::create();
        icon->setIconName("mn_zhuangshi_icon");
        icon->setIconNum(i);
        icon->setIconStyle(COMPOTE_LIST_ZHUANGSHI);
        // The icon finds its way back through this pointer: onClick asks the list for the dragged
        // copy to learn where the flight starts.
        icon->setListView(this);
        icon->addFile("mn_2/mn_ui/mn_zhuangshi_ui" + std::to_string(i) + ".png", nullptr);
        icons.push_back(icon);
    }
    // The list takes its own reference of each icon; decorations are tapped, never pulled, so
    // the drop-allowed flag stays false.
    addIconView(&icons, LIST_VERTICAL);
    onListVisible(true, 0);
    onRunEndSlideStart();
}

// ---- icon -----------------------------------------------------------------------------------

MakeCompoteListIconView* MakeCompoteListIconView::create() {
    return eng::makeAutoreleased<MakeCompoteListIconView>();
}

void MakeCompoteListIconView::onClick() {
    MakeCompoteView* screen = MakeCompoteView::MakeCompoteViewInstance;
    if (!screen) {
        eng::logLine("MakeCompoteListIconView: no compote screen to decorate");
        return;
    }
    // The list still answers taps while it slides away after the tick; the dish is done then.
    if (!screen->getIsMaking()) return;
    auto* list = dynamic_cast<LumoListView*>(getListView());
    eng::Sprite* copy = list ? list->getDropingView() : nullptr;
    // The flight starts at the dragged copy if the list has one, otherwise at the icon itself.
    const eng::Vec2 start = copy ? copy->getWorldPosition() : getWorldPosition();
    if (getIconStyle() == COMPOTE_LIST_ZHUANGSHI) {
        LumoData* data = LumoData::getInstance();
        const int n = getIconNum();
        // onAddList numbers its icons from 1, so the 0 branch is not taken for icons built there.
        if (n != 0) {
            data->setZhuangShi(n);
            screen->addMakeCompoteZhuangShi(true, this, start);
        } else {
            data->setZhuangShi(1);
        }
        // The flag is set with the tap and does not wait for the decoration to land, so the check
        // below already counts it.
        screen->setUsedFlag(COMPOTE_USED_ZHUANGSHI);
    }
    screen->onDuiHaoReady();
}
