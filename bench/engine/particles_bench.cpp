// Particle systems: one frame of ten busy emitters, stepped and drawn. BM_Particles draws into
// a renderer that only counts what it is handed, so its figure is the engine's own cost
// (simulation and vertex building); BM_ParticlesHeadlessGl adds the real backend (SDL's
// offscreen driver through Mesa's llvmpipe, where the CPU does the rasterising).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "engine/render/RecordingRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/ParticleSystem.h"

namespace {

using namespace eng;

// A soft round 16 px dot, as particle images usually are.
Texture* sparkTexture() {
    const int n = 16;
    std::vector<uint8_t> rgba(n * n * 4, 255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            float a = 1 - (dx * dx + dy * dy);
            rgba[(y * n + x) * 4 + 3] = static_cast<uint8_t>(a > 0 ? a * 255 : 0);
        }
    return Texture::createWithPixels(n, n, std::move(rgba));
}

// 10 systems of 100 live particles each (lifespan about 1 s, born far faster than they die, so
// always full), with spread, gravity, radial and tangential acceleration, colour, size and spin
// changing over the life; stepped and drawn through `renderer` (`counter`, if given, reports
// what it was handed).
void runParticles(benchmark::State& state, Renderer* renderer, RecordingRenderer* counter) {
    Director::destroyInstance();
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->setRenderer(renderer);
    ParticleSystem::setRandomSeed(1);
    TextureCache::getInstance().addTexture("bench/spark.png", sparkTexture());

    ParticleConfig c;
    c.textureFile = "bench/spark.png";
    c.blend = BlendMode::Additive;
    c.maxParticles = 100;
    c.lifespan = 1;
    c.lifespanVariance = 0.2f;
    c.emissionRate = 300;
    c.angle = 90;
    c.angleVariance = 40;
    c.speed = 150;
    c.speedVariance = 50;
    c.gravity = {0, -200};
    c.radialAccel = 10;
    c.tangentialAccel = 20;
    c.sourcePositionVariance = {10, 10};
    c.startSize = 20;
    c.startSizeVariance = 5;
    c.endSize = 5;
    c.startColor = {1, 0.8f, 0.2f, 1};
    c.endColor = {1, 0.2f, 0, 0};
    c.startRotationVariance = 180;
    c.endRotation = 360;
    for (int i = 0; i < 10; ++i) {
        ParticleSystem* system = ParticleSystem::create(c);
        system->setPosition(100.0f + 80 * i, 300);
        scene->addChild(system);
    }
    for (int i = 0; i < 120; ++i)
        director->step(1.0f / 60);  // reach the steady state

    long particles = 0;
    for (Node* n : scene->getChildren())
        particles += static_cast<ParticleSystem*>(n)->getParticleCount();
    if (counter) counter->resetCounts();
    long allocationsBefore = bench::allocationCount();
    for (auto _ : state)
        director->step(1.0f / 60);

    double frames = static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(particles);
    state.counters["allocations/frame"] =
        static_cast<double>(bench::allocationCount() - allocationsBefore) / frames;
    if (counter) {
        state.counters["vertices/frame"] = static_cast<double>(counter->getVertexCount()) / frames;
        state.counters["draw calls/frame"] = static_cast<double>(counter->getDrawCalls()) / frames;
    }
    director->setRenderer(nullptr);
    Director::destroyInstance();
    TextureCache::getInstance().removeTextureForKey("bench/spark.png");
}

void BM_Particles(benchmark::State& state) {
    RecordingRenderer renderer;
    runParticles(state, &renderer, &renderer);
}
BENCHMARK(BM_Particles)->Unit(benchmark::kMicrosecond);

void BM_ParticlesHeadlessGl(benchmark::State& state) {
    std::unique_ptr<SdlRenderer> renderer = SdlRenderer::createHeadless({1024, 680});
    if (!renderer || !renderer->isGl()) {
        state.SkipWithError("no headless OpenGL renderer here");
        return;
    }
    runParticles(state, renderer.get(), nullptr);
}
BENCHMARK(BM_ParticlesHeadlessGl)->Unit(benchmark::kMicrosecond);

}  // namespace
