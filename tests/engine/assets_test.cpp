// The placeholder assets: what this build generated from the manifests, and how the generator
// copes with bad manifest entries.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "tools/asset_gen/Generator.h"
#include "tools/asset_gen/ImagePainter.h"
#include "tools/asset_gen/Manifest.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string and no error, so callers must check the
// content.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Accepts an ID3 tag or a bare MPEG frame, whose first eleven bits are all set: 0xFF 0xFB passes,
// since 0xFB & 0xE0 is 0xE0. The casts matter because a signed char holding 0xFF would compare as
// -1.
bool startsLikeMp3(const std::string& bytes) {
    if (bytes.rfind("ID3", 0) == 0) return true;
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0;
}

class AssetsTest : public ::testing::Test {
protected:
    // IMG_Load has to decode both formats, as manifests may name .png and .jpg files; the decoders
    // are set up once for the whole suite.
    static void SetUpTestSuite() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }
    static void TearDownTestSuite() { IMG_Quit(); }

    // The new sink writes into this fixture, so it must be taken out again before the fixture is
    // destroyed; setLogSink hands back the old one for that.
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

    // Created on first use, so tests that only parse text make no folder; later calls return the
    // same one.
    const fs::path& tempDir() {
        if (dir_.empty()) {
            std::string pattern = (fs::temp_directory_path() / "lumo-assets-XXXXXX").string();
            // mkdtemp replaces the X's in place, which is why it gets a writable buffer and the
            // folder's name is read back from it.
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
        // Each stream is a temporary that closes at the end of its statement, so the text is
        // written out before the generator reads it.
        std::ofstream(options.imageManifest) << images;
        std::ofstream(options.soundManifest) << sounds;
        return options;
    }

    std::vector<std::string> logs_;

private:
    // Empty until tempDir() is first called; TearDown relies on that to know if there is something
    // to delete.
    fs::path dir_;
    eng::LogSink previousSink_;
};

// The build ran the generator over the real manifests: every file is there and right.
TEST_F(AssetsTest, BuildMadeEveryManifestEntry) {
    const fs::path manifests = LUMO_ASSETS_MANIFEST_DIR;
    const fs::path generated = LUMO_ASSETS_GENERATED_DIR;
    const assetgen::ImageManifest images = assetgen::loadImageManifest(manifests / "images.json");
    const assetgen::SoundManifest sounds = assetgen::loadSoundManifest(manifests / "sounds.json");
    EXPECT_EQ(images.badEntries, 0);
    EXPECT_EQ(sounds.badEntries, 0);
    // front() is evaluated only when the check fails, and then there is a line to show.
    EXPECT_TRUE(logs_.empty()) << logs_.front();
    // With no entries the loops below would pass without checking anything.
    ASSERT_FALSE(images.images.empty());
    ASSERT_FALSE(sounds.sounds.empty());

    for (const assetgen::ImageSpec& image : images.images) {
        SCOPED_TRACE(image.path);
        assetgen::SurfacePtr loaded(IMG_Load((generated / image.path).c_str()));
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        EXPECT_EQ(loaded->w, image.width);
        EXPECT_EQ(loaded->h, image.height);
    }

    std::map<std::string, std::string> seen;  // bytes -> first file with them
    for (const assetgen::SoundSpec& sound : sounds.sounds) {
        SCOPED_TRACE(sound.path);
        const std::string bytes = readAll(generated / sound.path);
        // Also stops on a missing file, which reads as an empty string.
        ASSERT_GT(bytes.size(), 200u);
        EXPECT_TRUE(startsLikeMp3(bytes));
        // emplace leaves an existing entry alone, so on a duplicate the iterator points to the
        // earlier file and the message can name it.
        const auto [it, fresh] = seen.emplace(bytes, sound.path);
        EXPECT_TRUE(fresh) << "same bytes as " << it->second;
    }
}

TEST_F(AssetsTest, BadEntryIsLoggedOnceAndTheOthersAreKept) {
    // The bad entry goes between two good ones, to show that parsing carries on after it. The
    // second good one counts n from 1 to 2 and so yields two images.
    const std::string good1 = R"({"path": "a/one.png", "size": [10, 10]})";
    const std::string good2 = R"({"path": "a/two{n}.png", "n": [1, 2], "size": [8, 6]})";
    // The row for a/one.png would be valid by itself; it is rejected only because the entry before
    // it has already taken that path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // entry, what the line must say about it
        {R"({"path": "a/bad.png", "shape": "rect"})", "\"a/bad.png\": missing \"size\""},
        {R"({"path": "a/bad.png", "size": [10, 10], "shape": "hexagon"})", "unknown shape"},
        {R"({"path": "a/bad.png", "size": [10]})", "\"size\" must be [width, height]"},
        {R"({"path": "a/bad.png", "size": [0, 10]})", "\"size\" must lie between"},
        {R"({"path": "a/bad.png", "size": [10, 10], "color": "red"})", "\"color\""},
        {R"({"size": [10, 10]})", "entry 2: missing \"path\""},
        {R"({"path": "../bad.png", "size": [10, 10]})", "\"..\""},
        {R"({"path": "a/bad.gif", "size": [10, 10]})", "must end in .png"},
        {R"({"path": "a/bad{n}.png", "size": [10, 10]})", "placeholder {n} has no \"n\""},
        {R"({"path": "a/bad{n}.png", "n": [5, 1], "size": [10, 10]})", "runs backwards"},
        {R"({"path": "a/one.png", "size": [10, 10]})", "already made by entry 1"},
        {R"("a/bad.png")", "must be an object"},
    };
    for (const auto& [entry, problem] : cases) {
        SCOPED_TRACE(entry);
        logs_.clear();
        // The entry under test comes second each time, which is why the log must say entry 2.
        const std::string text = R"({"images": [)" + good1 + "," + entry + "," + good2 + "]}";
        const assetgen::ImageManifest parsed = assetgen::parseImageManifest(text, "test.json");
        EXPECT_EQ(parsed.badEntries, 1);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_EQ(logs_[0].rfind("test.json: entry 2", 0), 0u) << logs_[0];
        EXPECT_NE(logs_[0].find(problem), std::string::npos) << logs_[0];
        ASSERT_EQ(parsed.images.size(), 3u);
        EXPECT_EQ(parsed.images[0].path, "a/one.png");
        EXPECT_EQ(parsed.images[1].path, "a/two1.png");
        EXPECT_EQ(parsed.images[2].path, "a/two2.png");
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
        // The texts are an array where an object is needed, JSON that breaks off, and an object
        // without "images".
        SCOPED_TRACE(text);
        logs_.clear();
        EXPECT_TRUE(assetgen::parseImageManifest(text, "test.json").images.empty());
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_EQ(logs_[0].rfind("test.json: ", 0), 0u) << logs_[0];
    }
}

TEST_F(AssetsTest, SoundEntriesAreCheckedAndGetDistinctTones) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"path": "sound/x.mp3", "tone": "buzz"})", "unknown tone"},
        {R"({"path": "sound/x.mp3", "duration": -1})", "\"duration\""},
        {R"({"path": "sound/x.mp3", "freq": "high"})", "\"freq\""},
        {R"({"path": "sound/x.wav"})", "must end in .mp3"},
    };
    for (const auto& [entry, problem] : cases) {
        SCOPED_TRACE(entry);
        logs_.clear();
        // Here the bad entry comes first, and the good one has nothing but a path, so the other
        // fields must have defaults.
        const auto parsed = assetgen::parseSoundManifest(
            R"({"sounds": [)" + entry + R"(, {"path": "sound/ok.mp3"}]})", "sounds.json");
        EXPECT_EQ(parsed.badEntries, 1);
        ASSERT_EQ(parsed.sounds.size(), 1u);
        ASSERT_EQ(logs_.size(), 1u);
        // The search text stops at the dot so that it fits both the .mp3 rows and the .wav one.
        EXPECT_NE(logs_[0].find("sounds.json: entry 1 \"sound/x."), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find(problem), std::string::npos) << logs_[0];
    }

    // Forty beeps with derived pitches, and one chosen pitch they must all avoid.
    std::string list = R"({"path": "sound/chosen.mp3", "tone": "beep", "freq": 440})";
    for (int i = 0; i < 40; ++i) {
        list += R"(, {"path": "sound/s)" + std::to_string(i) + R"(.mp3", "tone": "beep"})";
    }
    const auto parsed = assetgen::parseSoundManifest(R"({"sounds": [)" + list + "]}", "s.json");
    ASSERT_EQ(parsed.sounds.size(), 41u);
    for (std::size_t i = 0; i < parsed.sounds.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            // All 820 pairs must differ by about 3 percent or more. Next to the chosen 440 that
            // rules out roughly 427 to 453.
            const double ratio = parsed.sounds[i].hertz / parsed.sounds[k].hertz;
            EXPECT_TRUE(ratio < 0.97 || ratio > 1.03)
                << parsed.sounds[i].path << " sounds like " << parsed.sounds[k].path;
        }
    }
    EXPECT_DOUBLE_EQ(parsed.sounds[0].hertz, 440);
}

// Each shape is drawn transparent outside, with a darker border inside its edge.
TEST_F(AssetsTest, ShapesHaveTheirOutlineAndTransparentOutside) {
    const assetgen::ImagePainter painter;
    struct Case {
        assetgen::Shape shape;
        // Only the plain rectangle reaches the corner pixel; the other three leave it transparent.
        bool cornerFilled;
    };
    for (const Case c :
         {Case{assetgen::Shape::Rect, true}, Case{assetgen::Shape::RoundRect, false},
          Case{assetgen::Shape::Ellipse, false}, Case{assetgen::Shape::Star, false}}) {
        SCOPED_TRACE(std::string(assetgen::shapeName(c.shape)));
        assetgen::ImageSpec entry{"t.png", 60, 40, c.shape, {200, 100, 50, 255}, true, ""};
        const assetgen::SurfacePtr surface = painter.paint(entry);
        ASSERT_NE(surface, nullptr);
        // Rows are found by pitch, which is in bytes and may exceed the width's share. The cast to
        // Uint32 requires four bytes per pixel, and SDL_GetRGBA sorts out the channel order. Ints
        // are returned so that a failure prints numbers and not characters.
        auto pixel = [&](int x, int y) {
            Uint8 r, g, b, a;
            const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
            SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], surface->format, &r, &g, &b, &a);
            return std::vector<int>{r, g, b, a};
        };
        EXPECT_EQ(pixel(0, 0)[3], c.cornerFilled ? 255 : 0);
        EXPECT_EQ(pixel(30, 22), (std::vector<int>{200, 100, 50, 255}));  // the fill
        // Down from the top centre (the star's point), the first opaque pixel is the border.
        int y = 0;
        while (y < 40 && pixel(30, y)[3] == 0)
            ++y;
        // The border has to appear above the fill pixel checked at row 22; the bound of 40 in the
        // loop keeps the scan inside the image.
        ASSERT_LT(y, 22);
        // The border is the fill at 60 percent: 200, 100, 50 become 120, 60, 30.
        EXPECT_EQ(pixel(30, y), (std::vector<int>{120, 60, 30, 255}));
    }
}

TEST_F(AssetsTest, GeneratorMakesTheGoodEntriesDespiteBadOnes) {
    const assetgen::GeneratorOptions options = manifests(
        R"({"images": [
            {"path": "common/ok.png", "size": [30, 20], "shape": "ellipse"},
            {"path": "common/broken.png", "shape": "ellipse"},
            {"path": "photo/flat.jpg", "size": [16, 12]}]})",
        R"({"sounds": [
            {"path": "sound/ok.mp3", "duration": 0.1},
            {"path": "sound/broken.mp3", "tone": "buzz"}]})");
    const assetgen::GeneratorReport report = assetgen::generateAssets(options);

    // Counted over both manifests, one each. A rejected entry is not a failed one, so failed stays
    // 0, yet ok() must be false even though the three good files were written.
    EXPECT_EQ(report.badEntries, 2);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.written, 3);
    EXPECT_FALSE(report.ok());
    // Images are reported before sounds, which fixes the order of the two lines.
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_NE(logs_[0].find("images.json: entry 2 \"common/broken.png\""), std::string::npos)
        << logs_[0];
    EXPECT_NE(logs_[1].find("sounds.json: entry 2 \"sound/broken.mp3\""), std::string::npos)
        << logs_[1];
    for (const char* name : {"common/ok.png", "photo/flat.jpg"}) {
        assetgen::SurfacePtr image(IMG_Load((options.outputDir / name).c_str()));
        ASSERT_NE(image, nullptr) << name << ": " << IMG_GetError();
    }
    EXPECT_TRUE(startsLikeMp3(readAll(options.outputDir / "sound/ok.mp3")));
    EXPECT_FALSE(fs::exists(options.outputDir / "common/broken.png"));
}

TEST_F(AssetsTest, GeneratorRemakesOnlyWhatIsOutOfDateAndClearsStaleFiles) {
    assetgen::GeneratorOptions options = manifests(
        R"({"images": [{"path": "common/a.png", "size": [8, 8]},
                       {"path": "common/b.png", "size": [8, 8]}]})",
        R"({"sounds": [{"path": "sound/c.mp3", "duration": 0.1}]})");
    ASSERT_EQ(assetgen::generateAssets(options).written, 3);
    const fs::path a = options.outputDir / "common/a.png";
    // Unchanged after the second run, this time shows that the file was left alone and not
    // rewritten with the same bytes.
    const fs::file_time_type madeAt = fs::last_write_time(a);

    const assetgen::GeneratorReport again = assetgen::generateAssets(options);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(again.upToDate, 3);
    EXPECT_EQ(fs::last_write_time(a), madeAt);

    // A missing output comes back; an edited manifest remakes its own files only.
    fs::remove(a);
    // Only the time stamp changes, not the text. A full hour ahead makes the manifest newer than
    // its output however coarse the file system's clock is.
    fs::last_write_time(options.soundManifest, madeAt + std::chrono::hours(1));
    const assetgen::GeneratorReport edited = assetgen::generateAssets(options);
    EXPECT_EQ(edited.written, 2);  // a.png and c.mp3
    EXPECT_EQ(edited.upToDate, 1);
    EXPECT_TRUE(fs::exists(a));

    // A file no manifest names any more goes, with its empty folder; so does a half-made file.
    std::ofstream(options.outputDir / "common/gone.png") << "x";
    fs::create_directories(options.outputDir / "old");
    std::ofstream(options.outputDir / "old/left.png.part") << "x";
    // The count covers files, gone.png and left.png.part; the emptied folder goes too but is not
    // counted.
    EXPECT_EQ(assetgen::generateAssets(options).removed, 2);
    EXPECT_FALSE(fs::exists(options.outputDir / "old"));
    EXPECT_TRUE(fs::exists(options.outputDir / "common/b.png"));
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// Only a folder the generator made is cleared: a wrong --out must not delete anyone's files.
TEST_F(AssetsTest, GeneratorNeverClearsAFolderItDidNotMake) {
    assetgen::GeneratorOptions options =
        manifests(R"({"images": [{"path": "a.png", "size": [4, 4]}]})", R"({"sounds": []})");
    // The folder exists before the first run and already holds a file, unlike in the test above,
    // where the generator created it and may clear it.
    fs::create_directories(options.outputDir);
    std::ofstream(options.outputDir / "precious.txt") << "keep";

    const assetgen::GeneratorReport report = assetgen::generateAssets(options);
    // Leaving the folder uncleared does not stop the writing: the new file still goes in beside
    // the old one.
    EXPECT_EQ(report.written, 1);
    EXPECT_EQ(report.removed, 0);
    EXPECT_EQ(readAll(options.outputDir / "precious.txt"), "keep");
}

}  // namespace
