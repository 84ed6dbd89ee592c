// Game files read from a zip archive, as an APK holds its assets: lookups, every kind of loader
// (images, layouts, fonts, sounds) and the damaged archives a player may hand over.
#include <SDL.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "engine/audio/SdlMixerAudio.h"
#include "engine/io/ZipSource.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "layout_fixture.h"

namespace eng::test {
namespace {

using Entries = std::map<std::string, std::string>;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ArchiveTest : public LayoutTest {
protected:
    // Writes `entries` (name to bytes, stored uncompressed so that a test can damage them) as a
    // zip archive under the temporary folder; returns its path.
    std::string zipOf(const std::string& file, const Entries& entries) {
        const std::string path = (dir_ / file).string();
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr) << error;
        for (const auto& [name, bytes] : entries) {
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
            EXPECT_GE(index, 0) << name;
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }

    // Makes the archive at `path` hold the game's files; fails the test when it does not open.
    void use(const std::string& path) {
        std::string why;
        std::shared_ptr<FileSource> source = ZipSource::openArchive(path, &why);
        ASSERT_NE(source, nullptr) << why;
        FileUtils::getInstance().setSource(std::move(source));
    }

    static FileUtils& files() { return FileUtils::getInstance(); }
};

TEST_F(ArchiveTest, RelativeNamesAreFoundInTheArchiveAloneAbsoluteOnesOnDisk) {
    put("a.txt", "disk");                   // in the root on disk: shadowed by the archive's
    put("fallback/only-on-disk.txt", "f");  // a placeholder folder: not used with an archive
    const std::string absolute = put("outside.txt", "absolute");
    use(zipOf("game.zip", {{"a.txt", "zip"}, {"common/b.txt", "in common"}, {"b.txt", "top"}}));
    files().addFallbackRoot((dir_ / "fallback").string());
    files().addSearchPath("common");

    EXPECT_EQ(files().readFile("a.txt"), "zip");
    EXPECT_EQ(files().readFile("b.txt"), "top");  // the top first, as the root on disk
    EXPECT_EQ(files().readFile("common/b.txt"), "in common");
    EXPECT_EQ(files().readFile(absolute), "absolute");
    EXPECT_FALSE(files().isFileExist("only-on-disk.txt"));
    EXPECT_FALSE(files().isFileExist("common"));  // folders are no files

    files().setSource(nullptr);
    EXPECT_EQ(files().readFile("a.txt"), "disk");
    EXPECT_EQ(files().readFile("only-on-disk.txt"), "f");
}

// A missing entry and one whose bytes were damaged after packing (its CRC no longer holds, so
// the read fails at its end): one line naming the file, the image's placeholder, the game goes
// on. A caller that asks for the reason gets it without a line.
TEST_F(ArchiveTest, MissingOrDamagedEntriesGiveOneLineNamingTheFileAndThePlaceholder) {
    const std::string good = "a picture that is not damaged";
    const std::string damaged = "the bytes of a picture that get damaged";
    const std::string path = zipOf("game.zip", {{"good.png", good}, {"bad.png", damaged}});
    std::string bytes = fileBytes(path);
    const size_t at = bytes.find(damaged);
    ASSERT_NE(at, std::string::npos);
    bytes[at + damaged.size() / 2] ^= 0x20;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    use(path);

    EXPECT_EQ(files().readFile("good.png"), good);
    for (const char* name : {"absent.png", "bad.png"}) {
        SCOPED_TRACE(name);
        logs_.clear();
        forgetRepeatedLogs();
        EXPECT_EQ(files().readFile(name), std::nullopt);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find(name), std::string::npos) << logs_[0];

        logs_.clear();
        std::string why;
        EXPECT_EQ(files().openFile(name, &why), nullptr);
        EXPECT_TRUE(logs_.empty());
        EXPECT_NE(why.find(name), std::string::npos) << why;

        logs_.clear();
        forgetRepeatedLogs();
        Texture* texture = TextureCache::getInstance().addImage(name);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->isPlaceholder());
        EXPECT_EQ(logs_.size(), 1u);
    }
}

// A truncated archive loses the directory at its end: it does not open, and says why.
TEST_F(ArchiveTest, TruncatedOrForeignArchivesDoNotOpenAndSayWhy) {
    const std::string whole = fileBytes(zipOf("whole.zip", {{"a.txt", std::string(4000, 'a')}}));
    const std::map<std::string, std::string> cases = {
        {"truncated.zip", whole.substr(0, whole.size() / 2)},
        {"empty.zip", ""},
        {"text.zip", "not an archive at all"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = put(name, bytes);
        std::string why;
        EXPECT_EQ(ZipSource::openArchive(path, &why), nullptr);
        EXPECT_FALSE(why.empty());
    }
    std::string why;
    EXPECT_EQ(ZipSource::openArchive((dir_ / "absent.zip").string(), &why), nullptr);
    EXPECT_FALSE(why.empty());
}

// Layouts and their images come from the archive; a layout read from one archive is not taken
// for the same-sized layout at the same place of the next.
TEST_F(ArchiveTest, LayoutsAndTheirImagesLoadFromTheArchive) {
    putImage("pic.png");
    const std::string png = fileBytes((dir_ / "pic.png").string());
    auto layout = [](const char* name) {
        return std::string(R"({"designSize":[10,10],"nodes":[{"type":"sprite","name":")") + name +
               R"(","image":"pic.png"}]})";
    };
    use(zipOf("one.zip", {{"t.layout.json", layout("one")}, {"pic.png", png}}));
    std::filesystem::remove(dir_ / "pic.png");

    RefPtr<Node> first(LayoutReader::load("t.csb"));
    ASSERT_NE(first->getChildByName("one"), nullptr);
    auto* sprite = dynamic_cast<Sprite*>(first->getChildByName("one"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->getTexture()->isPlaceholder());

    use(zipOf("two.zip", {{"t.layout.json", layout("two")}, {"pic.png", png}}));
    RefPtr<Node> second(LayoutReader::load("t.csb"));
    EXPECT_NE(second->getChildByName("two"), nullptr);
    EXPECT_TRUE(logs_.empty()) << logs_[0];
}

TEST_F(ArchiveTest, FontsAndSoundsPlayFromTheArchive) {
    // 0.1 s of silence as an 8-bit mono WAV, for both an effect and the music.
    std::string wav = "RIFF____WAVEfmt ";
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&wav](uint16_t v) {
        wav += static_cast<char>(v & 0xff);
        wav += static_cast<char>(v >> 8);
    };
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    wav += "data";
    u32(800);
    wav += std::string(800, '\x80');
    for (int i = 0; i < 4; ++i)
        wav[4 + i] = static_cast<char>(((wav.size() - 8) >> (8 * i)) & 0xff);

    use(zipOf("game.zip",
              {{"fonts/label.ttf", fileBytes(Label::kFallbackFont)}, {"sound/beep.wav", wav}}));
    files().addSearchPath("sound");
    RefPtr<Label> label(Label::create("Lumo", "fonts/label.ttf", 20));
    EXPECT_NE(label->getTexture(), nullptr);
    EXPECT_TRUE(logs_.empty()) << logs_[0];  // a font not found would fall back with a line

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        std::unique_ptr<AudioEngine> audio = SdlMixerAudio::create();
        ASSERT_NE(audio, nullptr);
        EXPECT_NE(audio->playEffect("beep.wav"), 0);
        audio->playMusic("sound/beep.wav", true);
        EXPECT_TRUE(audio->isMusicPlaying());
    }
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_TRUE(logs_.empty()) << logs_[0];
}

}  // namespace
}  // namespace eng::test
