// A screen as the game lays one out, drawn by SDL's software renderer: an opaque full-window
// background, translucent layers (one fading in), and small sprites growing, turning and fading.
// Argument 1 draws through the renderer's quad shortcuts, 0 hands every quad to SDL.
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

constexpr int kWidth = 1024;
constexpr int kHeight = 680;
constexpr int kSmall = 60;

// A rounded box: opaque inside, transparent in the corners, a soft rim; `solid` fills it all.
Texture* boxTexture(int w, int h, uint8_t r, uint8_t g, uint8_t b, bool solid) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    const float radius = std::min(w, h) / 4.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = std::max({radius - x - 0.5f, x + 0.5f - (w - radius), 0.0f});
            float dy = std::max({radius - y - 0.5f, y + 0.5f - (h - radius), 0.0f});
            float a = std::clamp(radius + 0.5f - std::hypot(dx, dy), 0.0f, 1.0f);
            uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = r, p[1] = static_cast<uint8_t>(g * y / h), p[2] = b;
            p[3] = solid ? 255 : static_cast<uint8_t>(a * 255);
        }
    return Texture::createWithPixels(w, h, std::move(px));
}

void BM_SoftwareScreen(benchmark::State& state) {
    Director::destroyInstance();
    auto renderer = SoftwareRenderer::createHeadless({kWidth, kHeight});
    if (!renderer) {
        state.SkipWithError("no software renderer here");
        return;
    }
    renderer->setQuadShortcuts(state.range(0) != 0);
    Director* director = Director::getInstance();
    director->setWinSize({kWidth, kHeight});
    director->setRenderer(renderer.get());
    Scene* scene = Scene::create();
    director->runWithScene(scene);

    auto add = [scene](Texture* texture, float x, float y) {
        Sprite* s = Sprite::createWithTexture(texture);
        s->setPosition(x, y);
        scene->addChild(s);
        return s;
    };
    add(boxTexture(kWidth, kHeight, 150, 200, 240, true), kWidth / 2.0f, kHeight / 2.0f);
    add(boxTexture(kWidth, 200, 140, 210, 120, false), kWidth / 2.0f, 100);
    Sprite* title = add(boxTexture(600, 220, 250, 130, 80, false), kWidth / 2.0f, 550);
    Texture* star = boxTexture(48, 48, 255, 220, 70, false);
    std::vector<Sprite*> small;
    for (int i = 0; i < kSmall; ++i)
        small.push_back(
            add(star, static_cast<float>(37 * i % kWidth), static_cast<float>(53 * i % kHeight)));
    director->step(1.0f / 60);  // uploads happen here, outside the timing

    int frame = 0;
    for (auto _ : state) {
        // A third of them grow, a third turn, a third turn and fade, as a star's life goes.
        for (int i = 0; i < kSmall; ++i) {
            Sprite* s = small[i];
            float phase = static_cast<float>((frame + 7 * i) % 60) / 60;
            s->setScale(0.2f + phase);
            s->setRotation(i % 3 == 0 ? 0 : 20 * phase);
            s->setOpacity(static_cast<uint8_t>(i % 3 == 2 ? 255 * (1 - phase) : 255));
        }
        title->setOpacity(static_cast<uint8_t>(frame % 2 ? 255 : 200));  // fading in, or shown
        ++frame;
        director->drawScene();
    }
    state.SetLabel(renderer->getBackendName());
    director->setRenderer(nullptr);
    Director::destroyInstance();
}
BENCHMARK(BM_SoftwareScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
