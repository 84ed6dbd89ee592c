// The placeholder manifests: what each generated image and sound looks like, parsed and checked
// entry by entry. Plain values, owned by the caller; nothing here touches SDL or the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

/// The base drawn under an image's drawings; None when the drawings are the whole picture.
enum class Shape { Rect, RoundRect, Ellipse, Star, None };

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

/// One image to draw, after numbered families have been expanded.
struct ImageSpec {
    std::string path;  ///< relative to the resource root, e.g. "common/head.png"
    int width = 0;     ///< pixels
    int height = 0;    ///< pixels
    Shape shape = Shape::Rect;
    Rgba fill;
    bool outline = true;  ///< a 2-px border darker than the fill
    std::string label;    ///< real text printed large in the middle ("+1", a digit); "" = none
    /// SVG drawings painted over the shape, bottom first: names of files "<name>.svg" in the
    /// drawings folder, their colour words filled from `fill` and `accent`.
    std::vector<std::string> drawings;
    Rgba accent;      ///< the second colour of the drawings
    bool tag = true;  ///< the file's name and size, small, in a corner
    /// Why the entry is drawn as a plain placeholder (already logged); "" when it is not.
    std::string problem;
    /// "<manifest>: entry N \"path\"", for log lines written while drawing.
    std::string origin;
};

/// One source of a sound, rendered to a mono signal, run through its own sox effects and placed
/// in the sound's mix.
struct SoundLayer {
    enum class Source {
        Notation,  ///< ABC notation, made MIDI by abc2midi and played by fluidsynth
        Synth,     ///< sox's synthesiser: the arguments of its "synth" effect
        Speech,    ///< a voice of espeak-ng saying `text`
    };
    Source source = Source::Synth;
    std::vector<std::string> notation;   ///< ABC lines given in the manifest
    std::filesystem::path notationFile;  ///< or an ABC file (beside the manifest)
    int instrument = -1;  ///< General MIDI program 0-127 for the notation; -1 = as written
    std::vector<std::string> synth;    ///< sox "synth" arguments
    std::string text;                  ///< speech: what is said
    std::string voice = "en";          ///< speech: espeak-ng's voice
    int pitch = 50;                    ///< speech: 0-99
    int speed = 175;                   ///< speech: words a minute
    std::vector<std::string> effects;  ///< sox effects applied to this layer alone
    double at = 0;                     ///< seconds from the start of the sound
    double gainDb = 0;                 ///< the layer's level in the mix
    /// Copies of the layer, at repeatable pseudo-random times within `over` seconds from `at`
    /// and a few decibels apart (many claps make applause).
    int repeat = 1;
    double over = 0;
};

/// How loud a sound is made: music by its integrated loudness, an effect by its loudest
/// momentary loudness (400 ms), both EBU R128.
enum class Level { Effect, Music };

/// One sound to make, after numbered families have been expanded.
struct SoundSpec {
    std::string path;                ///< relative to the resource root, e.g. "sound/click_btn.mp3"
    std::vector<SoundLayer> layers;  ///< mixed, in order
    std::vector<std::string> effects;  ///< sox effects applied to the mix
    /// > 0: the sound loops with exactly this period in seconds; what rings on past it is laid
    /// over its start, so the join is seamless.
    double loopSeconds = 0;
    Level level = Level::Effect;
    /// Why the entry is made as a quiet placeholder (already logged); "" when it is not.
    std::string problem;
    /// "<manifest>: entry N \"path\"", for log lines written while making the sound.
    std::string origin;
    /// The entry's JSON as written (with its family values): with the files it reads, what
    /// decides whether a made file is still current.
    std::string recipe;
};

/// The entries of a manifest in manifest order, and how many entries were dropped (no usable
/// path) or are drawn as plain placeholders (a usable path, something else wrong).
struct ImageManifest {
    std::vector<ImageSpec> images;
    int badEntries = 0;
    int plainEntries = 0;
};
struct SoundManifest {
    std::vector<SoundSpec> sounds;
    int badEntries = 0;
    int plainEntries = 0;  ///< entries made as quiet placeholders (a fault in how they are made)
};

// --- Parsing -------------------------------------------------------------------------------

/// Parses the JSON text of an image manifest ({"images": [entry, ...]}). `manifestName` is
/// used in log lines. An entry without a usable path (missing or malformed path or family
/// range, a path given twice) is dropped with exactly one log line naming the manifest and the
/// entry. An entry with a usable path but a bad size, shape, colour or drawing name is kept as
/// a plain placeholder (64 x 64 when the size is bad), with `problem` set and one line. An
/// unknown field also gets one line but the entry is made. Text that is not such a manifest
/// gives one line and nothing. Thread-safe.
ImageManifest parseImageManifest(std::string_view json, const std::string& manifestName);

/// The same for a sound manifest ({"sounds": [entry, ...]}). An entry with a usable path whose
/// recipe is wrong (no source, two sources, a bad number) is kept with `problem` set and one
/// line; it is made as a quiet placeholder. ABC files named by entries are looked up beside
/// the manifest (`manifestName` is its path).
SoundManifest parseSoundManifest(std::string_view json, const std::string& manifestName);

/// Reads the file and parses it; the file's name goes into log lines. A missing or unreadable
/// file gives one log line and an empty manifest with badEntries 1.
ImageManifest loadImageManifest(const std::filesystem::path& file);
SoundManifest loadSoundManifest(const std::filesystem::path& file);

// --- Helpers -------------------------------------------------------------------------------

/// 64-bit FNV-1a of `text`: the same on every machine and run, so derived colours and tones
/// stay put from build to build.
std::uint64_t stableHash(std::string_view text);

/// The manifest's name of a shape ("round-rect", ...).
std::string_view shapeName(Shape shape);

/// The friendly palette that colours every placeholder without a colour of its own: the
/// member of a numbered family with number n takes colour n (modulo its size), so the
/// variants of a family differ at a glance.
Rgba paletteColour(std::uint64_t index);

}  // namespace assetgen
