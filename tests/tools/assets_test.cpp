// The placeholder assets: what this build generated from the manifests, and how the generator
// copes with bad manifest entries.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "tools/asset_gen/Generator.h"
#include "tools/asset_gen/ImagePainter.h"
#include "tools/asset_gen/Manifest.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool startsLikeMp3(const std::string& bytes) {
    if (bytes.rfind("ID3", 0) == 0) return true;
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0;
}

// An image entry of the given look, without drawings, text or tag.
assetgen::ImageSpec imageEntry(const std::string& path, int width, int height,
                               assetgen::Shape shape, assetgen::Rgba fill) {
    assetgen::ImageSpec entry;
    entry.path = path;
    entry.width = width;
    entry.height = height;
    entry.shape = shape;
    entry.fill = fill;
    entry.tag = false;
    return entry;
}

// Reads the straight RGBA of one pixel of a painted surface.
std::vector<int> pixelAt(const assetgen::SurfacePtr& surface, int x, int y) {
    Uint8 r, g, b, a;
    const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], surface->format, &r, &g, &b, &a);
    return {r, g, b, a};
}

bool near(const std::vector<int>& seen, const std::vector<int>& wanted, int tolerance) {
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (std::abs(seen[i] - wanted[i]) > tolerance) return false;
    }
    return true;
}

class AssetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }
    static void TearDownTestSuite() { IMG_Quit(); }

    void SetUp() override {
        previousSink_ =
            eng::setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
    }
    void TearDown() override {
        eng::setLogSink(std::move(previousSink_));
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }

    const fs::path& tempDir() {
        if (dir_.empty()) {
            std::string pattern = (fs::temp_directory_path() / "lumo-assets-XXXXXX").string();
            EXPECT_NE(mkdtemp(pattern.data()), nullptr);
            dir_ = pattern;
        }
        return dir_;
    }

    // Writes both manifests into the temp dir and returns options that generate from them.
    assetgen::GeneratorOptions manifests(const std::string& images, const std::string& sounds) {
        assetgen::GeneratorOptions options;
        options.imageManifest = tempDir() / "images.json";
        options.soundManifest = tempDir() / "sounds.json";
        options.outputDir = tempDir() / "out";
        std::ofstream(options.imageManifest) << images;
        std::ofstream(options.soundManifest) << sounds;
        return options;
    }

    std::vector<std::string> logs_;

private:
    fs::path dir_;
    eng::LogSink previousSink_;
};

// The browser edition's icons: a manifest of their own, drawn into a folder of their own, each
// a square of the size the web app manifest gives it.
TEST_F(AssetsTest, BuildMadeThePagesIcons) {
    const fs::path manifests = LUMO_ASSETS_MANIFEST_DIR;
    const fs::path icons = fs::path(LUMO_ASSETS_GENERATED_DIR).parent_path() / "assets-web-icons";
    const assetgen::ImageManifest images =
        assetgen::loadImageManifest(manifests / "web-icons.json");
    EXPECT_EQ(images.badEntries, 0);
    EXPECT_EQ(images.plainEntries, 0);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
    ASSERT_FALSE(images.images.empty());
    for (const assetgen::ImageSpec& image : images.images) {
        SCOPED_TRACE(image.path);
        assetgen::SurfacePtr loaded(IMG_Load((icons / image.path).c_str()));
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        EXPECT_EQ(loaded->w, loaded->h);
        EXPECT_EQ(image.path, "icon-" + std::to_string(loaded->w) + ".png");
    }
}

// The build ran the generator over the real manifests: every file is there and right.
TEST_F(AssetsTest, BuildMadeEveryManifestEntry) {
    const fs::path manifests = LUMO_ASSETS_MANIFEST_DIR;
    const fs::path generated = LUMO_ASSETS_GENERATED_DIR;
    const assetgen::ImageManifest images = assetgen::loadImageManifest(manifests / "images.json");
    const assetgen::SoundManifest sounds = assetgen::loadSoundManifest(manifests / "sounds.json");
    EXPECT_EQ(images.badEntries, 0);
    EXPECT_EQ(images.plainEntries, 0);
    EXPECT_EQ(sounds.badEntries, 0);
    EXPECT_EQ(sounds.plainEntries, 0);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
    ASSERT_FALSE(images.images.empty());
    ASSERT_FALSE(sounds.sounds.empty());

    std::set<std::string> drawings;
    for (const assetgen::ImageSpec& image : images.images) {
        SCOPED_TRACE(image.path);
        assetgen::SurfacePtr loaded(IMG_Load((generated / image.path).c_str()));
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        EXPECT_EQ(loaded->w, image.width);
        EXPECT_EQ(loaded->h, image.height);
        drawings.insert(image.drawings.begin(), image.drawings.end());
    }
    // Every drawing named is there and draws without a complaint (a broken one would only be a
    // log line in the build and a grey card on the screen).
    const assetgen::ImagePainter painter(manifests / "drawings");
    for (const std::string& drawing : drawings) {
        SCOPED_TRACE(drawing);
        assetgen::ImageSpec probe = imageEntry("probe.png", 48, 48, assetgen::Shape::None, {});
        probe.drawings = {drawing};
        EXPECT_NE(painter.paint(probe), nullptr);
    }
    EXPECT_TRUE(logs_.empty()) << logs_.front();

    // Every sound made as its entry says (a placeholder is marked in its tag), and all of
    // them small enough for the browser edition's first visit.
    std::map<std::string, std::string> seen;  // bytes -> first file with them
    std::size_t total = 0;
    for (const assetgen::SoundSpec& sound : sounds.sounds) {
        SCOPED_TRACE(sound.path);
        const std::string bytes = readAll(generated / sound.path);
        ASSERT_GT(bytes.size(), 200u);
        EXPECT_TRUE(startsLikeMp3(bytes));
        EXPECT_EQ(bytes.find("plain placeholder"), std::string::npos) << "a quiet placeholder";
        const auto [it, fresh] = seen.emplace(bytes, sound.path);
        EXPECT_TRUE(fresh) << "same bytes as " << it->second;
        total += bytes.size();
    }
    EXPECT_LE(total, 1000u * 1000u) << "all sounds together";
}

TEST_F(AssetsTest, BadEntryIsLoggedOnceAndTheOthersAreKept) {
    const std::string good1 = R"({"path": "a/one.png", "size": [10, 10]})";
    const std::string good2 = R"({"path": "a/two{n}.png", "n": [1, 2], "size": [8, 6]})";
    struct Case {
        std::string entry;
        std::string problem;  // what the line must say about it
        bool plain;           // made as a plain placeholder (a usable path), else dropped
    };
    const std::vector<Case> cases = {
        {R"({"path": "a/bad.png", "shape": "rect"})", "\"a/bad.png\": missing \"size\"", true},
        {R"({"path": "a/bad.png", "size": [10, 10], "shape": "hexagon"})", "unknown shape", true},
        {R"({"path": "a/bad.png", "size": [10]})", "\"size\" must be [width, height]", true},
        {R"({"path": "a/bad.png", "size": [0, 10]})", "\"size\" must lie between", true},
        {R"({"path": "a/bad.png", "size": [10, 10], "color": "red"})", "\"color\"", true},
        {R"({"path": "a/bad.png", "size": [10, 10], "drawing": "../x"})", "\"drawing\"", true},
        {R"({"path": "a/bad.png", "size": [10, 10], "drawing": []})", "empty list", true},
        {R"({"size": [10, 10]})", "entry 2: missing \"path\"", false},
        {R"({"path": "../bad.png", "size": [10, 10]})", "\"..\"", false},
        {R"({"path": "a/bad.gif", "size": [10, 10]})", "must end in .png", false},
        {R"({"path": "a/bad{n}.png", "size": [10, 10]})", "placeholder {n} has no \"n\"", false},
        {R"({"path": "a/bad{n}.png", "n": [5, 1], "size": [10, 10]})", "runs backwards", false},
        {R"({"path": "a/one.png", "size": [10, 10]})", "already made by entry 1", false},
        {R"("a/bad.png")", "must be an object", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        logs_.clear();
        const std::string text = R"({"images": [)" + good1 + "," + c.entry + "," + good2 + "]}";
        const assetgen::ImageManifest parsed = assetgen::parseImageManifest(text, "test.json");
        EXPECT_EQ(parsed.badEntries, c.plain ? 0 : 1);
        EXPECT_EQ(parsed.plainEntries, c.plain ? 1 : 0);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_EQ(logs_[0].rfind("test.json: entry 2", 0), 0u) << logs_[0];
        EXPECT_NE(logs_[0].find(c.problem), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find(c.plain ? "(plain placeholder)" : "(entry skipped)"),
                  std::string::npos)
            << logs_[0];
        std::vector<std::string> paths;
        for (const assetgen::ImageSpec& image : parsed.images) {
            paths.push_back(image.path);
        }
        if (c.plain) {
            ASSERT_EQ(paths, (std::vector<std::string>{"a/one.png", "a/bad.png", "a/two1.png",
                                                       "a/two2.png"}));
            const assetgen::ImageSpec& bad = parsed.images[1];
            EXPECT_FALSE(bad.problem.empty());
            EXPECT_TRUE(bad.drawings.empty());
            // A size that cannot be used gives the plain placeholder's own.
            EXPECT_EQ(bad.width, c.entry.find("[10, 10]") != std::string::npos ? 10 : 64);
        } else {
            EXPECT_EQ(paths, (std::vector<std::string>{"a/one.png", "a/two1.png", "a/two2.png"}));
        }
    }

    // A field nobody reads is named, but the entry is still made.
    logs_.clear();
    const auto typo = assetgen::parseImageManifest(
        R"({"images": [{"path": "x.png", "size": [4, 4], "colour": "#ff0000"}]})", "test.json");
    EXPECT_EQ(typo.badEntries, 0);
    EXPECT_EQ(typo.images.size(), 1u);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("unknown field \"colour\""), std::string::npos) << logs_[0];

    // Not a manifest at all: one line, nothing made.
    for (const char* text : {"[1, 2]", "{\"images\": ", "{\"sounds\": []}"}) {
        SCOPED_TRACE(text);
        logs_.clear();
        EXPECT_TRUE(assetgen::parseImageManifest(text, "test.json").images.empty());
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_EQ(logs_[0].rfind("test.json: ", 0), 0u) << logs_[0];
    }
}

TEST_F(AssetsTest, SoundEntriesAreCheckedEntryByEntry) {
    struct Case {
        std::string entry;
        std::string problem;
        bool plain;  // made as a quiet placeholder (a usable path), else dropped
    };
    const std::vector<Case> cases = {
        {R"({"path": "sound/x.wav", "synth": [0.1, "sine", 440]})", "must end in .mp3", false},
        {R"({"path": "sound/x{n}.mp3", "synth": [0.1, "sine", 440]})", "has no \"n\"", false},
        {R"({"path": "sound/x.mp3"})", "says not how it is made", true},
        {R"({"path": "sound/x.mp3", "tone": "beep"})", "says not how it is made", true},
        {R"({"path": "sound/x.mp3", "synth": [0.1], "abc": ["K:C", "c"]})", "more than one", true},
        {R"({"path": "sound/x.mp3", "abc": ["K:C", "c"], "instrument": 128})",
         "unknown instrument 128", true},
        {R"({"path": "sound/x.mp3", "synth": [0.1], "instrument": 3})", "needs notation", true},
        {R"({"path": "sound/x.mp3", "synth": [true]})", "\"synth\" must be a list", true},
        {R"({"path": "sound/x.mp3", "synth": [0.1], "loop": -2})", "\"loop\" must be", true},
        {R"({"path": "sound/x.mp3", "synth": [0.1], "level": "loud"})", "\"level\"", true},
        {R"({"path": "sound/x.mp3", "speech": {"voice": "en"}})", "\"text\"", true},
        {R"({"path": "sound/x.mp3", "layers": []})", "\"layers\"", true},
        {R"({"path": "sound/x.mp3", "layers": [{"synth": [0.1], "repeat": 0.5}]})",
         "\"repeat\" must be a whole number", true},
        {R"({"path": "sound/x.mp3", "abc-file": "/etc/tune.abc"})", "\"abc-file\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        logs_.clear();
        const auto parsed = assetgen::parseSoundManifest(
            R"({"sounds": [)" + c.entry + R"(, {"path": "sound/ok.mp3", "synth": [0.1]}]})",
            "/m/sounds.json");
        EXPECT_EQ(parsed.badEntries, c.plain ? 0 : 1);
        EXPECT_EQ(parsed.plainEntries, c.plain ? 1 : 0);
        ASSERT_EQ(parsed.sounds.size(), c.plain ? 2u : 1u);
        EXPECT_EQ(parsed.sounds.back().path, "sound/ok.mp3");
        EXPECT_TRUE(parsed.sounds.back().problem.empty());
        if (c.plain) {
            EXPECT_FALSE(parsed.sounds[0].problem.empty());
        }
        ASSERT_GE(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("/m/sounds.json: entry 1 \"sound/x"), std::string::npos)
            << logs_[0];
        EXPECT_NE(logs_[0].find(c.problem), std::string::npos) << logs_[0];
    }

    // A whole recipe as read: layers in order, their placing, the sound's loop and level; an
    // ABC file is looked up beside the manifest.
    logs_.clear();
    const auto parsed = assetgen::parseSoundManifest(R"({"sounds": [
        {"path": "sound/tune.mp3", "level": "music", "loop": 8, "abc-file": "music/t.abc"},
        {"path": "sound/clap.mp3", "effects": ["reverb", 20], "layers": [
           {"synth": [0.03, "pinknoise"], "effects": ["fade", 0, 0.03, 0.02], "repeat": 40, "over": 1.5},
           {"speech": {"text": "yay", "voice": "en+f3", "pitch": 80}, "at": 0.2, "gain": -6},
           {"abc": ["K:C", "c"], "instrument": 9}]}]})",
                                                     "/m/sounds.json");
    EXPECT_TRUE(logs_.empty()) << logs_.front();
    ASSERT_EQ(parsed.sounds.size(), 2u);
    const assetgen::SoundSpec& tune = parsed.sounds[0];
    EXPECT_EQ(tune.level, assetgen::Level::Music);
    EXPECT_EQ(tune.loopSeconds, 8);
    ASSERT_EQ(tune.layers.size(), 1u);
    EXPECT_EQ(tune.layers[0].notationFile, fs::path("/m/music/t.abc"));
    const assetgen::SoundSpec& clap = parsed.sounds[1];
    EXPECT_EQ(clap.level, assetgen::Level::Effect);
    EXPECT_EQ(clap.effects, (std::vector<std::string>{"reverb", "20"}));
    ASSERT_EQ(clap.layers.size(), 3u);
    EXPECT_EQ(clap.layers[0].synth, (std::vector<std::string>{"0.03", "pinknoise"}));
    EXPECT_EQ(clap.layers[0].repeat, 40);
    EXPECT_EQ(clap.layers[0].over, 1.5);
    EXPECT_EQ(clap.layers[1].source, assetgen::SoundLayer::Source::Speech);
    EXPECT_EQ(clap.layers[1].voice, "en+f3");
    EXPECT_EQ(clap.layers[1].at, 0.2);
    EXPECT_EQ(clap.layers[1].gainDb, -6);
    EXPECT_EQ(clap.layers[2].instrument, 9);
}

// Entries that read well but cannot be rendered: one line each naming the entry, a quiet
// placeholder the game still finds (marked, so the real manifests' test catches it), and the
// build goes on.
TEST_F(AssetsTest, SoundsThatCannotBeRenderedGiveOneLineAndAQuietPlaceholder) {
    assetgen::GeneratorOptions options = manifests(R"({"images": []})", R"({"sounds": [
        {"path": "sound/good.mp3", "synth": [0.2, "sine", 440]},
        {"path": "sound/badnote.mp3", "abc": ["K:C", "c H ]] d"]},
        {"path": "sound/badprogram.mp3", "abc": ["%%MIDI program 200", "K:C", "c"]},
        {"path": "sound/badsox.mp3", "synth": [0.2, "nosuchwave"]},
        {"path": "sound/badvoice.mp3", "speech": {"text": "hi", "voice": "qqq"}},
        {"path": "sound/silent.mp3", "synth": [0.2, "sine", 440], "effects": ["vol", 0]}]})");
    options.jobs = 2;
    const assetgen::GeneratorReport report = assetgen::generateAssets(options);
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.plainEntries, 5);
    EXPECT_EQ(report.written, 6);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"badnote", "abc2midi"},
        {"badprogram", "unknown instrument"},
        {"badsox", "sox failed"},
        {"badvoice", "espeak-ng failed"},
        {"silent", "renders silence"}};
    ASSERT_EQ(logs_.size(), expected.size());
    for (const auto& [name, problem] : expected) {
        SCOPED_TRACE(name);
        const std::string entry = "\"sound/" + name + ".mp3\"";
        const auto line = std::find_if(logs_.begin(), logs_.end(), [&](const std::string& l) {
            return l.find(entry) != std::string::npos;
        });
        ASSERT_NE(line, logs_.end());
        EXPECT_NE(line->find("sounds.json: entry"), std::string::npos) << *line;
        EXPECT_NE(line->find(problem), std::string::npos) << *line;
        EXPECT_NE(line->find("(quiet placeholder)"), std::string::npos) << *line;
        const std::string bytes = readAll(options.outputDir / "sound" / (name + ".mp3"));
        EXPECT_TRUE(startsLikeMp3(bytes));
        EXPECT_NE(bytes.find("plain placeholder"), std::string::npos);
    }
    EXPECT_EQ(readAll(options.outputDir / "sound/good.mp3").find("plain placeholder"),
              std::string::npos);

    // Without the soundfont, notation cannot be played; the other sounds are made.
    logs_.clear();
    options = manifests(R"({"images": []})", R"({"sounds": [
        {"path": "sound/tune.mp3", "abc": ["K:C", "cde"]},
        {"path": "sound/beep.mp3", "synth": [0.2, "sine", 440]}]})");
    options.soundfont = tempDir() / "none.sf2";
    EXPECT_EQ(assetgen::generateAssets(options).plainEntries, 1);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("\"sound/tune.mp3\": no soundfont"), std::string::npos) << logs_[0];
}

// Each shape is drawn transparent outside, with a darker border inside its edge.
TEST_F(AssetsTest, ShapesHaveTheirOutlineAndTransparentOutside) {
    const assetgen::ImagePainter painter;
    struct Case {
        assetgen::Shape shape;
        bool cornerFilled;
    };
    for (const Case c :
         {Case{assetgen::Shape::Rect, true}, Case{assetgen::Shape::RoundRect, false},
          Case{assetgen::Shape::Ellipse, false}, Case{assetgen::Shape::Star, false}}) {
        SCOPED_TRACE(std::string(assetgen::shapeName(c.shape)));
        const assetgen::ImageSpec entry = imageEntry("t.png", 60, 40, c.shape, {200, 100, 50, 255});
        const assetgen::SurfacePtr surface = painter.paint(entry);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(pixelAt(surface, 0, 0)[3], c.cornerFilled ? 255 : 0);
        // The middle is the fill (shaded lighter above, darker below).
        EXPECT_TRUE(near(pixelAt(surface, 30, 20), {200, 100, 50, 255}, 4))
            << pixelAt(surface, 30, 20)[0];
        // Down from the top centre (the star's point), the first solid pixel is the border.
        int y = 0;
        while (y < 40 && pixelAt(surface, 30, y)[3] < 255)
            ++y;
        ASSERT_LT(y, 20);
        EXPECT_TRUE(near(pixelAt(surface, 30, y), {120, 60, 30, 255}, 12))
            << pixelAt(surface, 30, y)[0];
    }
}

// Drawings are SVG files whose colour words take the entry's colours, and may wear other
// drawings as parts (`<use href="NAME.svg" .../>`, drawn in the box given); a missing or broken
// one, or one wearing a missing part or parts without end, is logged once, naming the entry and
// the drawing, and gives the plain grey placeholder.
TEST_F(AssetsTest, DrawingsTakeTheEntryColoursAndBrokenOnesGivePlainPlaceholders) {
    const fs::path drawings = tempDir() / "drawings";
    fs::create_directories(drawings);
    std::ofstream(drawings / "dot.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
           R"(<circle cx="5" cy="5" r="4" fill="@fill"/><rect x="4" y="0" width="2" height="1" fill="@accent"/></svg>)";
    std::ofstream(drawings / "broken.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle";
    std::ofstream(drawings / "badword.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle r="4" fill="@flil"/></svg>)";
    // The dot in the lower-left quarter, and a same-file <use> that is librsvg's own.
    std::ofstream(drawings / "wearer.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
           R"(<defs><rect id="bar" width="10" height="2" fill="@accent"/></defs><use href="#bar" x="90" y="0"/>)"
           R"(<use href="dot.svg" x="0" y="50" width="50" height="50"/></svg>)";
    std::ofstream(drawings / "nosy.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg"><use href="nose.svg" width="5" height="5"/></svg>)";
    std::ofstream(drawings / "loop.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg"><use href="loop.svg" width="5" height="5"/></svg>)";
    EXPECT_EQ(assetgen::drawingParts(R"(<use href="#bar"/><use xlink:href="dot.svg" x="1"/>)"),
              std::vector<std::string>{"dot"});
    const assetgen::ImagePainter painter(drawings);

    assetgen::ImageSpec entry =
        imageEntry("d.png", 100, 100, assetgen::Shape::None, {40, 160, 90, 255});
    entry.accent = {250, 200, 20, 255};
    entry.origin = "m.json: entry 3 \"d.png\"";
    entry.drawings = {"dot"};
    const assetgen::SurfacePtr dot = painter.paint(entry);
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
    EXPECT_TRUE(near(pixelAt(dot, 50, 50), {40, 160, 90, 255}, 1));
    EXPECT_TRUE(near(pixelAt(dot, 50, 4), {250, 200, 20, 255}, 1));
    EXPECT_EQ(pixelAt(dot, 2, 2)[3], 0);  // outside the circle

    entry.drawings = {"wearer"};
    const assetgen::SurfacePtr worn = painter.paint(entry);
    ASSERT_NE(worn, nullptr);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
    EXPECT_TRUE(near(pixelAt(worn, 25, 75), {40, 160, 90, 255}, 1));  // the part, in its box
    EXPECT_EQ(pixelAt(worn, 75, 75)[3], 0);                           // outside its box
    EXPECT_EQ(pixelAt(worn, 25, 25)[3], 0);
    EXPECT_TRUE(near(pixelAt(worn, 95, 1), {250, 200, 20, 255}, 1));  // the same-file <use>

    struct Case {
        const char* name;
        const char* says;  // after the drawing's name
    };
    for (const Case& c : {Case{"missing", "no drawing"}, Case{"broken", ""},
                          Case{"badword", "unknown colour word \"@flil\""},
                          Case{"nosy", "part \"nose\": no drawing"},
                          Case{"loop", "part \"loop\": parts nested more than 4 deep"}}) {
        SCOPED_TRACE(c.name);
        logs_.clear();
        entry.drawings = {"dot", c.name};
        const assetgen::SurfacePtr plain = painter.paint(entry);
        ASSERT_NE(plain, nullptr);
        ASSERT_EQ(logs_.size(), 1u);
        const std::string start =
            "m.json: entry 3 \"d.png\": drawing \"" + std::string(c.name) + "\": " + c.says;
        EXPECT_EQ(logs_[0].rfind(start, 0), 0u) << logs_[0];
        // Plain grey, nothing of the good drawing left.
        EXPECT_TRUE(near(pixelAt(plain, 50, 50), {206, 212, 218, 255}, 6));
    }
}

TEST_F(AssetsTest, GeneratorMakesTheGoodEntriesDespiteBadOnes) {
    const assetgen::GeneratorOptions options = manifests(
        R"({"images": [
            {"path": "common/ok.png", "size": [30, 20], "shape": "ellipse"},
            {"path": "common/plain.png", "shape": "ellipse"},
            {"path": "photo/flat.jpg", "size": [16, 12]},
            {"path": "common/undrawn{n}.png", "n": [1, 9], "size": [20, 20], "drawing": "nothere"}]})",
        R"({"sounds": [
            {"path": "sound/ok.mp3", "synth": [0.1, "sine", 440]},
            {"path": "sound/broken{n}.mp3", "n": [1, 0], "synth": [0.1]},
            {"path": "sound/unmade.mp3", "level": "loud", "synth": [0.1]}]})");
    const assetgen::GeneratorReport report = assetgen::generateAssets(options);

    EXPECT_EQ(report.badEntries, 1);  // the sound family: no file can be made for it
    // The image without a size, the nine undrawn images, the sound of an unknown level.
    EXPECT_EQ(report.plainEntries, 11);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.written, 14);
    EXPECT_FALSE(report.ok());
    ASSERT_EQ(logs_.size(), 4u);  // one for each faulty entry
    EXPECT_NE(logs_[0].find("images.json: entry 2 \"common/plain.png\": missing \"size\""),
              std::string::npos)
        << logs_[0];
    EXPECT_NE(logs_[1].find("sounds.json: entry 2 \"sound/broken{n}.mp3\": \"n\" runs backwards"),
              std::string::npos)
        << logs_[1];
    EXPECT_NE(logs_[2].find("sounds.json: entry 3 \"sound/unmade.mp3\": \"level\""),
              std::string::npos)
        << logs_[2];
    // Found while drawing, after the manifests were read, on several threads: one line for the
    // whole family.
    EXPECT_NE(logs_[3].find("images.json: entry 4 \"common/undrawn{n}.png\": drawing \"nothere\""),
              std::string::npos)
        << logs_[3];
    for (const char* name :
         {"common/ok.png", "photo/flat.jpg", "common/plain.png", "common/undrawn9.png"}) {
        assetgen::SurfacePtr image(IMG_Load((options.outputDir / name).c_str()));
        ASSERT_NE(image, nullptr) << name << ": " << IMG_GetError();
    }
    EXPECT_TRUE(startsLikeMp3(readAll(options.outputDir / "sound/ok.mp3")));
    EXPECT_NE(readAll(options.outputDir / "sound/unmade.mp3").find("plain placeholder"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(options.outputDir / "sound/broken1.mp3"));
}

TEST_F(AssetsTest, GeneratorRemakesOnlyWhatIsOutOfDateAndClearsStaleFiles) {
    assetgen::GeneratorOptions options = manifests(
        R"({"images": [{"path": "common/a.png", "size": [8, 8]},
                       {"path": "common/b.png", "size": [8, 8], "drawing": "dot"}]})",
        R"({"sounds": [{"path": "sound/c.mp3", "synth": [0.1, "sine", 440]},
                       {"path": "sound/d.mp3", "synth": [0.1, "sine", 660]}]})");
    const fs::path dot = tempDir() / "drawings/dot.svg";  // beside the manifest, by default
    fs::create_directories(dot.parent_path());
    std::ofstream(dot) << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"/>)";
    ASSERT_EQ(assetgen::generateAssets(options).written, 4);
    const fs::path a = options.outputDir / "common/a.png";
    const fs::path c = options.outputDir / "sound/c.mp3", d = options.outputDir / "sound/d.mp3";
    const fs::file_time_type madeAt = fs::last_write_time(a);
    const fs::file_time_type cMadeAt = fs::last_write_time(c);

    const assetgen::GeneratorReport again = assetgen::generateAssets(options);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(again.upToDate, 4);
    EXPECT_EQ(fs::last_write_time(a), madeAt);

    // A missing output comes back; of an edited sound manifest only the sounds whose entries
    // changed are made again (a sound is current while its recipe is, whatever the times).
    fs::remove(a);
    const std::string sounds = readAll(options.soundManifest);
    std::ofstream(options.soundManifest, std::ios::trunc)
        << std::regex_replace(sounds, std::regex("660"), "880");
    const fs::file_time_type dMadeAt = fs::last_write_time(d);
    const assetgen::GeneratorReport edited = assetgen::generateAssets(options);
    EXPECT_EQ(edited.written, 2);  // a.png and d.mp3
    EXPECT_EQ(edited.upToDate, 2);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(fs::last_write_time(c), cMadeAt);
    EXPECT_NE(fs::last_write_time(d), dMadeAt);
    // --force makes everything again.
    options.force = true;
    EXPECT_EQ(assetgen::generateAssets(options).written, 4);
    options.force = false;

    // An edited drawing remakes the pictures drawn with it, and only those.
    const fs::path b = options.outputDir / "common/b.png";
    const fs::file_time_type aMadeAt = fs::last_write_time(a), bMadeAt = fs::last_write_time(b);
    fs::last_write_time(dot, fs::last_write_time(dot) + std::chrono::hours(2));
    EXPECT_EQ(assetgen::generateAssets(options).upToDate, 3);
    EXPECT_EQ(fs::last_write_time(a), aMadeAt);
    EXPECT_NE(fs::last_write_time(b), bMadeAt);

    // So does an edited part of a drawing: b.png's dot wears ring.svg.
    const fs::path ring = tempDir() / "drawings/ring.svg";
    std::ofstream(ring) << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"/>)";
    std::ofstream(dot) << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
                       << R"(<use href="ring.svg" x="0" y="0" width="1" height="1"/></svg>)";
    assetgen::generateAssets(options);
    const fs::file_time_type bWornAt = fs::last_write_time(b);
    EXPECT_EQ(assetgen::generateAssets(options).upToDate, 4);  // both pictures, both sounds
    EXPECT_EQ(fs::last_write_time(b), bWornAt);
    fs::last_write_time(ring, bWornAt + std::chrono::hours(3));
    EXPECT_EQ(assetgen::generateAssets(options).upToDate, 3);  // all but b.png
    EXPECT_NE(fs::last_write_time(b), bWornAt);

    // A file no manifest names any more goes, with its empty folder; so does a half-made file.
    std::ofstream(options.outputDir / "common/gone.png") << "x";
    fs::create_directories(options.outputDir / "old");
    std::ofstream(options.outputDir / "old/left.png.part") << "x";
    EXPECT_EQ(assetgen::generateAssets(options).removed, 2);
    EXPECT_FALSE(fs::exists(options.outputDir / "old"));
    EXPECT_TRUE(fs::exists(options.outputDir / "common/b.png"));
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// Only a folder the generator made is cleared: a wrong --out must not delete anyone's files.
TEST_F(AssetsTest, GeneratorNeverClearsAFolderItDidNotMake) {
    assetgen::GeneratorOptions options =
        manifests(R"({"images": [{"path": "a.png", "size": [4, 4]}]})", R"({"sounds": []})");
    fs::create_directories(options.outputDir);
    std::ofstream(options.outputDir / "precious.txt") << "keep";

    const assetgen::GeneratorReport report = assetgen::generateAssets(options);
    EXPECT_EQ(report.written, 1);
    EXPECT_EQ(report.removed, 0);
    EXPECT_EQ(readAll(options.outputDir / "precious.txt"), "keep");
}

// The game's pictures carry no text but their labels; art review (--tags) adds each file's name
// and size in a corner, and switching between the two remakes the pictures.
TEST_F(AssetsTest, FileTagsAreDrawnOnlyForArtReview) {
    // How many pixels of the picture's lower half differ from its fill: the tag sits there.
    auto marked = [](const assetgen::SurfacePtr& picture) {
        int count = 0;
        for (int y = picture->h / 2; y < picture->h - 3; ++y) {
            for (int x = 3; x < picture->w - 3; ++x) {
                if (!near(pixelAt(picture, x, y), {60, 120, 200, 255}, 2)) ++count;
            }
        }
        return count;
    };
    assetgen::ImageSpec entry =
        imageEntry("common/board.png", 200, 60, assetgen::Shape::Rect, {60, 120, 200, 255});
    entry.outline = false;
    entry.tag = true;
    assetgen::ImagePainter painter;
    ASSERT_TRUE(painter.hasFont());
    EXPECT_EQ(marked(painter.paint(entry)), 0);
    painter.setTags(true);
    EXPECT_GT(marked(painter.paint(entry)), 0);
    entry.tag = false;  // a texture or a face part: never tagged
    EXPECT_EQ(marked(painter.paint(entry)), 0);

    assetgen::GeneratorOptions options = manifests(
        R"({"images": [{"path": "common/board.png", "size": [200, 60], "color": "#3c78c8",
                        "outline": false}]})",
        R"({"sounds": []})");
    auto made = [&] {
        return assetgen::SurfacePtr(IMG_Load((options.outputDir / "common/board.png").c_str()));
    };
    struct Run {
        bool tags;
        int written;  // fresh, switched, current, switched back
    };
    for (const Run run : {Run{false, 1}, Run{true, 1}, Run{true, 0}, Run{false, 1}}) {
        SCOPED_TRACE(run.tags);
        options.tags = run.tags;
        EXPECT_EQ(assetgen::generateAssets(options).written, run.written);
        const assetgen::SurfacePtr picture = made();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(marked(picture) > 0, run.tags);
    }
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

}  // namespace
