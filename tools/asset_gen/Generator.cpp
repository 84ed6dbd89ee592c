#include "tools/asset_gen/Generator.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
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
// Which recipe made each sound: "<hash> <path>" lines.
constexpr const char* kSoundStamps = ".assetgen-sounds";
// Moves on whenever the way sounds are made changes, so that every sound is made again.
constexpr int kSoundRecipeVersion = 1;

// A hash of everything a sound is made from: its entry as written and the ABC files it plays.
std::string soundStamp(const SoundSpec& sound) {
    std::string text = std::to_string(kSoundRecipeVersion) + "|" + sound.recipe;
    for (const SoundLayer& layer : sound.layers) {
        if (!layer.notationFile.empty()) {
            text += "|" + SoundMaker::notationText(layer, "").value_or("(unreadable)");
        }
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(stableHash(text)));
    return hex;
}

std::map<std::string, std::string> readStamps(const fs::path& file) {
    std::map<std::string, std::string> stamps;  // path -> hash
    std::ifstream in(file);
    std::string hash, path;
    while (in >> hash && std::getline(in >> std::ws, path))
        stamps[path] = hash;
    return stamps;
}
// Present while the folder's pictures carry their tags (art review).
constexpr const char* kTagsStamp = ".assetgen-tags";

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

// The parts each drawing uses, read once per run, so that editing a part remakes the pictures
// drawn with it.
class PartsOf {
public:
    explicit PartsOf(fs::path dir) : dir_(std::move(dir)) {}

    // `name`'s file and the files of every part under it (a part missing, or nested in a
    // circle, is the painter's to report).
    void addFiles(const std::string& name, std::vector<fs::path>& files, int depth = 0) {
        files.push_back(dir_ / (name + ".svg"));
        if (depth > 4) return;
        auto [it, fresh] = parts_.try_emplace(name);
        if (fresh) {
            std::ifstream in(dir_ / (name + ".svg"), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            it->second = drawingParts(text);
        }
        const std::vector<std::string> parts = it->second;  // the map may grow below
        for (const std::string& part : parts) {
            addFiles(part, files, depth + 1);
        }
    }

private:
    fs::path dir_;
    std::map<std::string, std::vector<std::string>> parts_;
};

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
        } else if (relative != kMarker && relative != kTagsStamp &&
                   !keep.count(relative.generic_string())) {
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
    report.plainEntries = images.plainEntries + sounds.plainEntries;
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

    // Pictures made with the other tag setting are out of date whatever their age.
    const fs::path tagsStamp = options.outputDir / kTagsStamp;
    const bool tagsSwitched = fs::exists(tagsStamp, ec) != options.tags;
    auto imageNeedsWork = [&](const std::string& path, const std::vector<fs::path>& drawings) {
        const std::optional<fs::file_time_type> inputs =
            newestInput(options.imageManifest, options.generatorBinary);
        return options.force || tagsSwitched ||
               !isCurrent(options.outputDir / path, inputs, drawings);
    };
    // A sound is current when its file is there and was made from the same recipe, whatever
    // the times: editing one entry remakes that sound alone, and rendering music is not cheap.
    const std::map<std::string, std::string> stamps = readStamps(options.outputDir / kSoundStamps);
    std::vector<std::string> soundStamps;
    std::vector<const SoundSpec*> soundWork;
    for (const SoundSpec& sound : sounds.sounds) {
        soundStamps.push_back(soundStamp(sound));
        const auto stamp = stamps.find(sound.path);
        const bool current = !options.force && stamp != stamps.end() &&
                             stamp->second == soundStamps.back() &&
                             fs::is_regular_file(options.outputDir / sound.path, ec);
        if (!current) soundWork.push_back(&sound);
    }
    std::vector<const ImageSpec*> imageWork;
    PartsOf partsOf(drawingsDir);
    for (const ImageSpec& image : images.images) {
        std::vector<fs::path> drawings;
        for (const std::string& name : image.drawings) {
            partsOf.addFiles(name, drawings);
        }
        if (imageNeedsWork(image.path, drawings)) imageWork.push_back(&image);
    }
    report.upToDate = static_cast<int>(images.images.size() - imageWork.size() +
                                       sounds.sounds.size() - soundWork.size());

    // Sounds mostly wait for sox and lame, images for the processor: one queue of both, sounds
    // first, so the slow encoders start early.
    std::atomic<std::size_t> next{0};
    std::atomic<int> written{0}, failed{0}, drawnPlain{0};
    // The sounds to make again that have not been made as their entries say: they get no stamp,
    // so a placeholder is tried again by the next run.
    std::set<const SoundSpec*> unmade(soundWork.begin(), soundWork.end());
    // Made only when there is work, so an up-to-date run never complains about tools.
    std::optional<SoundMaker> maker;
    if (!soundWork.empty()) maker.emplace(options.soundfont);
    if (maker && !maker->ready()) {  // it said so once; no line for every sound
        report.failed += static_cast<int>(soundWork.size());
        soundWork.clear();
    }
    std::vector<char> soundMade(soundWork.size(), 0);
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
        painters.back()->setTags(options.tags);
    }
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = next++; i < work; i = next++) {
                bool ok = false;
                if (i < soundWork.size()) {
                    const SoundSpec& sound = *soundWork[i];
                    const SoundMaker::Result result =
                        maker->write(sound, options.outputDir / sound.path);
                    ok = result != SoundMaker::Result::Failed;
                    soundMade[i] = result == SoundMaker::Result::Made;
                    if (result == SoundMaker::Result::Placeholder && sound.problem.empty()) {
                        ++drawnPlain;  // found while rendering; manifest faults are counted
                    }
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
    for (std::size_t i = 0; i < soundWork.size(); ++i) {
        if (soundMade[i]) unmade.erase(soundWork[i]);
    }
    std::ofstream stampFile(options.outputDir / kSoundStamps, std::ios::trunc);
    for (std::size_t i = 0; i < sounds.sounds.size(); ++i) {
        if (!unmade.count(&sounds.sounds[i])) {
            stampFile << soundStamps[i] << ' ' << sounds.sounds[i].path << '\n';
        }
    }
    stampFile.close();
    report.written += written;
    report.failed += failed;
    report.plainEntries += drawnPlain;
    if (tagsSwitched && failed == 0) {
        if (options.tags) {
            std::ofstream(tagsStamp) << "The pictures here show their file name and size.\n";
        } else {
            fs::remove(tagsStamp, ec);
        }
    }

    if (report.ok() && mayClean) {
        std::set<std::string> keep = {kSoundStamps};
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
