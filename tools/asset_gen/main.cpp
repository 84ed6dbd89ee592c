// lumo_assets: makes the placeholder images and sounds of the manifests into an output folder
// laid out like the resource root. The build runs it on every build; it only remakes what is
// out of date.
//
//   lumo_assets --images FILE --sounds FILE --out DIR [--jobs N] [--font FILE] [--force] [--tags]
//
// --tags is for art review: each picture shows its file name and size in a corner.
//
// Exit status: 0 when every entry was made or current (an entry with a fault is made as a plain
// placeholder, with one log line), 1 when an entry had no usable path, a manifest could not be
// read or a file could not be written (each logged on one line; the rest is made anyway), 2 on
// a bad command line.

#include <SDL_image.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/asset_gen/Generator.h"

namespace {

constexpr const char* kUsage =
    "usage: lumo_assets --images FILE --sounds FILE --out DIR [--jobs N] [--font FILE] "
    "[--force] [--tags]\n";

// The running binary, so that rebuilding the generator remakes its output.
std::filesystem::path selfPath(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    return argv0;
}

}  // namespace

int main(int argc, char** argv) {
    assetgen::GeneratorOptions options;
    options.generatorBinary = selfPath(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--images" && hasValue) {
            options.imageManifest = argv[++i];
        } else if (arg == "--sounds" && hasValue) {
            options.soundManifest = argv[++i];
        } else if (arg == "--out" && hasValue) {
            options.outputDir = argv[++i];
        } else if (arg == "--font" && hasValue) {
            options.fontPath = argv[++i];
        } else if (arg == "--jobs" && hasValue) {
            const long jobs = std::strtol(argv[++i], nullptr, 10);
            if (jobs < 1 || jobs > 256) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            options.jobs = static_cast<unsigned>(jobs);
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--tags") {
            options.tags = true;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (options.imageManifest.empty() || options.soundManifest.empty() ||
        options.outputDir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    const assetgen::GeneratorReport report = assetgen::generateAssets(options);
    IMG_Quit();  // SDL_image loads its codecs on first use; this unloads them

    // Quiet when there was nothing to do: this runs on every build.
    if (report.written > 0 || report.removed > 0 || !report.ok() || report.plainEntries > 0) {
        std::printf(
            "lumo_assets: %d made, %d up to date, %d removed, %d failed, %d bad entries, %d "
            "plain placeholders\n",
            report.written, report.upToDate, report.removed, report.failed, report.badEntries,
            report.plainEntries);
    }
    return report.ok() ? 0 : 1;
}
