// The card album and the card rule: the album as the records say, enlarging and returning a
// card, closing; every fifth item use opening the next card, saving it and presenting it.
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "app/LumoLayers.h"
#include "app/LumoMain.h"
#include "app/LumoSoundManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "engine/widgets/ParticleSystem.h"
#include "extras/CollectionManager.h"
#include "extras/CollectionView.h"
#include "framework/LumoButtonLayer.h"
#include "lumo_fixture.h"

namespace lumo::test {
namespace {

// Runs the album and the card manager inside a launched app. The tests set the records, build the
// view over them and then look nodes up by name and tag. screen_ sits in the main layer, so its
// began count tells whether a touch got past the album.
class Album : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        LumoMain().onRun();
        screen_ = ClaimingScreen::create();
        LumoMainLayer::getInstance()->addUINode(screen_);
    }
    // Writes the flags straight into the manager's records, so nothing is opened or saved through
    // the card rule. Cards outside the set are closed, which also clears what an earlier case left
    // open. Call it before openAlbum(), so that the view is built from the new state.
    static void setOpen(const std::set<int>& open) {
        for (CardRecord& card : CollectionManager::getInstance()->getCollectList())
            card.open = open.count(card.id) > 0;
    }
    CollectionView* openAlbum() {
        CollectionView* album = CollectionView::create();
        LumoUiLayer::getInstance()->addChild(album);
        frames(1);
        return album;
    }
    // The cast is unchecked: it relies on the name "card" being given to sprites alone.
    static std::vector<eng::Sprite*> cards(CollectionView* album) {
        std::vector<eng::Sprite*> all;
        for (eng::Node* child : album->getUINode()->getChildren())
            if (child->getName() == "card") all.push_back(static_cast<eng::Sprite*>(child));
        return all;
    }
    // A card's tag is its id, from 1 to 12. The result is null if no card has that id.
    static eng::Sprite* card(CollectionView* album, int id) {
        for (eng::Sprite* c : cards(album))
            if (c->getTag() == id) return c;
        return nullptr;
    }
    // Null while no card is enlarged, so the tests use it both as the view and as the state.
    static eng::Node* enlarged(CollectionView* album) {
        return album->getUINode()->getChildByName("selectView");
    }
    void tapNode(eng::Node* node) { tap(node->getWorldPosition()); }
    static bool inUiLayer(const std::string& name) {
        return LumoUiLayer::getInstance()->getChildByName(name) != nullptr;
    }

    ClaimingScreen* screen_ = nullptr;
};

TEST_F(Album, ShowsTheRecordsAndSparklesOnOneOrTwoOpenCards) {
    struct Case {
        std::set<int> open;
        int sparkles;
    };
    // The count is the smaller of the number of open cards and two: five open cards still give 2.
    const Case cases[] = {{{}, 0}, {{3}, 1}, {{2, 7}, 2}, {{1, 4, 5, 9, 12}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open.size() << " open");
        // Restarts the drand48 family from the same seed in each case, so that a random choice of
        // sparkling cards repeats from run to run.
        srand48(7);
        setOpen(c.open);
        CollectionView* album = openAlbum();
        ASSERT_EQ(cards(album).size(), 12u);
        int sparkles = 0;
        std::set<int> sparkling;
        for (eng::Sprite* card : cards(album)) {
            const bool open = c.open.count(card->getTag()) > 0;
            const std::string face = "collect/card_" + std::to_string(card->getTag()) + ".png";
            EXPECT_EQ(card->getImageFile(), open ? face : "collect/card_0.png");
            for (eng::Node* child : card->getChildren()) {
                if (!dynamic_cast<eng::ParticleSystem*>(child)) continue;
                ++sparkles;
                sparkling.insert(card->getTag());
                EXPECT_TRUE(open) << "a face-down card sparkles";
                EXPECT_EQ(child->getPosition(), eng::Vec2(card->getContentSize().width / 2,
                                                          card->getContentSize().height / 2));
            }
        }
        EXPECT_EQ(sparkles, c.sparkles);
        // With up to two open cards the choice is forced, so the sets must match. This also
        // catches two sparkles on one card: for {2, 7} the count would be 2 but the set just {2}.
        // With five open cards the choice is free, and the checks above cover count and face.
        if (c.open.size() <= 2) {
            EXPECT_EQ(sparkling, c.open);
        }

        // Only an open card can be enlarged.
        for (eng::Sprite* card : cards(album)) {
            tapNode(card);
            const bool open = c.open.count(card->getTag()) > 0;
            ASSERT_EQ(enlarged(album) != nullptr, open) << "card " << card->getTag();
            // The enlarged card would still be there for the next tap, so the walk ends at the
            // first open one. With no card open, all twelve are tried.
            if (open) break;
        }
        // Takes the album away before the next case adds its own to the same layer.
        album->removeFromParent();
        frames(1);
    }
    EXPECT_EQ(screen_->began, 0) << "the album takes every touch";
}

TEST_F(Album, EnlargesACardReturnsItOnTheNextTapAndClosesOnlyThroughClose) {
    setOpen({4});
    CollectionView* album = openAlbum();
    eng::Sprite* four = card(album, 4);
    // Taken before the first tap, as the reference for the exact comparison once the card is back.
    const eng::Vec2 home = four->getPosition();
    const float homeScale = four->getScaleX();
    eng::Node* close = album->getUINode()->getChildByName("close");
    ASSERT_NE(close, nullptr);

    tapNode(four);
    ASSERT_NE(enlarged(album), nullptr);
    // The enlarged picture is a node of its own; the card in the album is hidden meanwhile and
    // shown again at the end.
    EXPECT_FALSE(four->isVisible());
    EXPECT_NE(album->getUINode()->getChildByName("huiceng"), nullptr);
    // At 60 frames a second this is just over half a second, enough for the card to arrive at its
    // enlarged place and scale.
    frames(31);
    EXPECT_NEAR(enlarged(album)->getPositionX(), 340, 0.01f);
    EXPECT_NEAR(enlarged(album)->getPositionY(), 440, 0.01f);
    EXPECT_NEAR(enlarged(album)->getScaleX(), 0.6f, 0.001f);

    // Close while enlarged only sends the card home; taps on the way change nothing.
    tapNode(close);
    ASSERT_EQ(LumoUiLayer::getInstance()->getChildByName("collection"), album);
    frames(10);
    // Ten frames into the way home. Both taps below must leave the motion running, so one frame
    // later the position has to differ from this one.
    const eng::Vec2 midway = enlarged(album)->getPosition();
    tapNode(close);
    tapNode(enlarged(album));
    frames(1);
    EXPECT_NE(enlarged(album)->getPosition(), midway) << "a tap stopped the way home";
    // With the 10 and 1 frames before, 32 frames are run for the return, again just over half a
    // second.
    frames(21);
    EXPECT_EQ(enlarged(album), nullptr);
    EXPECT_EQ(album->getUINode()->getChildByName("huiceng"), nullptr);
    EXPECT_TRUE(four->isVisible());
    EXPECT_EQ(four->getPosition(), home);
    EXPECT_EQ(four->getScaleX(), homeScale);
    EXPECT_TRUE(inUiLayer("collection"));

    // With nothing enlarged, the same button now removes the album at once, without a frame in
    // between.
    tapNode(close);
    EXPECT_FALSE(inUiLayer("collection"));
}

TEST_F(Album, EveryFifthUseOpensTheLowestClosedCardSavesItAndPresentsIt) {
    // opened lists the cards the uses add to open. Its size is also the number of popups expected.
    struct Case {
        std::set<int> open;
        int uses;
        std::set<int> opened;
    };
    std::set<int> allButTwelve, all;
    for (int id = 1; id <= kCardCount; ++id) {
        all.insert(id);
        if (id != 12) allButTwelve.insert(id);
    }
    // Fourteen uses complete two fives and open 1 and 2; the fifteenth opens 3. With 1, 2 and 4
    // open the gap at 3 is filled first. With just 12 closed, the fifth use opens it and the tenth
    // finds nothing left, so ten uses bring one popup.
    const Case cases[] = {
        {{}, 4, {}},      {{}, 5, {1}},        {{1, 2, 4}, 5, {3}},
        {{}, 14, {1, 2}}, {{}, 15, {1, 2, 3}}, {allButTwelve, 10, {12}},
        {all, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open.size() << " open, " << c.uses << " uses");
        // Without a fresh manager, the four uses of the first case would make the first use of the
        // second case the fifth.
        CollectionManager::resetForTest();
        setOpen(c.open);
        int popups = 0;
        for (int use = 0; use < c.uses; ++use) {
            CollectionManager::getInstance()->onOpenCollect();
            if (LumoUiLayer::getInstance()->getChildByName("collect_card")) {
                ++popups;
                // A popup left in the layer would be found again after the following uses and
                // counted more than once.
                LumoUiLayer::getInstance()->removeAllChildren();
            }
        }
        EXPECT_EQ(popups, static_cast<int>(c.opened.size()));
        eng::SettingsStore& store = eng::SettingsStore::getInstance();
        for (int id = 1; id <= kCardCount; ++id) {
            const bool open = c.open.count(id) || c.opened.count(id);
            EXPECT_EQ(CollectionManager::getInstance()->getCollect(id).open, open) << id;
            // setOpen() does not save, so the store is compared only where a card was opened. That
            // one opening must have saved the whole album: after {1, 2, 4} gains 3, cards 1, 2 and
            // 4 have to be stored as open too.
            if (!c.opened.empty()) {
                EXPECT_EQ(store.getBool("collection" + std::to_string(id) + "_open"), open) << id;
            }
        }
    }
}

TEST_F(Album, ANewCardShowsForFourSecondsThenFliesIntoTheCollectButton) {
    for (int use = 0; use < CollectionManager::kUsesPerCard; ++use)
        CollectionManager::getInstance()->onOpenCollect();
    // The reference keeps the popup and its nodes valid while frames run, even if it leaves the
    // layer.
    eng::RefPtr<CollectCardView> popup(
        dynamic_cast<CollectCardView*>(LumoUiLayer::getInstance()->getChildByName("collect_card")));
    ASSERT_NE(popup.get(), nullptr);
    eng::Node* core = popup->getUINode()->getChildByName("core");
    ASSERT_EQ(core->getChildrenCount(), 1u);
    EXPECT_EQ(static_cast<eng::Sprite*>(core->getChildren()[0])->getImageFile(),
              "collect/card_1.png");
    EXPECT_NE(popup->getUINode()->getChildByName("particle"), nullptr);
    frames(1);
    EXPECT_EQ(soundsPlayed().back(), "hecai.mp3");

    eng::MenuItemImage* button = LumoButtonLayer::getInstance()->getCollectBtn();
    // The card and the button hang under different parents, so their distance is measured in world
    // coordinates.
    const eng::Vec2 start = core->getWorldPosition();
    // Frame 231 of the popup, nine before the four seconds (240 frames) are up: the rays still
    // show and no loop sound plays. The 20 frames below lead to frame 251, when the flight has
    // begun.
    frames(4 * 60 - 10);
    EXPECT_TRUE(popup->getUINode()->getChildByName("guang")->isVisible());
    EXPECT_TRUE(LumoSoundManager::getInstance()->getLoopEffects().empty());
    frames(20);
    EXPECT_FALSE(popup->getUINode()->getChildByName("guang")->isVisible());
    ASSERT_EQ(LumoSoundManager::getInstance()->getLoopEffects().size(), 1u);

    // Near the end of its one-second flight the card is almost at the button and small.
    frames(45);
    ASSERT_TRUE(inUiLayer("collect_card"));
    const eng::Vec2 target = button->getWorldPosition();
    EXPECT_LT(core->getWorldPosition().distance(target), start.distance(target) * 0.15f);
    EXPECT_LT(core->getScaleX(), 0.3f);

    // The 45 frames above ended at frame 296, four short of the 300 that four seconds and the
    // flight take. Frame 306 is past it, so the popup must be gone and its loop sound stopped.
    frames(10);
    EXPECT_FALSE(inUiLayer("collect_card"));
    EXPECT_TRUE(LumoSoundManager::getInstance()->getLoopEffects().empty());
}

}  // namespace
}  // namespace lumo::test
