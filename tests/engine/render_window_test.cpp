// Drawing into a window, as the desktop window and the browser page do (createForWindow), on
// SDL's offscreen video driver: what is drawn reads back where it was put, through OpenGL and
// through ours shown by the window's renderer. Runs on the GL driver SDL picks, or the one
// LUMO_TEST_GL_DRIVER names (ctest runs it once on "opengles2").
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/render/SdlRenderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine_fixture.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

using Drawing = SdlRenderer::WindowDrawing;

class RenderWindowTest : public EngineTest, public ::testing::WithParamInterface<Drawing> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Video and the GL library stay up for the rest of the process, as the headless
        // renderer keeps them: unloading Mesa leaves the memory its globals held unreachable.
        static const bool started = [] {
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
            bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (ok) SDL_GL_LoadLibrary(nullptr);
            return ok;
        }();
        if (!started) GTEST_SKIP() << "no video driver: " << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        driver_ = std::getenv("LUMO_TEST_GL_DRIVER");
        if (driver_) SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, driver_, SDL_HINT_OVERRIDE);
        renderer_ = SdlRenderer::createForWindow(window_, {}, GetParam());
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ASSERT_NE(renderer_, nullptr);
        if (GetParam() == Drawing::Software) {
            ASSERT_EQ(renderer_->getBackendName(), "software");
        } else {
            if (driver_) {
                ASSERT_EQ(renderer_->getBackendName(), driver_);
            }
            if (!renderer_->isGl())
                GTEST_SKIP() << "no OpenGL on this machine (got " << renderer_->getBackendName()
                             << ")";
        }
        drawWith(director_, renderer_.get(), {64, 48});
    }
    void TearDown() override {
        EngineTest::TearDown();
        TextureCache::getInstance().removeAll();
        renderer_.reset();
        if (window_) SDL_DestroyWindow(window_);
    }

    Color4B pixel(float x, float y) { return readPixel(*renderer_, x, y); }

    const char* driver_ = nullptr;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
};

TEST_P(RenderWindowTest, DrawsWhereThePictureIs) {
    // Red over the left half, blue over the right one, drawn in game coordinates.
    for (auto [colour, x] : {std::pair{kRed, 16.f}, std::pair{kBlue, 48.f}}) {
        Sprite* s = Sprite::createWithTexture(solidTexture(32, 48, colour));
        s->setPosition({x, 24});
        scene_->addChild(s);
    }
    director_->drawScene();
    EXPECT_TRUE(near(pixel(4, 4), kRed)) << describe(pixel(4, 4));
    EXPECT_TRUE(near(pixel(60, 44), kBlue)) << describe(pixel(60, 44));
    EXPECT_TRUE(near(pixel(28, 20), kRed)) << describe(pixel(28, 20));
    EXPECT_TRUE(near(pixel(36, 20), kBlue)) << describe(pixel(36, 20));
}

TEST_P(RenderWindowTest, AFrameThatChangedNothingIsNotShownAgain) {
    Sprite* s = Sprite::createWithTexture(solidTexture(16, 16, kRed));
    s->setPosition({16, 24});
    scene_->addChild(s);
    director_->drawScene();
    const int first = renderer_->getFramesShown();
    EXPECT_GE(first, 1);
    director_->drawScene();
    EXPECT_EQ(renderer_->getFramesShown(), first) << "nothing changed";
    s->setPosition({40, 24});
    director_->drawScene();
    EXPECT_EQ(renderer_->getFramesShown(), first + 1);
    EXPECT_TRUE(near(pixel(40, 24), kRed)) << describe(pixel(40, 24));
    EXPECT_TRUE(near(pixel(16, 24), kBlack)) << describe(pixel(16, 24));
    renderer_->showAgain();  // the window was uncovered
    director_->drawScene();
    EXPECT_EQ(renderer_->getFramesShown(), first + 2);
}

INSTANTIATE_TEST_SUITE_P(Drawings, RenderWindowTest,
                         ::testing::Values(Drawing::Gl, Drawing::Software), [](const auto& info) {
                             return info.param == Drawing::Gl ? "Gl" : "Software";
                         });

}  // namespace
}  // namespace eng::test
