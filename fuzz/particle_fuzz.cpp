// Feeds arbitrary bytes to the particle reader twice: as a particle file on disk (loadConfig and
// create by file name, which also resolve the texture name), and as a JSON or CBOR document
// handed to configFromPlist, which reaches value types a property list cannot spell. Each config
// then runs and draws a system for a few frames.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/io/Plist.h"
#include "engine/render/RecordingRenderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/widgets/ParticleSystem.h"

namespace {

// Without a volatile sink the optimiser may drop the work whose result nobody reads.
volatile std::size_t g_sink = 0;

std::string g_file;  // the particle file each input is written to

std::size_t run(eng::ParticleSystem* system) {
    // Reads every vertex, so that garbage in the geometry would reach a sanitizer.
    eng::RecordingRenderer renderer(eng::RecordingRenderer::Keep::Checksum);
    for (int frame = 0; frame < 4; ++frame) {
        system->update(1.0f / 60);
        system->draw(&renderer, eng::AffineTransform::identity(), eng::DisplayedColor{});
    }
    return renderer.getChecksum() + static_cast<std::size_t>(system->getParticleCount());
}

std::size_t runConfig(const nlohmann::json& document) {
    std::optional<eng::ParticleConfig> config =
        eng::ParticleSystem::configFromPlist(document, "fuzz.json");
    if (!config) return 0;
    // Texture loading is the texture cache's business, and would hit the disk.
    config->textureFile.clear();
    eng::RefPtr<eng::ParticleSystem> system = eng::ParticleSystem::create(*config);
    return run(system.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bad input is the point here; its log lines are not.
    eng::setLogSink([](std::string_view) {});
    eng::Director::getInstance();
    std::string dir = (std::filesystem::temp_directory_path() / "lumo-particle-fuzz-XXXXXX");
    if (!mkdtemp(dir.data())) std::abort();
    g_file = dir + "/fuzz.plist";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t work = 0;
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    eng::ParticleSystem::setRandomSeed(static_cast<uint32_t>(size));
    std::optional<eng::ParticleConfig> loaded = eng::ParticleSystem::loadConfig(g_file);
    // Reading the file must mean the same as reading its bytes.
    std::optional<nlohmann::json> plist = eng::parsePlist(text, g_file);
    std::optional<eng::ParticleConfig> parsed;
    if (plist) parsed = eng::ParticleSystem::configFromPlist(*plist, g_file);
    if (loaded != parsed) __builtin_trap();

    eng::RefPtr<eng::ParticleSystem> fromFile = eng::ParticleSystem::create(g_file);
    if (fromFile->getConfig().maxParticles > 10000) __builtin_trap();
    work += run(fromFile.get());
    fromFile = nullptr;

    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_discarded()) work += runConfig(json);
    try {
        // The library still throws on some inputs (a huge array size) when told not to.
        const nlohmann::json cbor = nlohmann::json::from_cbor(text, true, false);
        if (!cbor.is_discarded()) work += runConfig(cbor);
    } catch (const nlohmann::json::exception&) {
    }

    eng::AutoreleasePool::getInstance().clear();
    eng::TextureCache::getInstance().purgeUnused();
    g_sink = g_sink + work;
    return 0;
}
