// One run of the placeholder generator: reads the image and sound manifests, brings every file
// of the output folder up to date, and clears out files no manifest names any more.
#pragma once

#include <filesystem>
#include <string>

#include "tools/asset_gen/ImagePainter.h"
#include "tools/asset_gen/SoundMaker.h"

namespace assetgen {

struct GeneratorOptions {
    std::filesystem::path imageManifest;
    std::filesystem::path soundManifest;
    std::filesystem::path outputDir;  ///< laid out like the resource root
    /// Where the SVG drawings are; "" = the folder "drawings" beside the image manifest.
    std::filesystem::path drawingsDir;
    std::filesystem::path generatorBinary;  ///< a newer binary remakes everything; "" = ignore
    std::string fontPath = ImagePainter::kDefaultFont;
    std::filesystem::path soundfont = SoundMaker::kDefaultSoundfont;  ///< for notation
    unsigned jobs = 0;   ///< images and sounds made at once; 0 = one per processor
    bool force = false;  ///< remake every file, however new
    /// Art review: the pictures carry their file's name and size in a corner. Switching it
    /// remakes every picture of the folder.
    bool tags = false;
};

struct GeneratorReport {
    int written = 0;     ///< files made by this run
    int upToDate = 0;    ///< files left alone: still what their entries make
    int failed = 0;      ///< files that could not be made (one log line each)
    int badEntries = 0;  ///< manifest entries dropped, unreadable manifests (one line each)
    /// Entries with a fault, images with a broken drawing and sounds that could not be rendered:
    /// made as plain (quiet) placeholders.
    int plainEntries = 0;
    int removed = 0;  ///< stale files deleted from the output folder
    bool ok() const { return failed == 0 && badEntries == 0; }
};

/// Runs the generator: every image whose output is missing, or not newer than its manifest, its
/// drawings and the generator binary, and every sound whose output is missing or was made from
/// another recipe (its entry, the ABC file it plays; kept as hashes in ".assetgen-sounds"), is
/// made again; entries
/// without a usable path and failed files are logged and skipped, entries with another fault
/// are logged and made as plain placeholders, and the run goes on with the rest. Stale files are
/// removed only after a run without any error, and only from a folder the generator made (it holds
/// the marker file ".assetgen"), so a wrong --out never loses anyone's files. Up to `jobs`
/// threads draw images and make sounds in parallel. Problems are logged through eng::logf;
/// nothing is printed.
GeneratorReport generateAssets(const GeneratorOptions& options);

}  // namespace assetgen
