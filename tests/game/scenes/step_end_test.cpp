// The step-end celebration: where the balloons stand, how long each one rises, and the overlay
// that keeps every touch from the screen beneath.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/LumoScreenManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "lumo_fixture.h"
#include "scenes/StepEndView.h"

namespace lumo::test {
namespace {

// The tests put the view into a bare scene instead of launching the game. startScene() has to come
// before StepEndView::create(), since the balloons are expected at places worked out from the
// window size.
class StepEnd : public LumoTest {
protected:
    void startScene(eng::Size win) {
        director_->setWinSize(win);
        scene_ = eng::Scene::create();
        director_->runWithScene(scene_);
    }
    eng::Scene* scene_ = nullptr;
};

// With srand48(15) the eight draws of lrand48() mod 20 are 7 0 4 12 18 14 19 10: balloon 1
// has the shortest rise (r = 0) and balloon 6 the longest (r = 19, after the 0.8 s wait).
constexpr long kSeed = 15;
const float kStartSeconds[] = {0, 0, 0, 0, 0.8f, 0.8f, 0.8f, 0.8f};
// One second plus a tenth per draw: 7 gives 1.7 s, 0 gives 1.0 s and 19 gives 2.9 s. Another seed
// needs another table.
const float kRiseSeconds[] = {1.7f, 1.0f, 1.4f, 2.2f, 2.8f, 2.4f, 2.9f, 2.0f};

TEST_F(StepEnd, BalloonsStandInFifthsAndRiseInWholeTenths) {
    for (eng::Size win : {eng::Size{1024, 680}, eng::Size{1280, 720}}) {
        SCOPED_TRACE(std::to_string(win.width) + "x" + std::to_string(win.height));
        startScene(win);
        const float scale = 2 * LumoScreenManager::getScreenSmallScale();
        // Seeded for each window, so both views make the same eight draws and share one table of
        // times.
        srand48(kSeed);
        StepEndView* view = StepEndView::create();
        ASSERT_NE(view, nullptr);
        // The references keep the balloons alive after they have left the view; the loop below
        // still asks each one for its parent.
        std::vector<eng::RefPtr<eng::Sprite>> balloons;
        for (eng::Node* child : view->getChildren())
            if (auto* sprite = dynamic_cast<eng::Sprite*>(child)) balloons.emplace_back(sprite);
        ASSERT_EQ(balloons.size(), 8u);
        std::vector<float> startY;
        for (std::size_t i = 0; i < balloons.size(); ++i) {
            const int n = static_cast<int>(i % 4) + 1;
            eng::Sprite* b = balloons[i].get();
            EXPECT_EQ(b->getImageFile(), "common/qiu" + std::to_string(n) + ".png");
            EXPECT_FLOAT_EQ(b->getScale(), scale);
            EXPECT_FLOAT_EQ(b->getPositionX(), n * win.width / 5) << "balloon " << i;
            // The content size is unscaled, so the scale has to be applied. A balloon 100 high at
            // scale 1 would start at y -50.
            const float halfHeight = b->getContentSize().height / 2 * scale;
            EXPECT_FLOAT_EQ(b->getPositionY(), -halfHeight) << "balloon " << i;
            startY.push_back(-halfHeight);
        }
        scene_->addChild(view);

        // Frame by frame: still waiting, half-way, and gone when its time is up.
        std::vector<int> goneAt(8, -1);
        // 240 frames are 4 s, enough for the last balloon, which is due to go at 0.8 + 2.9 = 3.7
        // s, or frame 222.
        for (int frame = 1; frame <= 240; ++frame) {
            frames(1);
            const float t = frame / 60.0f;
            for (std::size_t i = 0; i < 8; ++i) {
                eng::Sprite* b = balloons[i].get();
                if (goneAt[i] < 0 && !b->getParent()) goneAt[i] = frame;
                if (!b->getParent()) continue;
                const float distance = win.height - startY[i];
                const float perFrame = distance / (kRiseSeconds[i] * 60);
                // The margin of 0.02 s is a little more than one frame, so the frame in which the
                // wait ends isn't judged. For the first four balloons, which don't wait, the
                // condition is never true.
                if (t < kStartSeconds[i] - 0.02f) {
                    EXPECT_FLOAT_EQ(b->getPositionY(), startY[i]) << "balloon " << i;
                }
                const float mid = kStartSeconds[i] + kRiseSeconds[i] / 2;
                // Half a frame either side picks out the middle frame: balloon 0 is half-way at
                // 0.85 s, frame 51. A steady rise has covered half the distance by then, give or
                // take one frame's travel.
                if (std::abs(t - mid) < 0.5f / 60) {
                    EXPECT_NEAR(b->getPositionY(), startY[i] + distance / 2, perFrame)
                        << "balloon " << i << " half-way";
                }
            }
        }
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(goneAt[i], (kStartSeconds[i] + kRiseSeconds[i]) * 60, 1) << "balloon " << i;
        EXPECT_EQ(view->getChildrenCount(), 0u);
        EXPECT_NE(view->getParent(), nullptr) << "the view removed itself";
    }
    std::vector<std::string> sounds = soundsPlayed();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "hecai.mp3"), 2) << "one cheer per view";
}

TEST_F(StepEnd, SwallowsEveryTouchWhileItIsUp) {
    startScene({1024, 680});
    auto* screen = ClaimingScreen::create();
    scene_->addChild(screen);
    int pressed = 0;
    auto* button = eng::MenuItem::create([&](eng::MenuItem*) { ++pressed; });
    button->setContentSize({100, 100});
    button->setPosition(512, 340);
    scene_->addChild(eng::Menu::create({button}));
    StepEndView* view = StepEndView::create();
    scene_->addChild(view);
    frames(1);
    for (eng::Vec2 at : {eng::Vec2{512, 340}, eng::Vec2{10, 10}, eng::Vec2{1000, 670}})
        tap(at);
    EXPECT_EQ(screen->began, 0);
    EXPECT_EQ(pressed, 0);
    view->removeFromParent();
    // The same spots as before, now without the view. Each tap reaches just one receiver, the
    // button or the screen, which shows that both were listening all along and that the zeros
    // above were the view's doing.
    tap({512, 340});
    tap({10, 10});
    EXPECT_EQ(pressed, 1) << "the button is free again";
    EXPECT_EQ(screen->began, 1);
}

}  // namespace
}  // namespace lumo::test
