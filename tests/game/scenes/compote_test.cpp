// The fruit compote as the child plays it: the knife drawn along the marks, the pieces the cuts
// reveal, the plates and the bowl, the tick and the finished dish, on the real router, HUD and
// effect layer in a 1024 x 680 window.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/MakeCompoteView.h"
#include "scenes/SelectOperateView.h"

namespace lumo::test {
namespace {

struct FruitCase {
    int type;
    int lastMark;
    const char* plate;
};
const FruitCase kFruitCases[] = {{1, 11, "pan1"}, {2, 13, "pan2"}, {4, 10, "pan4"}};

class Compote : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        eng::setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
        launch();
        logs_.clear();
        LumoScreenManager::getInstance()->changeScene(SCENE_SHUIGUO, false);
        view_ = dynamic_cast<MakeCompoteView*>(LumoMainLayer::getInstance()->getUINode());
        ASSERT_NE(view_, nullptr);
        frames(40);  // past the sound throttle's first 0.5 s
    }
    void TearDown() override {
        eng::setLogSink({});
        LumoTest::TearDown();
    }

    eng::Node* ui(std::string_view path) const {
        return LumoReaderManager::getNode(view_->getUINode(), path);
    }
    static eng::Node* child(eng::Node* parent, std::string_view name, int tag) {
        for (eng::Node* c : parent->getChildren())
            if (c->getName() == name && c->getTag() == tag) return c;
        return nullptr;
    }
    eng::Node* tableFruit(int type) const { return child(ui("zhuomian/shuiguo"), "shuiguo", type); }
    eng::Node* boardFruit(int type) const { return child(ui("qieshuiguo"), "shuiguo", type); }
    eng::Node* group(int type, const char* name) const {
        return child(ui("xuxian"), "xuxian", type)->getChildByName(name);
    }
    /// The mark tagged `tag` of fruit `type`, in whichever group holds it.
    eng::Node* mark(int type, int tag) const {
        for (const char* name : {"xuxian1", "xuxian2"})
            if (eng::Node* m = group(type, name)->getChildByTag(tag)) return m;
        return nullptr;
    }
    eng::Node* plateInner(int type) const {
        const char* name = type == 1 ? "pan1" : type == 2 ? "pan2" : "pan4";
        return child(child(ui("zhuomian/pan"), name, type), name, type);
    }
    eng::Node* dao() const { return ui("qieshuiguo/dao"); }
    static eng::Sprite* dropView() {
        return dynamic_cast<eng::Sprite*>(
            LumoEffectLayer::getInstance()->getChildByName("drop_view"));
    }

    /// Steps until the knife can be taken: it is home and its shadow shows (at most 6 s).
    void waitForKnife() {
        eng::Node* shadow = ui("qieshuiguo/yingzi");
        auto ready = [&] {
            return view_->getIsDaoReady() && shadow->isVisible() &&
                   dao()->getNumberOfRunningActions() == 0;
        };
        for (int i = 0; i < 360 && !ready(); ++i)
            frames(1);
        ASSERT_TRUE(ready()) << "the knife never came";
    }
    /// Taps the fruit on the table and waits for the knife.
    void openBoard(int type) {
        tap(tableFruit(type));
        waitForKnife();
    }
    /// Takes the knife and draws its tip over the marks `tags`, in that order.
    void cut(int type, const std::vector<int>& tags) {
        touch(eng::TouchPhase::Began, centre(dao()));
        eng::Sprite* copy = dropView();
        ASSERT_NE(copy, nullptr) << "the knife was not taken";
        // The tip is the copy's upper-left corner, so the finger goes right of and below it.
        const eng::Vec2 offset{copy->getContentSize().width * copy->getScaleX() / 2,
                               -copy->getContentSize().height * copy->getScaleY() / 2};
        for (int tag : tags)
            touch(eng::TouchPhase::Moved, centre(mark(type, tag)) + offset);
    }
    /// The same over the marks `first` to `last` in order.
    void cutRange(int type, int first, int last) {
        std::vector<int> tags;
        for (int tag = first; tag <= last; ++tag)
            tags.push_back(tag);
        cut(type, tags);
    }
    void release() { touch(eng::TouchPhase::Ended, {512, 340}); }
    /// Both passes over fruit `type`, until its plate is filled and the board is closed.
    void cutFruit(const FruitCase& f) {
        openBoard(f.type);
        for (int pass = 1; pass <= 2; ++pass) {
            if (pass == 2) waitForKnife();
            cutRange(f.type, 1, f.lastMark - 1);
            release();
        }
        frames(100);  // 1.5 s until the plate fills, and the veil is down
        ASSERT_TRUE(plateInner(f.type)->isVisible());
    }
    void fillPlates() {
        for (const FruitCase& f : kFruitCases)
            cutFruit(f);
        frames(70);  // the bowl and the list are in
    }
    /// Drags piece `index` of plate `type` to `to` and lets go there.
    void dragPiece(int type, std::size_t index, eng::Vec2 to) {
        touch(eng::TouchPhase::Began, centre(plateInner(type)->getChildren()[index]));
        touch(eng::TouchPhase::Moved, to);
        touch(eng::TouchPhase::Ended, to);
    }
    eng::Vec2 bowlCentre() const { return centre(ui("tanchu/pan3")); }
    std::size_t piecesShown(int type) const {
        const auto& pieces = plateInner(type)->getChildren();
        return std::count_if(pieces.begin(), pieces.end(),
                             [](eng::Node* p) { return p->isVisible(); });
    }
    void chooseDecoration(std::size_t index) {
        view_->getListView()->getIcons()[index]->onClick();
        frames(40);  // the 0.6 s flight
    }
    static bool pulsing(eng::Node* n) { return n->getNumberOfRunningActions() > 0; }

    MakeCompoteView* view_ = nullptr;
    std::vector<std::string> logs_;
};

TEST_F(Compote, LayoutHoldsEveryNodeAndMarksRunOneToNInCuttingOrder) {
    for (const char* path :
         {"zhuomian/shuiguo", "zhuomian/pan", "qieshuiguo/dao", "qieshuiguo/yingzi", "xuxian",
          "tanchu/pan3/shuiguo", "tanchu/pan3/zhuangshi", "hui_", "duihao", "mn_panzi", "lizhi",
          "mm/face/biyan", "bb/face/biyan"})
        EXPECT_NE(ui(path), nullptr) << path;
    EXPECT_EQ(logs_, std::vector<std::string>{}) << "building the screen logged";
    EXPECT_EQ(dao()->getTag(), ui("qieshuiguo/yingzi")->getTag()) << "the knife's shadow";
    for (const FruitCase& f : kFruitCases) {
        SCOPED_TRACE(f.type);
        ASSERT_NE(tableFruit(f.type), nullptr);
        ASSERT_NE(boardFruit(f.type), nullptr);
        ASSERT_NE(plateInner(f.type), nullptr);
        EXPECT_NE(ui("zhuomian/shuiguo")->getChildByName("yingzi" + std::to_string(f.type)),
                  nullptr);
        // Tags 1 to N across both groups, ascending in child order: the knife comes with the
        // last mark of the second group, once the whole line is drawn.
        std::vector<int> tags;
        for (const char* name : {"xuxian1", "xuxian2"})
            for (eng::Node* m : group(f.type, name)->getChildren())
                tags.push_back(m->getTag());
        std::vector<int> expected(f.lastMark);
        for (int i = 0; i < f.lastMark; ++i)
            expected[i] = i + 1;
        EXPECT_EQ(tags, expected);
    }
    for (eng::Node* spot : ui("lizhi")->getChildren()) {
        const std::string file = "lihua" + std::to_string(spot->getTag()) + ".plist";
        EXPECT_TRUE(eng::ParticleSystem::loadConfig(file).has_value()) << file;
    }
}

TEST_F(Compote, CuttingOutOfOrderDoesNothing) {
    struct Case {
        const char* what;
        std::vector<int> tags;
        int next;  // the mark to cut next afterwards
        bool secondGroup;
        int stillShown;  // a mark passed over out of order, still there
    };
    const Case cases[] = {
        {"mark 2 before mark 1", {2}, 1, false, 2},
        {"a mark skipped", {1, 2, 4}, 3, false, 4},
        {"the second group first", {7, 8}, 1, false, 7},
        {"the second group's end early", {1, 2, 3, 4, 5, 6, 8}, 7, true, 8},
        {"mark N before N - 1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 10, true, 11},
    };
    openBoard(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int pass = view_->getCutPass();
        cut(1, c.tags);
        EXPECT_EQ(view_->getNextXuXian(), c.next);
        EXPECT_EQ(view_->getIsSecondGroup(), c.secondGroup);
        EXPECT_TRUE(mark(1, c.stillShown)->isVisible());
        EXPECT_GT(mark(1, c.stillShown)->getScale(), 0);
        // Given up before the line is through: the knife flies home, the cut marks stay cut,
        // the next mark keeps pulsing and the same pass goes on.
        release();
        frames(70);
        EXPECT_EQ(view_->getCutPass(), pass);
        EXPECT_TRUE(view_->getIsDaoReady());
        EXPECT_TRUE(dao()->isVisible());
        EXPECT_TRUE(pulsing(mark(1, c.next)));
        for (int tag = 1; tag < c.next; ++tag)
            EXPECT_FALSE(mark(1, tag)->isVisible()) << "mark " << tag;
        // The next case starts on a freshly drawn line.
        view_->onAddTanChuKuang();
        waitForKnife();
    }
}

struct ReleaseCase {
    FruitCase fruit;
    int cutUpTo;  // the last mark cut, counted back from N
    bool through;
};

// What ctest shows of a case: plain words, the same in every build.
void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << "fruit " << c.fruit.type << " cut to N";
    if (c.cutUpTo != 0) *os << c.cutUpTo;
}

class CompoteRelease : public Compote, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(CompoteRelease, OnlyAReleaseFromMarkNMinusOneOnCompletesTheCut) {
    const ReleaseCase& c = GetParam();
    const int n = c.fruit.lastMark;
    openBoard(c.fruit.type);
    cutRange(c.fruit.type, 1, n + c.cutUpTo);
    EXPECT_EQ(mark(c.fruit.type, n)->isVisible(), c.cutUpTo != 0) << "mark N";
    release();
    EXPECT_EQ(view_->getIsDaoReady(), !c.through);
    frames(20);
    EXPECT_TRUE(dao()->isVisible()) << "the knife flies home in every case";
    frames(45);  // past the 1 s pause after a cut through
    if (c.through) {
        EXPECT_EQ(view_->getNextXuXian(), 1) << "the second pass has begun";
        EXPECT_EQ(mark(c.fruit.type, 1)->getScale(), 0) << "its line is drawn again";
        waitForKnife();
        EXPECT_EQ(view_->getCutPass(), 2);
    } else {
        EXPECT_EQ(view_->getNextXuXian(), n - 1);
        EXPECT_EQ(view_->getCutPass(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFruit, CompoteRelease,
    testing::Values(ReleaseCase{kFruitCases[0], -2, false}, ReleaseCase{kFruitCases[0], -1, true},
                    ReleaseCase{kFruitCases[0], 0, true}, ReleaseCase{kFruitCases[1], -2, false},
                    ReleaseCase{kFruitCases[1], -1, true}, ReleaseCase{kFruitCases[1], 0, true},
                    ReleaseCase{kFruitCases[2], -2, false}, ReleaseCase{kFruitCases[2], -1, true},
                    ReleaseCase{kFruitCases[2], 0, true}),
    // "Fruit2CutToNMinus1": the fruit's type and the last mark cut.
    [](const testing::TestParamInfo<ReleaseCase>& info) {
        const int back = -info.param.cutUpTo;
        return "Fruit" + std::to_string(info.param.fruit.type) + "CutToN" +
               (back == 0 ? std::string() : "Minus" + std::to_string(back));
    });

TEST_F(Compote, ACutRevealsThePiecesOfItsFruit) {
    struct Piece {
        int tag;
        bool visible;
        int opacity;
    };
    struct Case {
        int type;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {1, {{1, false, 255}, {2, true, 255}, {3, false, 1}, {4, true, 255}, {5, true, 255}}},
        {2, {{1, true, 255}, {2, true, 255}, {3, true, 255}}},
        {4, {{1, true, 255}, {2, true, 255}, {3, true, 255}, {4, true, 255}, {5, true, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const FruitCase& f = *std::find_if(std::begin(kFruitCases), std::end(kFruitCases),
                                           [&](const FruitCase& x) { return x.type == c.type; });
        openBoard(c.type);
        for (eng::Node* piece : boardFruit(c.type)->getChildren())
            if (piece->getTag() != 1) {
                EXPECT_EQ(piece->getOpacity(), 1) << piece->getTag();
            }
        cutRange(c.type, 1, f.lastMark - 1);
        release();
        ASSERT_EQ(boardFruit(c.type)->getChildrenCount(), c.pieces.size());
        for (const Piece& p : c.pieces) {
            eng::Node* piece = boardFruit(c.type)->getChildByTag(p.tag);
            EXPECT_EQ(piece->isVisible(), p.visible) << "piece " << p.tag;
            EXPECT_EQ(piece->getOpacity(), p.opacity) << "piece " << p.tag;
        }
        waitForKnife();
        cutRange(c.type, 1, f.lastMark - 1);
        release();
        frames(100);
    }
}

TEST_F(Compote, PlatesFillOneByOneAndTheBowlComesWithTheLast) {
    EXPECT_EQ(ui("tanchu")->getScale(), 0);
    for (const FruitCase& f : kFruitCases) {
        SCOPED_TRACE(f.type);
        tap(tableFruit(f.type));
        frames(2);
        EXPECT_EQ(view_->getCutPass(), 0) << "the board is still growing";
        // While the board is open a fruit on the table cannot be picked.
        for (const FruitCase& other : kFruitCases)
            if (tableFruit(other.type)->isVisible() && other.type != f.type) {
                tap(tableFruit(other.type));
                EXPECT_EQ(LumoData::getInstance()->getShuiGuoType(), f.type);
            }
        waitForKnife();
        for (int pass = 1; pass <= 2; ++pass) {
            if (pass == 2) waitForKnife();
            cutRange(f.type, 1, f.lastMark - 1);
            release();
        }
        EXPECT_FALSE(plateInner(f.type)->isVisible());
        frames(100);
        EXPECT_TRUE(plateInner(f.type)->isVisible());
        EXPECT_FALSE(tableFruit(f.type)->isVisible());
        EXPECT_FALSE(dao()->isVisible());
        if (f.type != 4) {
            EXPECT_EQ(ui("tanchu")->getScale(), 0);
            EXPECT_EQ(ui("hui_")->getOpacity(), 1);
        }
    }
    frames(40);
    EXPECT_FLOAT_EQ(ui("tanchu")->getScale(), 1);
    EXPECT_EQ(ui("hui_")->getOpacity(), 255);
    EXPECT_EQ(view_->getCurrentList(), COMPOTE_LIST_ZHUANGSHI);
    EXPECT_EQ(view_->getListView()->getIcons().size(), 12u);
    EXPECT_TRUE(view_->getListView()->isVisible());
}

TEST_F(Compote, APlateRefillsOnTheReleaseThatEmptiesIt) {
    fillPlates();
    eng::Node* bowl = ui("tanchu/pan3/shuiguo");
    const eng::RenderTexture* before = LumoData::getInstance()->getSaveShuiGuo();
    // A piece let go beside the bowl flies home and changes nothing.
    dragPiece(1, 0, {1000, 660});
    EXPECT_EQ(bowl->getChildrenCount(), 0u);
    frames(25);
    EXPECT_EQ(piecesShown(1), 3u);
    EXPECT_EQ(LumoData::getInstance()->getSaveShuiGuo(), before);

    const std::size_t shownAfter[] = {2, 1, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const eng::RenderTexture* last = LumoData::getInstance()->getSaveShuiGuo();
        dragPiece(1, i, bowlCentre());
        EXPECT_EQ(bowl->getChildrenCount(), i + 1);
        EXPECT_EQ(piecesShown(1), shownAfter[i]);
        EXPECT_EQ(dropView(), nullptr) << "the drop is accepted, nothing flies back";
        EXPECT_NE(LumoData::getInstance()->getSaveShuiGuo(), last) << "photographed again";
    }
    EXPECT_EQ(view_->getUsedFlags(), (std::vector<bool>{true, false, false, false}));
}

// The kinds in the order they go into the bowl: a plate's fruit type, or 0 for a decoration.
class CompoteTick : public Compote, public testing::WithParamInterface<std::vector<int>> {};

TEST_P(CompoteTick, PulsesExactlyWhenTheFourthKindGoesIn) {
    const std::vector<int>& order = GetParam();
    fillPlates();
    eng::Node* tick = ui("duihao");
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(tick->getScale(), 0);
        if (order[i] == 0) {
            chooseDecoration(i);
        } else {
            touch(eng::TouchPhase::Began, centre(plateInner(order[i])->getChildren()[0]));
            touch(eng::TouchPhase::Moved, bowlCentre());
            frames(1);
            EXPECT_EQ(tick->getScale(), 0) << "the tick waits for the release";
            touch(eng::TouchPhase::Ended, bowlCentre());
        }
        frames(15);
        EXPECT_EQ(tick->getScale() > 0, i + 1 == order.size());
    }
    // For ever between 1 and 1.5, a second each way round.
    frames(60);
    float low = 2, high = 0;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        low = std::min(low, tick->getScale());
        high = std::max(high, tick->getScale());
    }
    EXPECT_NEAR(low, 1.0f, 0.03f);
    EXPECT_NEAR(high, 1.5f, 0.03f);
}

INSTANTIATE_TEST_SUITE_P(Orders, CompoteTick,
                         testing::Values(std::vector<int>{1, 2, 4, 0},
                                         std::vector<int>{0, 0, 2, 4, 1}),
                         // "Kinds1240": the kinds in the order they go in.
                         [](const testing::TestParamInfo<std::vector<int>>& info) {
                             std::string name = "Kinds";
                             for (int kind : info.param)
                                 name += std::to_string(kind);
                             return name;
                         });

TEST_F(Compote, TheTickFinishesTheDishAndThenNoTouchActs) {
    fillPlates();
    for (int type : {1, 2, 4})
        dragPiece(type, 0, bowlCentre());
    chooseDecoration(4);
    frames(40);
    const std::vector<float> plateX = {child(ui("zhuomian/pan"), "pan1", 1)->getPositionX(),
                                       child(ui("zhuomian/pan"), "pan2", 2)->getPositionX(),
                                       child(ui("zhuomian/pan"), "pan4", 4)->getPositionX()};
    tap(ui("duihao"));
    EXPECT_FALSE(view_->getIsMaking());
    EXPECT_TRUE(LumoButtonLayer::getInstance()->getNextBtn()->isVisible());
    EXPECT_TRUE(ui("mn_panzi")->isVisible());
    ASSERT_EQ(ui("mn_panzi")->getChildrenCount(), 1u);
    EXPECT_EQ(ui("mn_panzi")->getChildren()[0],
              LumoData::getInstance()->getSaveShuiGuo()->getSprite());
    frames(40);
    EXPECT_EQ(ui("tanchu")->getScale(), 0);
    EXPECT_EQ(ui("duihao")->getScale(), 0);
    EXPECT_EQ(ui("hui_")->getOpacity(), 1);
    EXPECT_FLOAT_EQ(child(ui("zhuomian/pan"), "pan1", 1)->getPositionX(), plateX[0] - 1000);
    EXPECT_FLOAT_EQ(child(ui("zhuomian/pan"), "pan2", 2)->getPositionX(), plateX[1] - 1000);
    EXPECT_FLOAT_EQ(child(ui("zhuomian/pan"), "pan4", 4)->getPositionX(), plateX[2] + 1000);

    // Every kind of touch the screen knew: a piece in the bowl, a piece on a plate (moved back
    // in reach), the tick, a decoration.
    child(ui("zhuomian/pan"), "pan1", 1)->setPositionX(plateX[0]);
    ui("tanchu")->setScale(1);
    ui("duihao")->setScale(1);
    const std::size_t inBowl = ui("tanchu/pan3/shuiguo")->getChildrenCount();
    const auto* canvas = LumoData::getInstance()->getSaveShuiGuo();
    for (eng::Node* target : {ui("tanchu/pan3/shuiguo")->getChildren()[0],
                              plateInner(1)->getChildren()[1], ui("duihao")}) {
        touch(eng::TouchPhase::Began, centre(target));
        touch(eng::TouchPhase::Moved, bowlCentre());
        touch(eng::TouchPhase::Ended, bowlCentre());
    }
    view_->getListView()->getIcons()[0]->onClick();
    frames(40);
    EXPECT_EQ(dropView(), nullptr);
    EXPECT_EQ(SelectOperateManager::getInstance()->getSelectOperate(), nullptr);
    EXPECT_EQ(ui("tanchu/pan3/shuiguo")->getChildrenCount(), inBowl);
    EXPECT_EQ(LumoData::getInstance()->getSaveShuiGuo(), canvas);
    EXPECT_EQ(piecesShown(1), 2u);
}

}  // namespace
}  // namespace lumo::test
