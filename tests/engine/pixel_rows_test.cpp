// The software frame's row kernels: every pixel of rows long and short (so that both the
// several-at-once body and the one-at-a-time tail are used), forwards and mirrored, against the
// formulas SDL's own blitters apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "engine/render/software/PixelRows.h"

namespace eng::test {
namespace {

// Copying the bytes follows memory order, so r is the first byte of the word. On a little-endian
// machine 0x80FF4020 gives r 0x20, g 0x40, b 0xFF and a 0x80. memcpy also avoids reading the word
// through a pointer of another type.
Color4B colorOf(uint32_t w) {
    uint8_t c[4];
    std::memcpy(c, &w, 4);
    return {c[0], c[1], c[2], c[3]};
}

// The inverse of colorOf. It needs Color4B to be exactly four bytes in the order r, g, b, a.
uint32_t wordOf(Color4B c) {
    uint32_t w;
    std::memcpy(&w, &c, 4);
    return w;
}

// Pixels with the alphas that take the special paths (0 and 255) and every kind in between.
std::vector<uint32_t> somePixels(int count, uint32_t seed) {
    // A fixed seed gives the same pixels in every run, so a failing index can be looked at again.
    std::mt19937 random(seed);
    std::vector<uint32_t> out(static_cast<std::size_t>(count));
    const uint8_t alphas[] = {0, 255, 1, 128, 254, 77};
    for (int i = 0; i < count; ++i) {
        // Values inside braces are evaluated from left to right, so the order of the random()
        // calls is fixed. As function arguments their order would be open and the pixels could
        // differ between compilers.
        Color4B c{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                  static_cast<uint8_t>(random()), alphas[random() % 6]};
        out[static_cast<std::size_t>(i)] = wordOf(c);
    }
    return out;
}

TEST(PixelRows, BlendRowGivesSdlsBlendForwardsAndMirrored) {
    // The lengths lie below, at and just past multiples of four, so the grouped part of a kernel
    // and its remainder each get work, alone and together.
    for (int count : {1, 3, 4, 5, 8, 13, 64}) {
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (mirrored ? " mirrored" : ""));
            // The second half is then overwritten in groups of four. With 64 pixels, 32 to 35
            // become clear and 36 to 39 opaque, and so on; the first half keeps its mixed alphas.
            std::vector<uint32_t> src = somePixels(count, 1u + count);
            // Runs of wholly clear and wholly opaque pixels, as sprites have, past the middle.
            for (int i = count / 2; i < count; ++i)
                src[i] = (src[i] & 0xffffff) | ((i / 4) % 2 ? 0xff000000u : 0);
            std::vector<uint32_t> dst = somePixels(count, 100u + count);
            // The kernel writes over dst, so the expected values need a copy of what was there
            // before.
            const std::vector<uint32_t> before = dst;
            // For a mirrored row the caller passes the last source pixel and the kernel walks
            // backwards, so dst[i] comes from src[count - 1 - i]. Passing the start instead would
            // read in front of the row.
            pixels::blendRow(dst.data(), mirrored ? &src[count - 1] : src.data(), count, mirrored);
            for (int i = 0; i < count; ++i) {
                const Color4B s = colorOf(src[mirrored ? count - 1 - i : i]);
                const Color4B d = colorOf(before[i]), got = colorOf(dst[i]);
                // Clear and opaque pixels must be exact to the whole word. The formula below would
                // miss this: with s 255, d 0 and alpha 255 it gives 255 * 255 >> 8 = 254, not 255.
                if (s.a == 255 || s.a == 0) {
                    EXPECT_EQ(dst[i], s.a ? src[mirrored ? count - 1 - i : i] : before[i]) << i;
                    continue;
                }
                const uint8_t sc[3] = {s.r, s.g, s.b}, dc[3] = {d.r, d.g, d.b},
                              gc[3] = {got.r, got.g, got.b};
                for (int k = 0; k < 3; ++k) {
                    // d + ((s - d) * a >> 8), rounding down; SDL's two-channels-in-a-word form
                    // can be one lower in blue.
                    const int want = dc[k] + ((sc[k] - dc[k]) * s.a >> 8);
                    EXPECT_LE(std::abs(gc[k] - want), 1) << i << " channel " << k;
                }
                // Alpha has no tolerance. An opaque target under alpha 128 ends at 128 + (255 *
                // 127 >> 8) = 254, so the rounding takes one off even there.
                EXPECT_EQ(got.a, s.a + (d.a * (255 - s.a) >> 8)) << i;
            }
        }
    }
}

// The source is scaled by its own alpha and added, and the target's alpha stays as it was. No
// channel may wrap past 255.
TEST(PixelRows, AddRowGivesSdlsAdditiveBlend) {
    for (int count : {1, 4, 6, 17}) {
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (mirrored ? " mirrored" : ""));
            const std::vector<uint32_t> src = somePixels(count, 11u + count);
            std::vector<uint32_t> dst = somePixels(count, 50u + count);
            const std::vector<uint32_t> before = dst;
            pixels::addRow(dst.data(), mirrored ? &src[count - 1] : src.data(), count, mirrored);
            for (int i = 0; i < count; ++i) {
                const Color4B s = colorOf(src[mirrored ? count - 1 - i : i]);
                const Color4B d = colorOf(before[i]), got = colorOf(dst[i]);
                // With a source of 200 at alpha 128 the part added is 25600 / 255 = 100, rounded
                // down. On a target of 180 the sum of 280 is held at 255.
                auto sum = [&s](int dc, int sc) { return std::min(255, dc + sc * s.a / 255); };
                EXPECT_EQ(got.r, sum(d.r, s.r)) << i;
                EXPECT_EQ(got.g, sum(d.g, s.g)) << i;
                EXPECT_EQ(got.b, sum(d.b, s.b)) << i;
                EXPECT_EQ(got.a, d.a) << i;
            }
        }
    }
}

// The three colours have alphas near both ends and in between, but not 0 or 255, so both the old
// pixel and the fill colour have a share in the result.
TEST(PixelRows, FillRowGivesSdlsBlendedFill) {
    for (Color4B color :
         {Color4B{0, 0, 0, 153}, Color4B{255, 200, 10, 1}, Color4B{9, 99, 250, 254}}) {
        for (int count : {1, 4, 7, 33}) {
            SCOPED_TRACE(testing::Message() << count << " alpha " << int(color.a));
            std::vector<uint32_t> dst = somePixels(count, 7u + count);
            const std::vector<uint32_t> before = dst;
            pixels::fillRow(dst.data(), count, color);
            // Each share is divided and rounded down by itself. For a fill of 9 at alpha 254 over
            // a 9, the shares are 9 / 255 = 0 and 2286 / 255 = 8, so the result is 8, although
            // both colours were 9.
            const unsigned rest = 255u - color.a;
            for (int i = 0; i < count; ++i) {
                const Color4B d = colorOf(before[i]), got = colorOf(dst[i]);
                EXPECT_EQ(got.r, rest * d.r / 255 + color.r * color.a / 255) << i;
                EXPECT_EQ(got.g, rest * d.g / 255 + color.g * color.a / 255) << i;
                EXPECT_EQ(got.b, rest * d.b / 255 + color.b * color.a / 255) << i;
                // The fill's alpha is added whole, not multiplied by itself, so an opaque target
                // stays at 255: with alpha 153 it is 102 + 153.
                EXPECT_EQ(got.a, rest * d.a / 255 + color.a) << i;
            }
        }
    }
}

TEST(PixelRows, TintRowScalesEachChannelRounded) {
    for (Color4B tint :
         {Color4B{255, 255, 255, 128}, Color4B{255, 128, 0, 200}, Color4B{1, 2, 254, 0}}) {
        for (int count : {1, 4, 11}) {
            SCOPED_TRACE(testing::Message() << count);
            std::vector<uint32_t> px = somePixels(count, 21u + count);
            const std::vector<uint32_t> before = px;
            pixels::tintRow(px.data(), count, tint);
            for (int i = 0; i < count; ++i) {
                const Color4B c = colorOf(before[i]), got = colorOf(px[i]);
                // Adding 127 before the division rounds to the nearest value: 3 tinted by 128 is
                // 511 / 255 = 2, where plain division would give 1. A tint of 255 leaves the
                // channel as it is and a tint of 0 clears it.
                EXPECT_EQ(got.r, (c.r * tint.r + 127) / 255) << i;
                EXPECT_EQ(got.g, (c.g * tint.g + 127) / 255) << i;
                EXPECT_EQ(got.b, (c.b * tint.b + 127) / 255) << i;
                EXPECT_EQ(got.a, (c.a * tint.a + 127) / 255) << i;
            }
        }
    }
}

TEST(PixelRows, CopyAndSetRows) {
    const std::vector<uint32_t> src = somePixels(9, 3);
    std::vector<uint32_t> dst(9);
    // Nine pixels are two groups of four and one more, so a mirrored copy has to get both the
    // order inside a group and the last single pixel right.
    pixels::copyRow(dst.data(), &src[8], 9, true);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dst[i], src[8 - i]);
    pixels::copyRow(dst.data(), src.data(), 9, false);
    EXPECT_EQ(dst, src);
    pixels::setRow(dst.data(), 5, {1, 2, 3, 4});
    EXPECT_EQ(colorOf(dst[4]), (Color4B{1, 2, 3, 4}));
    // setRow was asked for five pixels, so the sixth must still hold the copied value; a kernel
    // that rounds up to a full group would fail here.
    EXPECT_EQ(dst[5], src[5]);
}

// Each channel: the two texels of a row mixed by wx, then the rows by wy, each rounded down.
TEST(PixelRows, FilterTexelsMixesRowsThenColumns) {
    // A plain version that works byte by byte, so it does not depend on which byte is which
    // channel. The weights run from 0 to 255 out of 256: going from 0 to 255 with weight 255 gives
    // 255 * 255 >> 8 = 254, so the far texel is never reached completely.
    auto reference = [](uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t wx,
                        uint32_t wy) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            auto ch = [shift](uint32_t p) { return (p >> shift) & 255; };
            const uint32_t top = (ch(tl) * (256 - wx) + ch(tr) * wx) >> 8;
            const uint32_t bottom = (ch(bl) * (256 - wx) + ch(br) * wx) >> 8;
            out |= ((top * (256 - wy) + bottom * wy) >> 8) << shift;
        }
        return out;
    };
    // A small generator with a fixed start, whose 32-bit product simply wraps. The weights are
    // taken from its top byte, since the low bits of such a generator repeat after a few steps.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 2000; ++i) {
        const uint32_t tl = next(), tr = next(), bl = next(), br = next();
        // The first four rounds use the corners of the weight range: (0, 0), (255, 0), (0, 255)
        // and (255, 255). After that both weights are random bytes.
        const uint32_t wx = i < 4 ? (i % 2) * 255 : next() >> 24,
                       wy = i < 4 ? (i / 2) * 255 : next() >> 24;
        ASSERT_EQ(pixels::filterTexels(tl, tr, bl, br, wx, wy), reference(tl, tr, bl, br, wx, wy))
            << "case " << i;
        const uint32_t top[2] = {tl, tr}, bottom[2] = {bl, br};
        ASSERT_EQ(pixels::filterTexelPairs(top, bottom, wx, wy), reference(tl, tr, bl, br, wx, wy))
            << "case " << i << ", side by side";
    }
    // For four equal channels c the two weights add up to 256, so each step gives 256 * c >> 8 = c
    // and nothing is lost to rounding.
    EXPECT_EQ(pixels::filterTexels(0x80FF4020u, 0x80FF4020u, 0x80FF4020u, 0x80FF4020u, 77, 200),
              0x80FF4020u)
        << "four alike texels give that texel";
    // With both weights 0 only the top left texel counts; the white one beside it must leave no
    // trace.
    EXPECT_EQ(pixels::filterTexels(0x11223344u, 0xFFFFFFFFu, 0, 0, 0, 0), 0x11223344u);
}

// What is drawn: four clear texels give nothing, whatever their colour; four alike give that
// texel; anything else is the filter.
TEST(PixelRows, FilterTexelPairsToDrawSkipsClearAndAlikeTexels) {
    // These texels have alpha 0 but various colours. The plain filter would mix those colours into
    // a word that is not 0, while the drawing form has to give exactly 0.
    const uint32_t clearTop[2] = {0x00FF8040u, 0x00123456u}, clearBottom[2] = {0, 0x00FFFFFFu};
    EXPECT_EQ(pixels::filterTexelPairsToDraw(clearTop, clearBottom, 100, 200), 0u);
    const uint32_t alike[2] = {0x80FF4020u, 0x80FF4020u};
    EXPECT_EQ(pixels::filterTexelPairsToDraw(alike, alike, 77, 200), 0x80FF4020u);
    // The first three cases come just short of a shortcut: one texel with alpha 1 among clear
    // ones, one opaque texel in the last place, and four that differ by 1 in the last. A test for
    // clear or alike texels that skips one of them would fail here.
    const uint32_t cases[][4] = {{0x01000000u, 0, 0, 0},
                                 {0x00FF8040u, 0x00FF8040u, 0x00FF8040u, 0xFFFF8040u},
                                 {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102031u},
                                 {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u}};
    for (const auto& c : cases) {
        const uint32_t top[2] = {c[0], c[1]}, bottom[2] = {c[2], c[3]};
        EXPECT_EQ(pixels::filterTexelPairsToDraw(top, bottom, 90, 170),
                  pixels::filterTexelPairs(top, bottom, 90, 170))
            << std::hex << c[0] << " " << c[3];
    }
}

#if defined(__SSE2__)
// Texel rows three wide: a pixel reads [x, x + 1] of row y and of the row below; clear, alike
// (the two white rows) and mixed texels, each pixel with its own weights.
const uint32_t kFilterTexels[][3] = {
    {0x00FF8040u, 0x00123456u, 0x80FF4020u}, {0x00000000u, 0x00FFFFFFu, 0x80FF4020u},
    {0x11223344u, 0x55667788u, 0xFF102030u}, {0x99AABBCCu, 0xDDEEFF00u, 0x01000000u},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
// x may be 0 or 1 and y 0 to 4, because a pixel also reads the texel to its right and the row
// below in a table of six rows of three.
const struct FilterPixel {
    int x, y;
    uint32_t wx, wy;
} kFilterPixels[] = {{0, 0, 100, 200}, {1, 0, 0, 255}, {0, 2, 90, 170},
                     {1, 2, 255, 1},   {1, 1, 3, 128}, {1, 4, 0, 0}};

const uint32_t* filterTexel(const FilterPixel& p) {
    // The rows lie one after another without a gap, so three words past the returned pointer is
    // the same column one row down. The tests below pass this 3 as the row length.
    return &kFilterTexels[p.y][p.x];
}

// Two pixels at once give each what the one-pixel filter gives, each case in either place.
TEST(PixelRows, FilterTwoToDrawMatchesOnePixel) {
    for (const FilterPixel& a : kFilterPixels)
        for (const FilterPixel& b : kFilterPixels) {
            const uint32_t *pa = filterTexel(a), *pb = filterTexel(b);
            // The start value 1 is not the result of any of these cases, so a place the kernel
            // leaves unwritten is noticed, even where the right answer is 0.
            uint32_t out[2] = {1, 1};
            // Each pixel has its own pair of weights, so a mix-up between the two shows wherever a
            // and b differ.
            pixels::filterTwoToDraw(pa, pb, 3, a.wx, a.wy, b.wx, b.wy, out);
            EXPECT_EQ(out[0], pixels::filterTexelPairsToDraw(pa, pa + 3, a.wx, a.wy));
            EXPECT_EQ(out[1], pixels::filterTexelPairsToDraw(pb, pb + 3, b.wx, b.wy));
        }
}

// Four pixels at once (each channel in a 16-bit lane) give each what the one-pixel filter gives:
// every case in each of the four places, beside the others.
TEST(PixelRows, FilterFourToDrawMatchesOnePixel) {
    const int n = static_cast<int>(std::size(kFilterPixels));
    // The four pixels are neighbours in the list, wrapping at its end: starting at 5 takes cases
    // 5, 0, 1 and 2. Over the six starts each case stands once in each place.
    for (int first = 0; first < n; ++first) {
        const uint32_t* p[4];
        uint32_t wx[4], wy[4];
        for (int k = 0; k < 4; ++k) {
            const FilterPixel& c = kFilterPixels[(first + k) % n];
            p[k] = filterTexel(c), wx[k] = c.wx, wy[k] = c.wy;
        }
        auto lanes = [](const uint32_t* w) {
            // _mm_set_epi32 takes the highest lane first, so the words are passed in reverse to
            // put w[0] in the lowest lane, where it belongs to pixel 0.
            return _mm_set_epi32(static_cast<int>(w[3]), static_cast<int>(w[2]),
                                 static_cast<int>(w[1]), static_cast<int>(w[0]));
        };
        uint32_t out[4] = {1, 1, 1, 1};
        pixels::filterFourToDraw(p, 3, lanes(wx), lanes(wy), out);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(out[k], pixels::filterTexelPairsToDraw(p[k], p[k] + 3, wx[k], wy[k]))
                << "case " << (first + k) % n << " in place " << k;
    }
}
#endif

}  // namespace
}  // namespace eng::test
