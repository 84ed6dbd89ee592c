// Makes the game's sounds from their manifest entries with the field's own tools: ABC notation
// becomes MIDI through abc2midi and is played by fluidsynth with a General MIDI soundfont; sox
// synthesises and shapes effects; espeak-ng lends voices; ffmpeg's EBU R128 meter measures the
// mix, which is brought to its loudness here and encoded by lame. Holds only the programs'
// paths; safe to share between threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/asset_gen/Manifest.h"

namespace assetgen {

/// What an EBU R128 meter read of a signal.
struct Loudness {
    double integrated = -70;    ///< LUFS, over the whole signal (gated)
    double maxMomentary = -70;  ///< LUFS, the loudest 400 ms
    double truePeak = -70;      ///< dBTP
};

class SoundMaker {
public:
    /// The General MIDI soundfont Debian's timgm6mb-soundfont installs.
    static constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    /// The loudness sounds are made to, and the true peak none goes above.
    static constexpr double kMusicLufs = -23;   ///< integrated
    static constexpr double kEffectLufs = -18;  ///< loudest momentary
    static constexpr double kPeakCeiling = -2;  ///< dBTP, under the -1 dBTP every file keeps
    static constexpr int kRate = 44100;         ///< Hz, mono, while mixing

    // --- Lifetime ------------------------------------------------------------------------

    /// Looks the programs up on PATH. When sox or lame is missing, logs one line saying which
    /// and how to install it; ready() is then false. The others are needed by the entries that
    /// use them (a missing one makes those entries quiet placeholders, one line each).
    explicit SoundMaker(std::filesystem::path soundfont = kDefaultSoundfont);

    /// True when sox and lame were found: then every entry gives a file.
    bool ready() const { return !sox_.empty() && !lame_.empty(); }

    // --- Making sounds -------------------------------------------------------------------

    enum class Result {
        Made,         ///< as the entry says
        Placeholder,  ///< the entry could not be made (one line naming it): a quiet placeholder
        Failed,       ///< no file (one line)
    };

    /// Makes `entry` and writes it as MP3 to `file`, creating missing folders. The file is
    /// replaced only once complete. The same entry always gives the same bytes. An entry with a
    /// `problem`, or one that cannot be rendered (a missing tool or soundfont, notation abc2midi
    /// rejects, arguments sox rejects), gets one line naming the entry and a short quiet
    /// placeholder. Thread-safe.
    Result write(const SoundSpec& entry, const std::filesystem::path& file) const;

    /// Measures an audio file (anything ffmpeg reads) with ffmpeg's EBU R128 meter; nothing
    /// when ffmpeg is missing or cannot read it.
    std::optional<Loudness> measure(const std::filesystem::path& file) const;

    /// The text of the ABC tune a notation layer plays (the file's, or the manifest's lines
    /// with a header); nothing when its file cannot be read.
    static std::optional<std::string> notationText(const SoundLayer& layer,
                                                   const std::string& title);

private:
    // Renders one layer to mono float samples at kRate; false with `why` set.
    bool renderLayer(const SoundLayer& layer, const std::string& title, std::size_t index,
                     const std::filesystem::path& work, std::vector<float>* out,
                     std::string* why) const;
    bool makeSamples(const SoundSpec& entry, const std::filesystem::path& work,
                     std::vector<float>* out, std::string* why) const;
    // Encodes as MP3 into "<file>.part"; `keepRate` keeps 44.1 kHz (music and loops, whose
    // length in samples must stay exact), otherwise 32 kHz.
    bool encode(const std::vector<float>& samples, const std::string& comment, bool keepRate,
                const std::filesystem::path& file, const std::filesystem::path& work,
                std::string* why) const;

    std::filesystem::path soundfont_;
    std::string sox_, lame_, ffmpeg_, abc2midi_, fluidsynth_, espeak_;  // "" when missing
};

}  // namespace assetgen
