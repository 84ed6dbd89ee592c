// The software renderer draws again only what changed since the frame before: every frame must
// be, pixel for pixel, the frame a renderer drawing all of it gives, whatever moved, faded, hid,
// came or went, under clips, render targets and particle systems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/software/FrameDiff.h"
#include "engine/scene/Node.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/ParticleSystem.h"
#include "engine/widgets/ScrollView.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

// Small blocks, every other one translucent: filtering and blending both show.
Texture* pattern(int w, int h) {
    return blocks(w, h, 140, 3, 3);
}

class DirtyRectTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        whole_ = SoftwareRenderer::createHeadless({kSide, kSide});
        ASSERT_NE(whole_, nullptr);
        whole_->setDirtyRects(false);
    }
    void TearDown() override {
        director_->setRenderer(renderer_.get());
        RenderTest::TearDown();
        whole_.reset();
    }

    // One frame on `r`: what `before` paints into a render target first, the scene, then
    // `after` (which may paint into a target the scene showed, and draw more).
    std::vector<uint8_t> frameOn(SdlRenderer* r, const std::function<void()>& before,
                                 const std::function<void(Renderer*)>& after) {
        director_->setRenderer(r);
        r->beginFrame();
        if (before) before();
        scene_->visit(r, AffineTransform::identity(), DisplayedColor{});
        if (after) after(r);
        r->endFrame();
        return r->readPixels({0, 0, kSide, kSide});
    }

    // 48 frames of a scene where everything changes, each compared with the whole renderer's.
    // `refusing`: a turned overwriting sprite (which only SDL draws) and a plain one come and go
    // too.
    void playAndCompare(bool refusing);

    std::unique_ptr<SoftwareRenderer> whole_;  // draws every frame whole
};

TEST_P(DirtyRectTest, EveryFrameIsWhatDrawingItWholeGives) {
    software_->setDrawThreads(1);
    playAndCompare(false);
}

// Bands of five rows on four threads, used however little changed; where a band meets a draw
// only SDL makes, or the frame holds one, the main thread draws it.
TEST_P(DirtyRectTest, DrawnInBandsOnThreadsEveryFrameIsTheSame) {
    for (bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "with draws the bands refuse" : "every draw drawn in bands");
        software_->setDrawThreads(4);
        software_->setDrawBands(5, 0);
        playAndCompare(refusing);
        if (HasFatalFailure()) return;
        scene_->removeAllChildren();
    }
}

void DirtyRectTest::playAndCompare(bool refusing) {
    TempFolder folder;
    const std::string sparkPath = folder / "spark.png";
    ASSERT_TRUE(pattern(6, 6)->saveToPng(sparkPath));

    // A stretched ground, kept still, tinted once.
    Sprite* ground = Sprite::createWithTexture(pattern(16, 16));
    ground->setAnchorPoint({0, 0});
    ground->setScale(4.2f, 4.1f);
    scene_->addChild(ground);
    // An opaque cover that comes over everything for a few frames (hiding the clear), and a
    // one-colour veil, stretched, turning and fading.
    RefPtr<Sprite> cover(Sprite::createWithTexture(solidTexture(8, 8, {90, 120, 30, 255})));
    cover->setAnchorPoint({0, 0});
    cover->setScale(8.5f);
    Sprite* veil = Sprite::createWithTexture(solidTexture(4, 4, {10, 20, 200, 120}));
    veil->setPosition(34, 30);
    veil->setScale(9, 5);
    scene_->addChild(veil, 3);
    // Sprites that move, turn, fade, blink, and one that leaves and comes back.
    Sprite* mover = addSprite(scene_, 1, 1, kWhite, {8, 8}, 3);
    mover->setTexture(pattern(12, 9));
    mover->setTextureRect({0, 0, 12, 9});
    Sprite* fader = Sprite::createWithTexture(pattern(10, 10));
    fader->setPosition(50, 14);
    fader->setScale(1.5f);
    scene_->addChild(fader, 2);
    Sprite* blinker = Sprite::createWithTexture(pattern(9, 9));
    blinker->setPosition(14, 52);
    scene_->addChild(blinker, 2);
    RefPtr<Sprite> leaver(Sprite::createWithTexture(pattern(8, 12)));
    leaver->setPosition(40, 40);
    leaver->setRotation(30);
    scene_->addChild(leaver.get(), 1);
    // A clip: a scroll view whose content moves, with a child that leaves.
    ScrollView* clip = ScrollView::create({28, 22});
    clip->setPosition(20, 6);
    scene_->addChild(clip, 4);
    Sprite* clipped = Sprite::createWithTexture(pattern(14, 14));
    clipped->setPosition(10, 10);
    clip->getContainer()->addChild(clipped);
    RefPtr<Sprite> clippedLeaver(Sprite::createWithTexture(pattern(6, 6)));
    clippedLeaver->setPosition(24, 4);
    clip->getContainer()->addChild(clippedLeaver.get());
    // Particles, with a sprite riding on the system.
    ParticleConfig config;
    config.maxParticles = 30;
    config.emissionRate = 20;
    config.lifespan = 0.8f;
    config.startSize = 5;
    config.startSizeVariance = 2;
    config.startRotationVariance = 90;
    config.startColor = {1, 0.8f, 0.3f, 0.9f};
    config.textureFile = sparkPath;
    config.gravity = {0, -30};
    config.speed = 25;
    config.angleVariance = 180;
    ParticleSystem::setRandomSeed(7);
    ParticleSystem* particles = ParticleSystem::create(config);
    particles->setPosition(44, 30);
    scene_->addChild(particles, 5);
    Sprite* rider = Sprite::createWithTexture(pattern(5, 5));
    particles->addChild(rider);
    // A render target shown by a sprite, with a child on it; painted now and then.
    RefPtr<RenderTexture> picture(RenderTexture::create(20, 20));
    Sprite* shown = Sprite::createWithTexture(picture->getTexture());
    shown->setPosition(48, 48);
    scene_->addChild(shown, 6);
    Sprite* onPicture = Sprite::createWithTexture(pattern(4, 4));
    onPicture->setPosition(2, 2);
    shown->addChild(onPicture);
    RefPtr<Sprite> painted(Sprite::createWithTexture(pattern(9, 9)));
    // Drawn by SDL alone: an overwriting turned quad, and a plain one.
    RefPtr<Sprite> overwriting(Sprite::createWithTexture(pattern(7, 7)));
    overwriting->setBlendMode(BlendMode::None);
    overwriting->setPosition(30, 50);
    RefPtr<Sprite> plain(Sprite::create());
    plain->setTextureRect({0, 0, 6, 6});
    plain->setPosition(10, 30);

    auto paint = [&](float at) {
        painted->setPosition(at, 10);
        if (!picture->beginWithClear({20, 60, 90, 200})) return;
        painted->visit(director_->getRenderer(), AffineTransform::identity(), DisplayedColor{});
        picture->end();
    };
    for (int f = 0; f < 48; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        mover->setPosition(8 + 1.3f * static_cast<float>(f), 8 + 0.7f * static_cast<float>(f));
        if (f % 2) mover->setRotation(static_cast<float>(f * 7));
        fader->setOpacity(static_cast<uint8_t>(255 - (f * 11) % 256));
        blinker->setVisible(f % 3 != 0);
        if (f == 5) leaver->removeFromParent();
        if (f == 9) scene_->addChild(leaver.get(), 1);
        if (f == 20) leaver->setLocalZOrder(9);
        if (f == 12) ground->setColor({200, 255, 220});
        if (f % 4 == 1) clip->setContentOffset({-static_cast<float>(f % 7), 0});
        clipped->setRotation(static_cast<float>(f * 3));
        if (f == 7) clippedLeaver->removeFromParent();
        if (f == 15) clip->setPosition(18, 9);
        rider->setPosition(static_cast<float>(f % 9), 0);
        if (f == 30) particles->stopSystem();
        onPicture->setVisible(f % 5 != 0);
        veil->setRotation(static_cast<float>(f % 16 < 8 ? 0 : f * 5));
        veil->setOpacity(static_cast<uint8_t>(120 + f * 2));
        if (f == 16) scene_->addChild(cover.get(), 1);
        if (f == 19) cover->setPosition(-3, 0);
        if (f == 22) cover->removeFromParent();
        if (refusing) {
            overwriting->setRotation(static_cast<float>(f * 9));
            if (f == 10) scene_->addChild(overwriting.get(), 3);
            if (f == 25) overwriting->removeFromParent();
            if (f == 30) scene_->addChild(plain.get(), 3);
            if (f == 40) plain->removeFromParent();
        }
        director_->step(1.0f / 60);
        // The picture is painted before some frames and, on others, after the frame showed it.
        std::function<void()> before;
        std::function<void(Renderer*)> after;
        if (f % 4 == 0) before = [&] { paint(static_cast<float>(f % 11)); };
        if (f % 6 == 3)
            after = [&](Renderer* r) {
                paint(static_cast<float>(f % 5));
                shown->visit(r, AffineTransform::identity(), DisplayedColor{});
            };
        // Both renderers start the frame from the same picture.
        const std::vector<uint8_t> startingPicture = picture->getTexture()->getPixels();
        const std::vector<uint8_t> dirty = frameOn(renderer_.get(), before, after);
        if (after) picture->getTexture()->setPixels(startingPicture);
        const std::vector<uint8_t> full = frameOn(whole_.get(), before, after);
        ASSERT_EQ(dirty.size(), full.size());
        int differ = 0;
        for (std::size_t i = 0; i < dirty.size(); i += 4)
            if (std::memcmp(&dirty[i], &full[i], 4) != 0 && differ++ == 0)
                ADD_FAILURE() << "first at pixel " << i / 4 % kSide << ", " << i / 4 / kSide;
        EXPECT_EQ(differ, 0);
    }
}

// Long thin quads swung about their top ends every frame, as lamps' beams are, crossing one
// another; some in a clip, some under a stretched parent that shears them; on one thread and in
// bands on four.
TEST_P(DirtyRectTest, SwingingBeamsAreDrawnWhereTheyWereAndAre) {
    Sprite* ground = Sprite::createWithTexture(pattern(16, 16));
    ground->setAnchorPoint({0, 0});
    ground->setScale(4.1f, 4.2f);
    scene_->addChild(ground);
    ScrollView* clip = ScrollView::create({30, 26});
    clip->setPosition(30, 4);
    scene_->addChild(clip, 2);
    Node* stretched = Node::create();
    stretched->setScale(1.6f, 0.9f);
    stretched->setPosition(4, 6);
    scene_->addChild(stretched, 3);
    std::vector<Sprite*> beams;
    auto hang = [&](Node* parent, float x, float y) {
        Sprite* beam = Sprite::createWithTexture(pattern(4, 40));
        beam->setAnchorPoint({0.5f, 1});
        beam->setPosition(x, y);
        beam->setOpacity(190);
        parent->addChild(beam, 1);
        beams.push_back(beam);
    };
    hang(scene_, 10, 62);
    hang(scene_, 22, 62);
    hang(scene_, 47, 61);
    hang(clip->getContainer(), 8, 30);
    hang(clip->getContainer(), 20, 34);
    hang(stretched, 14, 50);
    hang(stretched, 24, 52);
    software_->setDrawBands(5, 0);
    for (int f = 0; f < 40; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        if (f % 20 == 0) software_->setDrawThreads(f < 20 ? 1 : 4);
        for (std::size_t k = 0; k < beams.size(); ++k)
            beams[k]->setRotation(
                (k % 2 ? 20.0f : -20.0f) *
                std::sin(0.35f * static_cast<float>(f) + 0.9f * static_cast<float>(k)));
        if (f % 8 == 5) clip->setContentOffset({-static_cast<float>(f % 5), 1});
        director_->step(1.0f / 60);
        const std::vector<uint8_t> dirty = frameOn(renderer_.get(), nullptr, nullptr);
        const std::vector<uint8_t> full = frameOn(whole_.get(), nullptr, nullptr);
        ASSERT_EQ(dirty, full);
    }
}

// An opaque quad over all of an area hides the frame's clear there only when no clip cuts it
// short: here the first draw is an opaque cover clipped to the left half, and a sprite moves
// across the clip's edge, alone or in bands.
TEST_P(DirtyRectTest, AClippedCoverLeavesTheClearOutsideItsClip) {
    ScrollView* clip = ScrollView::create({32, 64});
    scene_->addChild(clip);
    Sprite* cover = Sprite::createWithTexture(solidTexture(8, 8, {90, 120, 30, 255}));
    cover->setAnchorPoint({0, 0});
    cover->setScale(9);
    clip->getContainer()->addChild(cover);
    Sprite* mover = Sprite::createWithTexture(pattern(10, 10));
    scene_->addChild(mover, 1);
    for (int threads : {1, 3}) {
        software_->setDrawThreads(threads);
        software_->setDrawBands(4, 0);
        for (int f = 0; f < 12; ++f) {
            SCOPED_TRACE(testing::Message() << threads << " threads, frame " << f);
            mover->setPosition(20 + 2.0f * static_cast<float>(f), 30);
            const std::vector<uint8_t> dirty = frameOn(renderer_.get(), nullptr, nullptr);
            const std::vector<uint8_t> full = frameOn(whole_.get(), nullptr, nullptr);
            ASSERT_EQ(dirty, full);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Software, DirtyRectTest, ::testing::Values(Backend::Software),
                         backendName);

// The changed areas: none for a frame like the one before, the old and new places of what moved,
// the whole frame when the frame before is unknown.
using FrameDiffTest = EngineTest;

TEST_F(FrameDiffTest, FindsTheAreasThatChanged) {
    RefPtr<Texture> texture(solidTexture(4, 4, kRed));
    const int quad[6] = {0, 1, 2, 0, 2, 3};
    auto square = [](float x, float y) {
        std::vector<Vertex> v;
        for (Vec2 p : {Vec2{x, y}, Vec2{x + 4, y}, Vec2{x + 4, y + 4}, Vec2{x, y + 4}})
            v.push_back({p, kWhite, {0, 0}});
        return v;
    };
    FrameDiff diff;
    auto frame = [&](std::vector<std::vector<Vertex>> squares) {
        diff.begin(100, 100);
        diff.addClear(kBlack);
        for (const auto& v : squares)
            diff.addTriangles(texture.get(), v.data(), 4, quad, 6, BlendMode::Alpha, nullptr, 100);
        std::vector<SDL_Rect> areas = diff.finish();
        diff.roll();
        return areas;
    };
    auto covers = [](const std::vector<SDL_Rect>& areas, int x, int y) {
        for (const SDL_Rect& r : areas)
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
        return false;
    };
    std::vector<SDL_Rect> first = frame({square(10, 10), square(50, 50)});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].w * first[0].h, 100 * 100) << "nothing known before: all of it";
    EXPECT_TRUE(frame({square(10, 10), square(50, 50)}).empty());
    // Moved from (50, 50) to (70, 20) in world space (rows run down: y 100 - y).
    std::vector<SDL_Rect> moved = frame({square(10, 10), square(70, 20)});
    EXPECT_TRUE(covers(moved, 52, 100 - 52)) << "where it was";
    EXPECT_TRUE(covers(moved, 72, 100 - 22)) << "where it is";
    EXPECT_FALSE(covers(moved, 12, 100 - 12)) << "what stayed";
    // One removed, one added under the other: order counts too.
    std::vector<SDL_Rect> gone = frame({square(70, 20)});
    EXPECT_TRUE(covers(gone, 12, 100 - 12));
    EXPECT_FALSE(covers(gone, 72, 100 - 22));
    std::vector<SDL_Rect> under = frame({square(71, 21), square(70, 20)});
    EXPECT_TRUE(covers(under, 72, 100 - 22));
    diff.forget();
    std::vector<SDL_Rect> again = frame({square(71, 21), square(70, 20)});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].w * again[0].h, 100 * 100);
}

}  // namespace
}  // namespace eng::test
