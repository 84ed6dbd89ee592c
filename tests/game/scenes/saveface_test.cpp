// The saved look: every put-on operation on the test screen's slots, the flying icon and its
// landing, and the dish photograph that LumoData keeps.
#include <functional>
#include <string>
#include <vector>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/ParticleSystem.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoListView.h"
#include "framework/LumoReaderManager.h"
#include "lumo_fixture.h"
#include "scenes/SaveFaceView.h"

namespace lumo::test {
namespace {

// A SaveFaceView on the test layout instead of a screen of the game. Its onRun() replaces the
// inherited one without calling it, so the view has just the nodes of that layout, and setUINode()
// must get the root because slot() starts its search there.
class TestFace : public SaveFaceView {
public:
    static TestFace* create() { return eng::makeAutoreleased<TestFace>(); }
    void onRun() override {
        eng::Node* ui = LumoReaderManager::getNodeFromStudio("test/test_screen.csb", 2, 3);
        setUINode(ui);
        addChild(ui);
    }
};

using PutOn = void (SaveFaceView::*)(bool, LumoListIconView*, eng::Vec2);

// Runs one TestFace on the main layer, with the effect layer beside it in the same scene. The
// put-on operations draw into slots of the view, while the flying icons and sparkles are looked
// for on the effect layer, so most tests read both.
class SaveFace : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
        scene_->addChild(LumoMainLayer::getInstance());
        effect_ = LumoEffectLayer::getInstance();
        // Without this the effect layer would not be in the running scene, and flights and
        // particles on it would not advance with frames().
        scene_->addChild(effect_);
        view_ = TestFace::create();
        LumoMainLayer::getInstance()->addUINode(view_.get());
        frames(1);
    }
    // Walks down from the layout's root, one name between slashes at a time. For "mm/toufa" it
    // takes "mm" (at 0, slash 2), then "toufa" (at 3, slash clamped to the length 8), and at = 9
    // ends the loop. A name that is not found makes node null, which stops the walk and is
    // returned.
    eng::Node* slot(const std::string& path) {
        eng::Node* node = view_->getUINode();
        for (std::size_t at = 0; node && at <= path.size();) {
            std::size_t slash = std::min(path.find('/', at), path.size());
            node = node->getChildByName(path.substr(at, slash - at));
            at = slash + 1;
        }
        return node;
    }
    /// The images in `path`, in child order.
    std::vector<std::string> images(const std::string& path) {
        std::vector<std::string> files;
        // The slot must exist: a wrong path gives a null node here.
        for (eng::Node* child : slot(path)->getChildren()) {
            auto* sprite = dynamic_cast<eng::Sprite*>(child);
            // A child of another type keeps its place in the list as a text no file name equals,
            // so a comparison fails visibly instead of passing over it.
            files.push_back(sprite ? sprite->getImageFile() : "(not a sprite)");
        }
        return files;
    }
    // Looks at the direct children of the effect layer and adds one for each successful cast. The
    // count drops again when bursts are removed, unlike chimes().
    int particles() {
        int n = 0;
        for (eng::Node* child : effect_->getChildren())
            n += dynamic_cast<eng::ParticleSystem*>(child) != nullptr;
        return n;
    }
    // Counts over the whole sound log of the test, which grows as it goes on. A test that loops
    // over cases takes the count before each case and compares the difference.
    int chimes() {
        int n = 0;
        for (const std::string& file : soundsPlayed())
            n += file == "lingling.mp3";
        return n;
    }
    eng::RefPtr<LumoListIconView> icon(const std::string& file) {
        // The reference held here keeps the icon alive after the autorelease pool lets go of it,
        // so a caller can run frames while the icon flies.
        eng::RefPtr<LumoListIconView> made(eng::makeAutoreleased<LumoListIconView>());
        made->setFileName(file);
        return made;
    }
    /// The sprites on the effect layer showing `file`.
    std::vector<eng::Sprite*> flying(const std::string& file) {
        // Icons are told apart by image file alone: two flights of the same file are both
        // returned. The pointers are borrowed from the layer and are good just until the sprite
        // lands and is removed.
        std::vector<eng::Sprite*> found;
        for (eng::Node* child : effect_->getChildren()) {
            auto* sprite = dynamic_cast<eng::Sprite*>(child);
            if (sprite && sprite->getImageFile() == file) found.push_back(sprite);
        }
        return found;
    }

    eng::Scene* scene_ = nullptr;
    LumoEffectLayer* effect_ = nullptr;
    // Holds its own reference, so the slots can still be read after the main layer has dropped the
    // view, and the same view can be put back.
    eng::RefPtr<TestFace> view_;
};

const std::string kMm = "mn_4/mn_zhuangban/mm/", kBb = "mn_4/mn_zhuangban/bb/";

// Each case stores a choice in LumoData, runs the operation with no icon, which makes it take
// effect at once, and compares the image and position in the front slot and, where there is one,
// the back slot.
TEST_F(SaveFace, EveryPutOnDrawsItsSlotsByItsRule) {
    using S = SaveFaceView;
    using D = LumoData;
    // One operation with one stored choice. op and set are member pointers, so a single loop can
    // drive all the categories; set must be the setter of the value that op reads.
    struct Case {
        PutOn op;
        void (D::*set)(int);
        int n;
        const char* front;
        std::string frontImage;  // empty: nothing drawn
        eng::Vec2 frontAt;
        const char* back;  // null: the category has one layer
        std::string backImage;
        eng::Vec2 backAt;
    };
    // The choices are picked where the rules differ. For addDressUpYiFu and addDressUpBbYiFu, 0
    // draws nothing, while for the other operations tried with 0 it draws the image numbered 0.
    // Some choices have a front image but none behind: addDressUpXieZi fills the back slot for 0
    // and not for 1, and addDressUpBbXieZi fills it for 7 and 10 but not for 3.
    const Case cases[] = {
        {&S::addDressUpTouFa,
         &D::setTouFa,
         4,
         "mm/toufa",
         kMm + "mn_toufa4.png",
         {0, 0},
         "mm/toufa_hou",
         kMm + "mn_toufahou4.png",
         {0, 0}},
        {&S::addDressUpYiFu, &D::setYiFu, 0, "mm/yifu", "", {}, nullptr, "", {}},
        {&S::addDressUpYiFu,
         &D::setYiFu,
         5,
         "mm/yifu",
         kMm + "mn_yifu5.png",
         {0, 0},
         nullptr,
         "",
         {}},
        {&S::addDressUpXieZi,
         &D::setShoe,
         1,
         "mm/xiezi",
         kMm + "mn_xiezi1.png",
         {70, 35},
         "mm/xiezi_hou",
         "",
         {}},
        {&S::addDressUpXieZi,
         &D::setShoe,
         0,
         "mm/xiezi",
         kMm + "mn_xiezi0.png",
         {70, 35},
         "mm/xiezi_hou",
         kMm + "mn_xiezihou0.png",
         {70, 35}},
        {&S::addDressUpXiangLian,
         &D::setXiangLian,
         0,
         "mm/xianglian",
         kMm + "mn_xianglian0.png",
         {70, 45},
         nullptr,
         "",
         {}},
        {&S::addDressUpErHuan,
         &D::setErHuan,
         2,
         "mm/erhuan",
         kMm + "mn_erhuan2.png",
         {35, 45},
         nullptr,
         "",
         {}},
        {&S::addDressUpBbTouFa,
         &D::setBbTouFa,
         0,
         "bb/toufa",
         kBb + "mn_toufa0.png",
         {0, 0},
         "bb/toufa_hou",
         kBb + "mn_toufahou0.png",
         {0, 0}},
        {&S::addDressUpBbYiFu, &D::setBbYiFu, 0, "bb/yifu", "", {}, nullptr, "", {}},
        {&S::addDressUpBbYiFu,
         &D::setBbYiFu,
         3,
         "bb/yifu",
         kBb + "mn_yifu3.png",
         {0, 0},
         nullptr,
         "",
         {}},
        {&S::addDressUpBbXieZi,
         &D::setBbShoe,
         7,
         "bb/xiezi",
         kBb + "mn_xiezi7.png",
         {50, 30},
         "bb/xiezi_hou",
         kBb + "mn_xiezihou7.png",
         {50, 30}},
        {&S::addDressUpBbXieZi,
         &D::setBbShoe,
         10,
         "bb/xiezi",
         kBb + "mn_xiezi10.png",
         {50, 30},
         "bb/xiezi_hou",
         kBb + "mn_xiezihou10.png",
         {50, 30}},
        {&S::addDressUpBbXieZi,
         &D::setBbShoe,
         3,
         "bb/xiezi",
         kBb + "mn_xiezi3.png",
         {50, 30},
         "bb/xiezi_hou",
         "",
         {}},
        {&S::addDressUpBbWanJu,
         &D::setBbWanJu,
         0,
         "bb/wanju",
         kBb + "mn_wanju0.png",
         {65, 65},
         nullptr,
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.front) + " with " + std::to_string(c.n));
        // An earlier look in both layers, which the operation must take off.
        for (const char* path : {c.front, c.back})
            if (path) slot(path)->addChild(eng::Sprite::create(kMm + "mn_toufa9.png"));
        (LumoData::getInstance()->*c.set)(c.n);
        (view_.get()->*c.op)(false, nullptr, {0, 0});

        std::vector<std::string> want;
        if (!c.frontImage.empty()) want.push_back(c.frontImage);
        // Compares the whole list, so an earlier look left in the slot fails even when the new
        // image is right, and an empty want demands an empty slot. It asserts because the checks
        // below take child 0.
        ASSERT_EQ(images(c.front), want);
        if (!want.empty()) {
            EXPECT_FLOAT_EQ(slot(c.front)->getChildren()[0]->getPositionX(), c.frontAt.x);
            EXPECT_FLOAT_EQ(slot(c.front)->getChildren()[0]->getPositionY(), c.frontAt.y);
        }
        if (!c.back) continue;
        want.clear();
        if (!c.backImage.empty()) want.push_back(c.backImage);
        // The back slot is held to the same rule: a choice without a back image must still take
        // the old one off.
        ASSERT_EQ(images(c.back), want);
        if (!want.empty()) {
            EXPECT_FLOAT_EQ(slot(c.back)->getChildren()[0]->getPositionX(), c.backAt.x);
            EXPECT_FLOAT_EQ(slot(c.back)->getChildren()[0]->getPositionY(), c.backAt.y);
        }
    }
    // Nothing in the loop clears the effect layer or the sound log, so one check here covers all
    // the cases.
    EXPECT_EQ(particles(), 0) << "no sparkle without the flag";
    EXPECT_EQ(chimes(), 0);
}

// The flag alone is not enough: with clothes 0 the slot stays empty and there is no burst, with
// clothes 3 there is one burst and one chime.
TEST_F(SaveFace, SparkleOnlyWithTheFlagAndOnlyWhenSomethingIsWorn) {
    struct Case {
        bool sparkle;
        int clothes;
        int bursts;
    };
    for (Case c : {Case{false, 3, 0}, Case{true, 0, 0}, Case{true, 3, 1}}) {
        SCOPED_TRACE("sparkle " + std::to_string(c.sparkle) + ", clothes " +
                     std::to_string(c.clothes));
        // Takes away the burst of the case before, so that particles() can be compared as it is.
        // The sound log cannot be emptied this way, hence the count taken next.
        effect_->removeAllChildren(true);
        int before = chimes();
        LumoData::getInstance()->setYiFu(c.clothes);
        view_->addDressUpYiFu(c.sparkle, nullptr, {0, 0});
        EXPECT_EQ(particles(), c.bursts);
        EXPECT_EQ(chimes() - before, c.bursts);
    }
}

TEST_F(SaveFace, DecorationsPileUpAndEachOneRephotographsTheDish) {
    LumoData* data = LumoData::getInstance();
    // Holding every canvas keeps the replaced ones alive, so their counts can be read below, and a
    // new canvas cannot reuse an old one's address and look like the same object.
    std::vector<eng::RefPtr<eng::RenderTexture>> canvases;
    for (int n : {1, 2, 3}) {
        data->setZhuangShi(n);
        view_->addMakeCompoteZhuangShi(false, nullptr, {0, 0});
        // A frame passes before the canvas is taken, so that references waiting for the
        // autorelease pool do not add to the counts checked below.
        frames(1);
        canvases.emplace_back(data->getSaveShuiGuo());
    }
    const std::string pinpan = "mn_2/pinpan/mn_zhuangshi";
    // Unlike the dress slots, this one is not emptied first: choices 1, 2 and 3 all stay, in the
    // order they were put on.
    EXPECT_EQ(images("tanchu/pan3/shuiguo"),
              (std::vector<std::string>{pinpan + "1.png", pinpan + "2.png", pinpan + "3.png"}));
    for (eng::Node* piece : slot("tanchu/pan3/shuiguo")->getChildren())
        EXPECT_EQ(piece->getPosition(), (eng::Vec2{0, 0}));

    ASSERT_NE(canvases[2].get(), nullptr);
    EXPECT_NE(canvases[0], canvases[1]);
    EXPECT_NE(canvases[1], canvases[2]);
    // Only this test holds the replaced ones; LumoData holds the last as well.
    EXPECT_EQ(canvases[0]->getReferenceCount(), 1u);
    EXPECT_EQ(canvases[1]->getReferenceCount(), 1u);
    // The two holders are canvases[2] and LumoData.
    EXPECT_EQ(canvases[2]->getReferenceCount(), 2u);

    // The picture waits hidden in the view, sized and anchored to the dish on screen.
    eng::Sprite* picture = canvases[2]->getSprite();
    EXPECT_EQ(picture->getParent(), view_.get());
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(picture->getContentSize(), (eng::Size{180, 120}));
    EXPECT_EQ(picture->getAnchorPoint(), (eng::Vec2{0.5f, 0.5f}));
    // The sprite belongs to its canvas, which this test still holds, so it can be asked for its
    // parent after being replaced.
    EXPECT_EQ(canvases[0]->getSprite()->getParent(), nullptr) << "a replaced picture stays parked";
}

TEST_F(SaveFace, ShowingTheDishShowsTheLatestPhotographFillingTheSlot) {
    eng::Node* panzi = slot("mn_panzi");
    view_->addSaveShuiGuo();
    EXPECT_FALSE(panzi->isVisible()) << "no photograph yet: nothing happens";
    EXPECT_EQ(panzi->getChildrenCount(), 0u);

    view_->onSaveShuiGuo();
    // Taken before the second photograph replaces it. The count of 1 expected below then means
    // that this pointer is the last holder.
    eng::RefPtr<eng::RenderTexture> first(LumoData::getInstance()->getSaveShuiGuo());
    view_->onSaveShuiGuo();
    eng::RenderTexture* second = LumoData::getInstance()->getSaveShuiGuo();
    frames(1);
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the first photograph was not released";

    // The first round moves the hidden picture from the view into the slot; the second finds it
    // there already and must leave one child, not two.
    for (int twice = 0; twice < 2; ++twice) {
        view_->addSaveShuiGuo();
        EXPECT_TRUE(panzi->isVisible());
        ASSERT_EQ(panzi->getChildrenCount(), 1u);
        eng::Node* shown = panzi->getChildren()[0];
        EXPECT_EQ(shown, second->getSprite());
        EXPECT_TRUE(shown->isVisible());
        // The picture is 180 x 120 with its anchor in the middle, and the slot is filled at 160 x
        // 100. So it sits at half the slot, (80, 50), scaled by 160/180 = 0.89 across and 100/120
        // = 0.83 up; the two scales are separate, and the proportions may change.
        EXPECT_EQ(shown->getPosition(), (eng::Vec2{80, 50}));
        EXPECT_FLOAT_EQ(shown->getScaleX(), 160.0f / 180);
        EXPECT_FLOAT_EQ(shown->getScaleY(), 100.0f / 120);
    }
}

TEST_F(SaveFace, TwoIconsInFlightBothLandWithTheLatestChoice) {
    LumoData* data = LumoData::getInstance();
    // With no icon the look goes on at once. This gives the slot a known image, mn_toufa1.png from
    // the choice LumoData starts with, to recognise while the icons fly.
    view_->addDressUpTouFa(false, nullptr, {0, 0});
    const std::string file = "mn_4/mn_ui/mm/mn_toufa_ui2.png";
    auto first = icon(file), second = icon(file);
    eng::Vec2 start{900, 300};

    data->setTouFa(2);
    view_->addDressUpTouFa(false, first.get(), start);
    ASSERT_EQ(flying(file).size(), 1u);
    EXPECT_EQ(flying(file)[0]->getPosition(), start);
    EXPECT_FLOAT_EQ(flying(file)[0]->getScale(), LumoScreenManager::getScreenSmallScale());
    frames(18);  // 0.3 s
    // Changed while the first icon is in the air. A landing reads the choice at that moment, so
    // the first icon puts on 5 and not the 2 it started with.
    data->setTouFa(5);
    view_->addDressUpTouFa(false, second.get(), start);
    EXPECT_EQ(flying(file).size(), 2u);
    EXPECT_EQ(images("mm/toufa"), std::vector<std::string>{kMm + "mn_toufa1.png"})
        << "nothing goes on before the landing";

    // The first icon has now had 38 frames (0.63 s) and the second 20 (0.33 s), so one has landed
    // and the other is still flying. After 20 more the second has had 40 and is down too.
    frames(20);  // the first has landed
    EXPECT_EQ(images("mm/toufa"), std::vector<std::string>{kMm + "mn_toufa5.png"});
    EXPECT_EQ(flying(file).size(), 1u);
    frames(20);
    EXPECT_EQ(images("mm/toufa"), std::vector<std::string>{kMm + "mn_toufa5.png"});
    EXPECT_EQ(images("mm/toufa_hou"), std::vector<std::string>{kMm + "mn_toufahou5.png"});
    EXPECT_TRUE(flying(file).empty());
    // Both calls passed false for the sparkle, so the flag does not silence a landing.
    EXPECT_EQ(chimes(), 2) << "each landing sparkles";
}

TEST_F(SaveFace, EveryIconLandsOnTheSlotOfItsOwnOperation) {
    using S = SaveFaceView;
    const std::pair<PutOn, const char*> flights[] = {
        {&S::addDressUpTouFa, "mm/toufa"},   {&S::addDressUpYiFu, "mm/yifu"},
        {&S::addDressUpXieZi, "mm/xiezi"},   {&S::addDressUpXiangLian, "mm/xianglian"},
        {&S::addDressUpErHuan, "mm/erhuan"}, {&S::addDressUpBbTouFa, "bb/toufa"},
        {&S::addDressUpBbYiFu, "bb/yifu"},   {&S::addDressUpBbXieZi, "bb/xiezi"},
        {&S::addDressUpBbWanJu, "bb/wanju"}, {&S::addMakeCompoteZhuangShi, "tanchu/pan3/shuiguo"},
    };
    // The other operations fly with the choices LumoData starts with. Each of those has to draw an
    // image, or the count of one below is not reached.
    LumoData::getInstance()->setZhuangShi(2);
    for (const auto& [op, path] : flights) {
        SCOPED_TRACE(path);
        auto flown = icon("mn_4/mn_ui/mm/mn_toufa_ui1.png");
        (view_.get()->*op)(false, flown.get(), {900, 300});
        // The slot has to be empty during the flight, which also shows that no earlier flight
        // landed in the wrong place.
        EXPECT_TRUE(images(path).empty());
        int before = chimes();
        // About 0.67 s, longer than a flight takes.
        frames(40);
        EXPECT_EQ(images(path).size(), 1u);
        EXPECT_EQ(chimes() - before, 1);
    }
    EXPECT_NE(LumoData::getInstance()->getSaveShuiGuo(), nullptr)
        << "a decoration landing photographs the dish";
}

TEST_F(SaveFace, LeavingTheScreenDuringTheFlightMeansNoLanding) {
    // Two ways for the view to go: through the router, and by emptying the main layer while the
    // scene and the effect layer stay.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"the router switches screens",
         [] { LumoScreenManager::getInstance()->changeScene(SCENE_MAP, false); }},
        {"the view leaves the scene alone",
         [] { LumoMainLayer::getInstance()->removeAllChildren(true); }},
    };
    const std::string file = "mn_4/mn_ui/bb/mn_wanju_ui4.png";
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // The case before took the view off the screen, so it is put back. This works because
        // view_ kept it alive.
        if (!view_->isRunning()) LumoMainLayer::getInstance()->addUINode(view_.get());
        auto toy = icon(file);
        LumoData::getInstance()->setBbWanJu(4);
        view_->addDressUpBbWanJu(false, toy.get(), {900, 300});
        frames(18);
        change();
        // The change came 0.3 s into the flight, and another second is well past the time of
        // landing. The slot is then read from the view although it is off the screen.
        frames(60);
        EXPECT_TRUE(images("bb/wanju").empty());
        // No landing is expected in either case, so the total can be compared without a count
        // taken before.
        EXPECT_EQ(chimes(), 0);
    }
}

}  // namespace
}  // namespace lumo::test
