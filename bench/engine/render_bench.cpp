// Drawing benchmarks: one busy 1024 x 680 frame drawn headless and read back, on OpenGL (Mesa's
// llvmpipe here) and on SDL's software fallback.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

using namespace eng;

// Both benchmarks run the same scene code and differ only in the renderer they ask for, so their
// figures compare backends. Setup builds textures and sprites and steps the director once; the
// timed loop then turns the sprites, draws and reads the pixels back. The Director singleton is
// destroyed before each setup, so no earlier scene leaks into a run.
constexpr int kWidth = 1024;
constexpr int kHeight = 680;
constexpr int kSprites = 300;

// A soft-edged disc with a gradient: every pixel needs real blending.
Texture* discTexture(int side, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<std::size_t>(side) * side * 4);
    const float half = side / 2.0f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Distance of the pixel's centre from the disc's centre, in radii. Alpha is full up to
            // a third of the radius and reaches 0 at the rim: at d = 2/3 it is 0.5, stored as 127.
            // The clamp keeps the corners, where d exceeds 1, from going negative.
            float d = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
            float a = std::clamp(1.5f - 1.5f * d, 0.0f, 1.0f);
            uint8_t* p = &px[(static_cast<std::size_t>(y) * side + x) * 4];
            p[0] = r, p[1] = static_cast<uint8_t>(g * y / side), p[2] = b;
            p[3] = static_cast<uint8_t>(a * 255);
        }
    return Texture::createWithPixels(side, side, std::move(px));
}

void renderFrame(benchmark::State& state, bool gl) {
    Director::destroyInstance();
    std::unique_ptr<SdlRenderer> renderer;
    if (gl)
        renderer = SdlRenderer::createHeadless({kWidth, kHeight});
    else
        renderer = SoftwareRenderer::createHeadless({kWidth, kHeight});
    // A renderer of the other kind counts as none, or its times would appear under the wrong
    // benchmark's name.
    if (!renderer || renderer->isGl() != gl) {
        state.SkipWithError("no such backend here");
        return;
    }
    Director* director = Director::getInstance();
    director->setWinSize({kWidth, kHeight});
    director->setRenderer(renderer.get());
    Scene* scene = Scene::create();
    director->runWithScene(scene);

    Sprite* background = Sprite::createWithTexture(discTexture(256, 40, 120, 200));
    background->setAnchorPoint({0, 0});
    background->setScale(kWidth / 256.0f, kHeight / 256.0f);
    scene->addChild(background);

    std::vector<Texture*> textures;
    // Sides run from 64 to 256, red from 60 to 210 and blue from 250 down to 70, all within a
    // byte.
    for (int i = 0; i < 7; ++i)
        textures.push_back(discTexture(64 + 32 * i, static_cast<uint8_t>(60 + 25 * i), 200,
                                       static_cast<uint8_t>(250 - 30 * i)));
    std::vector<Sprite*> sprites;
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        // Unsigned wrap-around is intended. The low 8 bits are dropped because they repeat with
        // short periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < kSprites; ++i) {
        Sprite* s = Sprite::createWithTexture(textures[i % textures.size()]);
        s->setPosition(static_cast<float>(next(kWidth)), static_cast<float>(next(kHeight)));
        s->setRotation(static_cast<float>(next(360)));
        // Opacity is 120 to 239, so no sprite is fully opaque.
        s->setOpacity(static_cast<uint8_t>(120 + next(120)));
        scene->addChild(s);
        sprites.push_back(s);
    }
    director->step(1.0f / 60);  // uploads happen here, outside the timing

    std::size_t bytes = 0;
    for (auto _ : state) {
        // Neighbours turn 1, 2 or 3 degrees a frame.
        for (std::size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->setRotation(sprites[i]->getRotation() + 1 + i % 3);
        director->drawScene();
        std::vector<uint8_t> frame = renderer->readPixels({0, 0, kWidth, kHeight});
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel(renderer->getBackendName());
    // The director is torn down while the renderer still lives.
    director->setRenderer(nullptr);
    Director::destroyInstance();
}

void BM_RenderFrame(benchmark::State& state) {
    renderFrame(state, true);
}
BENCHMARK(BM_RenderFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_RenderFrameSoftware(benchmark::State& state) {
    renderFrame(state, false);
}
BENCHMARK(BM_RenderFrameSoftware)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly();

}  // namespace
