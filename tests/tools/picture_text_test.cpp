// What a child sees: the demo's pictures, read by text recognition (tesseract-ocr), show no file
// name and size (the art-review tag) and no word of the placeholder art that pictograms stand
// for now. Digits and the game's name are fine. The pictures' folder comes from the environment
// (LUMO_DEMO_PICTURES, set by the ctest entry that runs after the demo).
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tools/asset_gen/ImagePainter.h"

namespace fs = std::filesystem;

namespace {

// A file tag as text recognition reads it ("zhuozi 1000x230", "80x1 10"), or a file name's
// underscore between letters; and the placeholder art's words.
const std::regex kForbidden(
    R"([0-9]{2,4} ?[xX] ?[0-9]{1,4}|[a-z]+_[a-z]+|new trophy|play and win|\bscore\b|\bcoins\b|game ?over|\bpaused?\b|\bcards\b)",
    std::regex::icase);

// The picture enlarged three times, as an uncompressed RGB bitmap (quick to write and to read):
// at their own size the tags' 7-point letters are below what the recogniser reads.
bool writeEnlarged(const fs::path& from, const fs::path& to) {
    assetgen::SurfacePtr picture(IMG_Load(from.c_str()));
    if (!picture) return false;
    assetgen::SurfacePtr rgb(SDL_ConvertSurfaceFormat(picture.get(), SDL_PIXELFORMAT_RGB24, 0));
    if (!rgb) return false;
    assetgen::SurfacePtr large(
        SDL_CreateRGBSurfaceWithFormat(0, rgb->w * 3, rgb->h * 3, 24, SDL_PIXELFORMAT_RGB24));
    if (!large) return false;
    if (SDL_BlitScaled(rgb.get(), nullptr, large.get(), nullptr) != 0) return false;
    return SDL_SaveBMP(large.get(), to.c_str()) == 0;
}

std::string recognise(const fs::path& picture) {
    // Sparse text: labels lie scattered over a picture, not in the lines of a page.
    const std::string command =
        "OMP_THREAD_LIMIT=1 tesseract '" + picture.string() + "' stdout --psm 11 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, n);
        }
        pclose(pipe);
    }
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

TEST(DemoPictures, ShowNoFileTagAndNoPlaceholderWord) {
    const char* dir = std::getenv("LUMO_DEMO_PICTURES");
    if (!dir) GTEST_SKIP() << "LUMO_DEMO_PICTURES is not set: run through ctest after the demo";
    ASSERT_EQ(std::system("tesseract --version >/dev/null 2>&1"), 0)
        << "tesseract is not installed (scripts/install-deps.sh)";
    IMG_Init(IMG_INIT_PNG);
    std::vector<fs::path> pictures;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const fs::path& path = entry.path();
        // The contact sheet labels each picture with its file name, for the people looking.
        if (path.extension() == ".png" && path.filename() != "contact-sheet.png")
            pictures.push_back(path);
    }
    ASSERT_FALSE(pictures.empty()) << "no pictures in " << dir;
    // Four pictures at a time, each enlarged into a folder of its own and read.
    std::string pattern = (fs::temp_directory_path() / "lumo-ocr-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    std::vector<std::string> texts(pictures.size());
    std::vector<char> enlarged(pictures.size(), 0);
    std::atomic<std::size_t> next{0};
    auto read = [&] {
        for (std::size_t i = next++; i < pictures.size(); i = next++) {
            const fs::path large = scratch / (pictures[i].stem().string() + ".bmp");
            enlarged[i] = writeEnlarged(pictures[i], large);
            if (enlarged[i]) texts[i] = recognise(large);
            std::error_code ec;
            fs::remove(large, ec);
        }
    };
    // SDL's own threads: SDL keeps per-thread state (its error text) that it frees only for them.
    std::vector<SDL_Thread*> readers;
    for (int t = 0; t < 4; ++t) {
        readers.push_back(SDL_CreateThread(
            [](void* job) {
                (*static_cast<decltype(read)*>(job))();
                return 0;
            },
            "ocr", &read));
    }
    for (SDL_Thread* reader : readers) {
        if (reader) SDL_WaitThread(reader, nullptr);
    }
    read();  // whatever no thread could take
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].filename().string());
        EXPECT_TRUE(enlarged[i]) << "cannot be read or enlarged";
        std::smatch found;
        EXPECT_FALSE(std::regex_search(texts[i], found, kForbidden))
            << "reads \"" << found.str() << "\" in: " << texts[i];
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    IMG_Quit();
}

}  // namespace
