/*
 * Writes flat-coloured PNGs to a temporary folder, has writeContactSheet join them, then decodes
 * the sheet and checks its size and single pixels. One listed picture is never written, so the run
 * also covers the log line and the magenta cell for a missing input. Flat colours let one pixel at
 * a cell's centre stand for the whole thumbnail.
 */
#include "host/runner/ContactSheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/base/Log.h"
#include "engine/render/Texture.h"
#include "tests/host/host_fixture.h"

namespace eng::host::test {
namespace {

namespace fs = std::filesystem;

class ContactSheetTest : public HostTest {};

RefPtr<Texture> readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return RefPtr<Texture>(Texture::createFromEncoded(bytes));
}

// Rows are packed with four bytes a pixel, so the result points at the red byte, with green and
// blue after it. It points into the texture's own memory and x and y are not range-checked.
const uint8_t* at(const Texture& t, int x, int y) {
    return &t.getPixels()[(std::size_t(y) * std::size_t(t.getWidth()) + std::size_t(x)) * 4];
}

TEST_F(ContactSheetTest, PicturesInALabelledGridAndAMissingOneMarked) {
    fs::path dir = fs::temp_directory_path() / "lumo_contact_sheet_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Five pictures make two rows of four: red, green, a missing one, blue, white.
    const uint8_t colours[5][3] = {
        {200, 0, 0}, {0, 200, 0}, {0, 0, 0}, {0, 0, 200}, {250, 250, 250}};
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back((dir / ("shot" + std::to_string(i) + ".png")).string());
        // The path is already in the list, so the sheet is asked for a picture that has no file.
        if (i == 2) continue;
        std::vector<uint8_t> rgba;
        for (int p = 0; p < 512 * 340; ++p)
            rgba.insert(rgba.end(), {colours[i][0], colours[i][1], colours[i][2], 255});
        RefPtr<Texture> t(Texture::createWithPixels(512, 340, std::move(rgba)));
        ASSERT_TRUE(t->saveToPng(paths.back()));
    }
    std::vector<std::string> lines;
    setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    std::string out = (dir / "sheet.png").string();
    // The sink holds a reference to the local lines, so a failure here must not return before the
    // sink is reset below.
    EXPECT_TRUE(writeContactSheet(paths, out));
    setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("shot2.png"), std::string::npos) << lines[0];

    RefPtr<Texture> sheet = readPng(out);
    ASSERT_TRUE(sheet);
    // Cells of 256 x 170 thumbnails under 24 pixels of label, 8 apart.
    EXPECT_EQ(sheet->getWidth(), 4 * (256 + 8) + 8);
    EXPECT_EQ(sheet->getHeight(), 2 * (170 + 24 + 8) + 8);
    auto centre = [&](int cell) {
        // Cell 4 is column 0 of row 1, so its centre is (136, 295).
        return at(*sheet, 8 + (cell % 4) * 264 + 128, 8 + (cell / 4) * 202 + 85);
    };
    EXPECT_EQ(centre(0)[0], 200);
    EXPECT_EQ(centre(1)[1], 200);
    EXPECT_EQ(centre(2)[0], 255);  // magenta: the missing picture
    EXPECT_EQ(centre(2)[2], 255);
    EXPECT_EQ(centre(3)[2], 200);
    EXPECT_EQ(centre(4)[0], 250);
    // The label under the first picture has light glyphs on the dark ground.
    int light = 0;
    for (int x = 8; x < 8 + 256; ++x)
        for (int y = 8 + 170; y < 8 + 170 + 24; ++y)
            light += at(*sheet, x, y)[0] > 150;
    EXPECT_GT(light, 20);

    EXPECT_FALSE(writeContactSheet({}, out)) << "nothing to show";
}

}  // namespace
}  // namespace eng::host::test
