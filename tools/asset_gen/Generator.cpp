#include "tools/asset_gen/Generator.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "tools/asset_gen/SoundMaker.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = ".assetgen";

// The oldest an output may be and still count as current: newer than these.
std::optional<fs::file_time_type> newestInput(const fs::path& manifest, const fs::path& binary) {
    std::error_code ec;
    fs::file_time_type newest = fs::last_write_time(manifest, ec);
    if (ec) return std::nullopt;
    if (!binary.empty()) {
        const fs::file_time_type built = fs::last_write_time(binary, ec);
        if (!ec) newest = std::max(newest, built);
    }
    return newest;
}

bool isCurrent(const fs::path& output, std::optional<fs::file_time_type> inputs,
               const std::vector<fs::path>& moreInputs = {}) {
    if (!inputs) return false;
    std::error_code ec;
    for (const fs::path& input : moreInputs) {
        const fs::file_time_type changed = fs::last_write_time(input, ec);
        if (!ec) inputs = std::max(*inputs, changed);  // a missing one is the painter's to report
    }
    if (!fs::is_regular_file(output, ec)) return false;
    const fs::file_time_type made = fs::last_write_time(output, ec);
    return !ec && made > *inputs;
}

// Whether the generator may clear stale files out of `dir`: only a folder it made itself.
bool claimOutputDir(const fs::path& dir) {
    std::error_code ec;
    if (fs::exists(dir / kMarker, ec)) return true;
    const bool fresh = !fs::exists(dir, ec) || fs::is_empty(dir, ec);
    fs::create_directories(dir, ec);
    if (!fresh || ec) return false;
    std::ofstream(dir / kMarker) << "Made by lumo_assets; files here not named by a manifest are "
                                    "deleted.\n";
    return fs::exists(dir / kMarker, ec);
}

// Deletes every file under `dir` that is not in `keep` (relative paths), then empty folders.
int removeStale(const fs::path& dir, const std::set<std::string>& keep) {
    int removed = 0;
    std::error_code ec;
    std::vector<fs::path> stale, folders;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(dir);
        if (it->is_directory(ec)) {
            folders.push_back(it->path());
        } else if (relative != kMarker && !keep.count(relative.generic_string())) {
            stale.push_back(it->path());  // collected first: never change a folder being walked
        }
    }
    for (const fs::path& file : stale) {
        if (fs::remove(file, ec)) ++removed;
    }
    // Deepest first, so a parent is empty once its children are gone.
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return a.string().size() > b.string().size();
    });
    for (const fs::path& folder : folders) {
        if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
    }
    return removed;
}

}  // namespace

GeneratorReport generateAssets(const GeneratorOptions& options) {
    GeneratorReport report;
    const ImageManifest images = loadImageManifest(options.imageManifest);
    const SoundManifest sounds = loadSoundManifest(options.soundManifest);
    report.badEntries = images.badEntries + sounds.badEntries;
    report.plainEntries = images.plainEntries;
    const fs::path drawingsDir = options.drawingsDir.empty()
                                     ? options.imageManifest.parent_path() / "drawings"
                                     : options.drawingsDir;
    const bool mayClean = claimOutputDir(options.outputDir);
    std::error_code ec;
    if (!fs::is_directory(options.outputDir, ec)) {
        eng::logf("cannot make the output folder \"%s\"", options.outputDir.string().c_str());
        report.failed = static_cast<int>(images.images.size() + sounds.sounds.size());
        return report;
    }

    auto needsWork = [&](const std::string& path, const fs::path& manifest,
                         const std::vector<fs::path>& moreInputs) {
        const std::optional<fs::file_time_type> inputs =
            newestInput(manifest, options.generatorBinary);
        return options.force || !isCurrent(options.outputDir / path, inputs, moreInputs);
    };
    std::vector<const SoundSpec*> soundWork;
    for (const SoundSpec& sound : sounds.sounds) {
        if (needsWork(sound.path, options.soundManifest, {})) soundWork.push_back(&sound);
    }
    std::vector<const ImageSpec*> imageWork;
    for (const ImageSpec& image : images.images) {
        std::vector<fs::path> drawings;
        for (const std::string& name : image.drawings) {
            drawings.push_back(drawingsDir / (name + ".svg"));
        }
        if (needsWork(image.path, options.imageManifest, drawings)) imageWork.push_back(&image);
    }
    report.upToDate = static_cast<int>(images.images.size() - imageWork.size() +
                                       sounds.sounds.size() - soundWork.size());

    // Sounds mostly wait for sox and lame, images for the processor: one queue of both, sounds
    // first, so the slow encoders start early.
    std::atomic<std::size_t> next{0};
    std::atomic<int> written{0}, failed{0}, drawnPlain{0};
    // Made only when there is work, so an up-to-date run never complains about tools.
    std::optional<SoundMaker> maker;
    if (!soundWork.empty()) maker.emplace();
    if (maker && !maker->ready()) {  // it said so once; no line for every sound
        report.failed += static_cast<int>(soundWork.size());
        soundWork.clear();
    }
    const std::size_t work = soundWork.size() + imageWork.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(options.jobs ? options.jobs : cores, work);
    // One painter per thread (fonts and cairo contexts are not shared), made here because
    // starting SDL_ttf is not thread-safe.
    std::vector<std::unique_ptr<ImagePainter>> painters;
    const auto reported = std::make_shared<ReportedOnce>();
    if (!imageWork.empty()) IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);  // loads codecs once, here
    for (std::size_t t = 0; t < workers && !imageWork.empty(); ++t) {
        painters.push_back(std::make_unique<ImagePainter>(drawingsDir, options.fontPath, reported));
    }
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = next++; i < work; i = next++) {
                bool ok = false;
                if (i < soundWork.size()) {
                    const SoundSpec& sound = *soundWork[i];
                    ok = maker->write(sound, options.outputDir / sound.path);
                } else {
                    const ImageSpec& image = *imageWork[i - soundWork.size()];
                    bool plain = false;
                    ok = painters[t]->write(image, options.outputDir / image.path, &plain);
                    // Faults of the manifest itself are counted already; these are drawings.
                    if (plain && image.problem.empty()) ++drawnPlain;
                }
                (ok ? written : failed)++;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    painters.clear();
    report.written += written;
    report.failed += failed;
    report.plainEntries += drawnPlain;

    if (report.ok() && mayClean) {
        std::set<std::string> keep;
        for (const ImageSpec& image : images.images) {
            keep.insert(image.path);
        }
        for (const SoundSpec& sound : sounds.sounds) {
            keep.insert(sound.path);
        }
        report.removed = removeStale(options.outputDir, keep);
    }
    return report;
}

}  // namespace assetgen
