// One run of the placeholder generator: reads the image and sound manifests, brings every file
// of the output folder up to date, and clears out files no manifest names any more.
#pragma once

#include <filesystem>
#include <string>

#include "tools/asset_gen/ImagePainter.h"

namespace assetgen {

struct GeneratorOptions {
    std::filesystem::path imageManifest;
    std::filesystem::path soundManifest;
    std::filesystem::path outputDir;        ///< laid out like the resource root
    std::filesystem::path generatorBinary;  ///< a newer binary remakes everything; "" = ignore
    std::string fontPath = ImagePainter::kDefaultFont;
    unsigned jobs = 0;   ///< sounds made at once; 0 = one per processor
    bool force = false;  ///< remake every file, however new
};

struct GeneratorReport {
    int written = 0;     ///< files made by this run
    int upToDate = 0;    ///< files left alone: newer than their manifest and the generator
    int failed = 0;      ///< files that could not be made (one log line each)
    int badEntries = 0;  ///< manifest entries dropped, unreadable manifests (one line each)
    int removed = 0;     ///< stale files deleted from the output folder
    bool ok() const { return failed == 0 && badEntries == 0; }
};

/// Runs the generator: every image and sound of the manifests whose output is missing, or not
/// newer than its manifest and the generator binary, is made again; bad entries and failed
/// files are logged and skipped, and the run goes on with the rest. Stale files are removed
/// only after a run without any error, and only from a folder the generator made (it holds
/// the marker file ".assetgen"), so a wrong --out never loses anyone's files. Images are drawn
/// on the calling thread while up to `jobs` sounds are made in parallel. Problems are logged
/// through eng::logf; nothing is printed.
GeneratorReport generateAssets(const GeneratorOptions& options);

}  // namespace assetgen
