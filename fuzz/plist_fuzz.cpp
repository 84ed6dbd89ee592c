// Feeds arbitrary bytes to the property-list reader as the contents of a particle file: parse,
// read the particle config, then run and draw a system made from it for a few frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/io/Plist.h"
#include "engine/render/RecordingRenderer.h"
#include "engine/scene/Director.h"
#include "engine/widgets/ParticleSystem.h"

namespace {

// Without a volatile sink the optimiser may drop the work whose result nobody reads.
volatile std::size_t g_sink = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bad input is the point here; its log lines are not.
    eng::setLogSink([](std::string_view) {});
    eng::Director::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<nlohmann::json> plist = eng::parsePlist(text, "fuzz.plist");
    std::size_t work = plist ? plist->size() : 0;
    if (plist) {
        if (std::optional<eng::ParticleConfig> config =
                eng::ParticleSystem::configFromPlist(*plist, "fuzz.plist")) {
            // Texture loading is the texture cache's business, and would hit the disk.
            config->textureFile.clear();
            eng::ParticleSystem::setRandomSeed(static_cast<uint32_t>(size));
            eng::RefPtr<eng::ParticleSystem> system = eng::ParticleSystem::create(*config);
            // Reads every vertex, so that garbage in the geometry would reach a sanitizer.
            eng::RecordingRenderer renderer(eng::RecordingRenderer::Keep::Checksum);
            for (int frame = 0; frame < 4; ++frame) {
                system->update(1.0f / 60);
                system->draw(&renderer, eng::AffineTransform::identity(), eng::DisplayedColor{});
            }
            work += renderer.getChecksum() + static_cast<std::size_t>(system->getParticleCount());
        }
    }
    eng::AutoreleasePool::getInstance().clear();
    g_sink = g_sink + work;
    return 0;
}
