// Synthesises placeholder sounds with two external programs: sox makes the tone as a WAV file
// and lame encodes it as MP3. Holds only the programs' paths; safe to share between threads.
#pragma once

#include <filesystem>
#include <string>

#include "tools/asset_gen/Manifest.h"

namespace assetgen {

class SoundMaker {
public:
    // --- Lifetime ------------------------------------------------------------------------

    /// Looks "sox" and "lame" up on PATH. When one is missing, logs one line saying which and
    /// how to install it; ready() is then false.
    SoundMaker();

    /// True when both programs were found.
    bool ready() const { return !sox_.empty() && !lame_.empty(); }

    // --- Making sounds -------------------------------------------------------------------

    /// Synthesises `entry` and writes it as MP3 to `file`, creating missing folders. The file
    /// is replaced only once complete. The same entry always gives the same bytes (sox runs in
    /// repeatable mode). False, with one log line naming the file, on failure. Thread-safe.
    bool write(const SoundSpec& entry, const std::filesystem::path& file) const;

private:
    std::string sox_;   // full path, "" when missing
    std::string lame_;  // full path, "" when missing
};

}  // namespace assetgen
