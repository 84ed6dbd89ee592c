/*
 * Lays a list of pictures out as one PNG, four to a row, each with its file name beneath. The
 * pictures are decoded first, because the cell height comes from the tallest thumbnail, and then
 * painted into a single RGBA buffer. A picture that cannot be read still gets its cell, filled
 * with a marker colour, so the result reports only whether the sheet itself was saved.
 */
#include "host/runner/ContactSheet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/render/Texture.h"
#include "engine/widgets/Label.h"

namespace eng::host {
namespace {

constexpr int kColumns = 4;
constexpr int kThumbWidth = 256;
constexpr int kLabelHeight = 24;
constexpr int kGap = 8;

struct Canvas {
    int width, height;
    // Four bytes a pixel, rows from the top without padding. The drawing methods write only the
    // three colour bytes, so alpha keeps the 255 the buffer is first filled with.
    std::vector<uint8_t> rgba;

    // Clips to the canvas on all four sides, unlike scaled(), whose caller must keep the target
    // inside.
    void fill(int x, int y, int w, int h, const uint8_t colour[3]) {
        for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
            for (int col = std::max(0, x); col < std::min(width, x + w); ++col)
                std::copy(colour, colour + 3, &rgba[(std::size_t(row) * width + col) * 4]);
    }
    // `t` scaled to `w` x `h` at (x, y): each target pixel the average of the texels it covers.
    void scaled(const Texture& t, int x, int y, int w, int h) {
        const std::vector<uint8_t>& src = t.getPixels();
        int tw = t.getWidth(), th = t.getHeight();
        for (int row = 0; row < h; ++row) {
            // The range holds at least one texel, so n is never 0 even when enlarging. Across, a
            // 1024 wide picture at 256 gives column 5 texels 20 to 23; a 128 wide one gives it
            // texel 2 alone.
            int y0 = row * th / h, y1 = std::max(y0 + 1, (row + 1) * th / h);
            for (int col = 0; col < w; ++col) {
                int x0 = col * tw / w, x1 = std::max(x0 + 1, (col + 1) * tw / w);
                unsigned sum[3] = {0, 0, 0}, n = 0;
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx, ++n)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += src[(std::size_t(sy) * tw + sx) * 4 + c];
                uint8_t* d = &rgba[(std::size_t(y + row) * width + x + col) * 4];
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t(sum[c] / n);
            }
        }
    }
    // White glyphs over transparency, blended in `colour`, left-aligned at (x, y).
    void text(const Texture& glyphs, int x, int y, int maxWidth, const uint8_t colour[3]) {
        const std::vector<uint8_t>& src = glyphs.getPixels();
        // Long names are cut at maxWidth, and rows below the canvas are dropped.
        int w = std::min(glyphs.getWidth(), maxWidth), h = glyphs.getHeight();
        for (int row = 0; row < h && y + row < height; ++row)
            for (int col = 0; col < w; ++col) {
                unsigned a = src[(std::size_t(row) * glyphs.getWidth() + col) * 4 + 3];
                uint8_t* d = &rgba[(std::size_t(y + row) * width + x + col) * 4];
                // Alpha 128 of ink 235 over 32 gives (235 * 128 + 32 * 127) / 255 = 133.
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t((colour[c] * a + d[c] * (255 - a)) / 255);
            }
    }
};

// Returns null after logging when the bytes do not decode; a file that cannot be opened arrives
// here as an empty string.
RefPtr<Texture> readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    RefPtr<Texture> t(Texture::createFromEncoded(bytes, &error));
    if (!t)
        logf("%s: cannot read the picture for the contact sheet (%s)", path.c_str(),
             error.empty() ? "missing" : error.c_str());
    return t;
}

}  // namespace

bool writeContactSheet(const std::vector<std::string>& pictures, const std::string& out,
                       std::string* error) {
    if (pictures.empty()) {
        // Logged only: error is left as it was.
        logf("%s: no screenshots taken yet; no contact sheet", out.c_str());
        return false;
    }
    std::vector<RefPtr<Texture>> shots;
    int thumbHeight = 0;
    for (const std::string& path : pictures) {
        shots.push_back(readPicture(path));
        if (const Texture* t = shots.back().get())
            thumbHeight = std::max(thumbHeight, t->getHeight() * kThumbWidth / t->getWidth());
    }
    // Reached when no picture gave a height, as when none could be read: 170 rows.
    if (thumbHeight == 0) thumbHeight = kThumbWidth * 2 / 3;
    const int cellW = kThumbWidth + kGap, cellH = thumbHeight + kLabelHeight + kGap;
    // Rounds up: 5 pictures make 2 rows. Fewer than four pictures narrow the sheet instead of
    // leaving empty columns.
    const int rows = int((pictures.size() + kColumns - 1) / kColumns);
    const int columns = std::min<int>(kColumns, int(pictures.size()));
    Canvas sheet{columns * cellW + kGap, rows * cellH + kGap, {}};
    sheet.rgba.assign(std::size_t(sheet.width) * std::size_t(sheet.height) * 4, 255);
    const uint8_t background[3] = {32, 32, 40}, ink[3] = {235, 235, 235}, broken[3] = {255, 0, 255};
    sheet.fill(0, 0, sheet.width, sheet.height, background);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // With thumbnails 170 high, picture 5 goes to column 1, row 1: x = 8 + 264 = 272, y = 8 +
        // 202 = 210.
        int x = kGap + int(i % kColumns) * cellW, y = kGap + int(i / kColumns) * cellH;
        if (const Texture* t = shots[i].get()) {
            int h = std::min(thumbHeight, t->getHeight() * kThumbWidth / t->getWidth());
            // A very wide picture, such as 1000 x 3, scales to height 0 and is drawn one row high.
            sheet.scaled(*t, x, y, kThumbWidth, std::max(1, h));
        } else {
            sheet.fill(x, y, kThumbWidth, thumbHeight, broken);
        }
        std::string name = std::filesystem::path(pictures[i]).filename().string();
        RefPtr<Label> label(Label::create(name, "", 15));
        if (const Texture* glyphs = label->getTexture())
            sheet.text(*glyphs, x, y + thumbHeight + 3, kThumbWidth, ink);
    }
    // The pixels are given away here, so nothing may be drawn on the sheet afterwards.
    RefPtr<Texture> result(
        Texture::createWithPixels(sheet.width, sheet.height, std::move(sheet.rgba)));
    return result->saveToPng(out, error);
}

}  // namespace eng::host
