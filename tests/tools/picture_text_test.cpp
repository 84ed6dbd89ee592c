// What a child sees: the demo's pictures, read by text recognition (tesseract-ocr), show no file
// name and size (the art-review tag) and no word of the placeholder art that pictograms stand
// for now. Digits and the game's name are fine. The pictures' folder comes from the environment
// (LUMO_DEMO_PICTURES, set by the ctest entry that runs after the demo).
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

// The picture enlarged three times: at their own size the tags' 7-point letters are below
// what the recogniser reads.
bool writeEnlarged(const fs::path& from, const fs::path& to) {
    assetgen::SurfacePtr picture(IMG_Load(from.c_str()));
    if (!picture) return false;
    assetgen::SurfacePtr rgba(SDL_ConvertSurfaceFormat(picture.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return false;
    assetgen::SurfacePtr large(
        SDL_CreateRGBSurfaceWithFormat(0, rgba->w * 3, rgba->h * 3, 32, SDL_PIXELFORMAT_RGBA32));
    if (!large) return false;
    SDL_SetSurfaceBlendMode(rgba.get(), SDL_BLENDMODE_NONE);
    if (SDL_BlitScaled(rgba.get(), nullptr, large.get(), nullptr) != 0) return false;
    return IMG_SavePNG(large.get(), to.c_str()) == 0;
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
    const fs::path enlarged =
        fs::temp_directory_path() / ("lumo-ocr-" + std::to_string(getpid()) + ".png");
    for (const fs::path& picture : pictures) {
        SCOPED_TRACE(picture.filename().string());
        ASSERT_TRUE(writeEnlarged(picture, enlarged)) << IMG_GetError();
        const std::string text = recognise(enlarged);
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, kForbidden))
            << "reads \"" << found.str() << "\" in: " << text;
    }
    std::error_code ec;
    fs::remove(enlarged, ec);
    IMG_Quit();
}

}  // namespace
