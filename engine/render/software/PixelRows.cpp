/*
 * Works on rows of 32-bit pixels in place: source rows are blended, added or copied onto a
 * destination, and single colours are blended over, multiplied into or written across one. Where
 * SSE2 is present, the arithmetic kernels take groups of four through unaligned loads and stores,
 * and a one-pixel loop carries on from the same index for the rest. The two paths must agree bit
 * for bit, because a pixel's place in the row decides which one handles it. No state is kept
 * between calls.
 */
#include "engine/render/software/PixelRows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::pixels {
namespace {

// Copies the bytes as they lie, so the colour's first four bytes must be in the same channel order
// as a pixel in memory.
uint32_t word(Color4B c) {
    uint32_t w;
    std::memcpy(&w, &c, 4);
    return w;
}

// One pixel as SDL's blitter blends it, two channels at a time in one word.
uint32_t blendOne(uint32_t s, uint32_t d) {
    const uint32_t alpha = s >> 24;
    // The shortcuts are part of the result: by the formula below, 255 at alpha 255 over 0 would
    // give 254, and alpha 0 would lower a destination alpha of 255 to 254.
    if (alpha == 255) return s;
    if (alpha == 0) return d;
    // Negative differences wrap and may borrow from the channel above, but adding d pays the
    // borrow back before the mask. With s 0, d 255 and alpha 128, -32640 >> 8 is -128, giving 127.
    const uint32_t rb =
        ((d & 0xff00ff) + (((s & 0xff00ff) - (d & 0xff00ff)) * alpha >> 8)) & 0xff00ff;
    const uint32_t g = ((d & 0xff00) + (((s & 0xff00) - (d & 0xff00)) * alpha >> 8)) & 0xff00;
    // The sum stays within a byte. Alpha 128 over 255 gives 128 + (255 * 127 >> 8) = 254, so
    // blending over an opaque pixel can leave it just short of opaque.
    return rb | g | (alpha + ((d >> 24) * (alpha ^ 0xff) >> 8)) << 24;
}

#if defined(__SSE2__)

// x / 255, rounded down, in each 16-bit lane (x up to 65535): (x * 0x8081) >> 23, the high half
// of the product shifted by 7.
__m128i divideBy255(__m128i x) {
    // The cast only keeps the constant's bit pattern; the multiply reads it as unsigned. 254 gives
    // 0 and 255 gives 1.
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Each of two pixels' alpha in all four of its channels, from the pixels widened to 16 bits.
__m128i alphaPerChannel(__m128i pixels16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, _MM_SHUFFLE(3, 3, 3, 3)),
                               _MM_SHUFFLE(3, 3, 3, 3));
}

// Four pixels; the channels widened to 16 bits, two pixels to a register. Colour channels take
// (s * a + d * (256 - a)) >> 8, which is d + ((s - d) * a >> 8) without a signed product.
__m128i blendFour(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_srli_epi32(s, 24);
    // Arguments run from the highest lane down, so the set lanes are 3 and 7, the two pixels'
    // alphas.
    const __m128i alphaMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // d * (255 - a) is d * (256 - a) - d: one product serves both.
    auto half = [&](__m128i s16, __m128i d16, __m128i a16) {
        const __m128i kept = _mm_mullo_epi16(d16, _mm_sub_epi16(_mm_set1_epi16(256), a16));
        // The two weights add up to 256, so the sum is at most 255 * 256 = 65280 and fits an
        // unsigned lane; hence the logical shift.
        const __m128i colour = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, a16), kept), 8);
        const __m128i cover = _mm_add_epi16(a16, _mm_srli_epi16(_mm_sub_epi16(kept, d16), 8));
        return _mm_or_si128(_mm_and_si128(alphaMask, cover), _mm_andnot_si128(alphaMask, colour));
    };
    const __m128i sLow = _mm_unpacklo_epi8(s, zero), sHigh = _mm_unpackhi_epi8(s, zero);
    const __m128i low = half(sLow, _mm_unpacklo_epi8(d, zero), alphaPerChannel(sLow));
    const __m128i high = half(sHigh, _mm_unpackhi_epi8(d, zero), alphaPerChannel(sHigh));
    __m128i out = _mm_packus_epi16(low, high);
    // Restores the exact source or destination for pixels of alpha 255 or 0, which the arithmetic
    // would leave slightly off, as in blendOne.
    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255));
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
    return _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, out));
}

// Four source pixels, forwards or backwards from src[i] (or src[-i]).
__m128i loadFour(const uint32_t* src, int i, bool mirrored) {
    if (!mirrored) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Mirrored, the group is src[-i] down to src[-i - 3], so the load starts at its lowest address
    // and the shuffle turns it round: at i = 4 it reads -7 to -4 and returns -4 first.
    const __m128i reversed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src - i - 3));
    return _mm_shuffle_epi32(reversed, _MM_SHUFFLE(0, 1, 2, 3));
}

#endif

}  // namespace

void blendRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored) {
    int i = 0;
#if defined(__SSE2__)
    // Sprites are mostly wholly clear or wholly opaque: four such pixels skip the arithmetic.
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = loadFour(src, i, mirrored);
        const __m128i alpha = _mm_and_si128(s, alphaBits);
        __m128i* at = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xffff) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBits)) == 0xffff) {
            _mm_storeu_si128(at, s);
            continue;
        }
        // A mixed group may still hold clear or opaque pixels; blendFour settles those one by one.
        _mm_storeu_si128(at, blendFour(s, _mm_loadu_si128(at)));
    }
#endif
    const int step = mirrored ? -1 : 1;
    // Takes the last pixels, at most three after the SSE2 loop, or the whole row without it.
    for (; i < count; ++i)
        dst[i] = blendOne(src[i * step], dst[i]);
}

void addRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourOnly = _mm_set1_epi32(0x00ffffff);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = loadFour(src, i, mirrored);
        // s * a / 255 in each colour channel, as bytes; nothing in alpha.
        auto half = [&](__m128i s16) {
            // The product is at most 255 * 255 = 65025, within the range divideBy255 accepts.
            return divideBy255(_mm_mullo_epi16(s16, alphaPerChannel(s16)));
        };
        // The alpha lanes hold a * a / 255 at this point; without the mask that would be added to
        // the destination's alpha.
        const __m128i added = _mm_and_si128(
            colourOnly,
            _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero)), half(_mm_unpackhi_epi8(s, zero))));
        __m128i* at = reinterpret_cast<__m128i*>(dst + i);
        // Saturating per byte, so a full channel stops at 255 instead of carrying into the next
        // one.
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), added));
    }
#endif
    const int step = mirrored ? -1 : 1;
    for (; i < count; ++i) {
        uint8_t s[4], d[4];
        std::memcpy(s, &src[i * step], 4);
        std::memcpy(d, &dst[i], 4);
        // Stops before the fourth byte to keep the destination's alpha. For example, 100 at alpha
        // 128 adds 50, so 200 becomes 250, while 230 is held at 255.
        for (int k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(std::min(255u, d[k] + s[k] * s[3] / 255u));
        std::memcpy(&dst[i], d, 4);
    }
}

void copyRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored) {
    if (!mirrored) {
        // A negative count would turn into a huge size, so it is raised to 0. The two rows must
        // not overlap here.
        std::memcpy(dst, src, static_cast<std::size_t>(std::max(count, 0)) * 4);
        return;
    }
    for (int i = 0; i < count; ++i)
        dst[i] = src[-i];
}

void fillRow(uint32_t* dst, int count, Color4B color) {
    // No shortcuts are needed for the end cases: alpha 0 scales by 255 / 255 and adds nothing, and
    // alpha 255 scales the pixel to 0 and leaves the colour.
    const unsigned rest = 255u - color.a;
    auto byAlpha = [&color](uint8_t c) { return static_cast<unsigned>(c * color.a / 255); };
    // Alpha is added as it is, not multiplied by itself. Each sum stays within 255, since the two
    // parts' weights total 255.
    const unsigned add[4] = {byAlpha(color.r), byAlpha(color.g), byAlpha(color.b), color.a};
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i scale = _mm_set1_epi16(static_cast<short>(rest));
    // Listed from the highest lane down, so red lands in lane 0, where unpacking puts a pixel's
    // first byte.
    const __m128i plus = _mm_set_epi16(static_cast<short>(add[3]), static_cast<short>(add[2]),
                                       static_cast<short>(add[1]), static_cast<short>(add[0]),
                                       static_cast<short>(add[3]), static_cast<short>(add[2]),
                                       static_cast<short>(add[1]), static_cast<short>(add[0]));
    auto half = [&](__m128i d16) {
        return _mm_add_epi16(divideBy255(_mm_mullo_epi16(d16, scale)), plus);
    };
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(dst + i);
        const __m128i d = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)),
                                              half(_mm_unpackhi_epi8(d, zero))));
    }
#endif
    for (; i < count; ++i) {
        uint8_t channels[4];
        std::memcpy(channels, &dst[i], 4);
        // Both divisions round down separately: 200 at alpha 128 adds 100, and a pixel channel of
        // 100 keeps 127 * 100 / 255 = 49, giving 149.
        for (int k = 0; k < 4; ++k)
            channels[k] = static_cast<uint8_t>(rest * channels[k] / 255 + add[k]);
        std::memcpy(&dst[i], channels, 4);
    }
}

void tintRow(uint32_t* pixels, int count, Color4B tint) {
    const unsigned by[4] = {tint.r, tint.g, tint.b, tint.a};
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i scale = _mm_set_epi16(static_cast<short>(by[3]), static_cast<short>(by[2]),
                                        static_cast<short>(by[1]), static_cast<short>(by[0]),
                                        static_cast<short>(by[3]), static_cast<short>(by[2]),
                                        static_cast<short>(by[1]), static_cast<short>(by[0]));
    // Adding 127 before the division rounds to nearest: 101 tinted by 128 gives 13055 / 255 = 51,
    // where plain division gives 50. The largest sum, 65152, still fits the lane, and a tint of
    // 255 leaves a channel unchanged.
    const __m128i half = _mm_set1_epi16(127);
    auto tintHalf = [&](__m128i c16) {
        return divideBy255(_mm_add_epi16(_mm_mullo_epi16(c16, scale), half));
    };
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i c = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_packus_epi16(tintHalf(_mm_unpacklo_epi8(c, zero)),
                                              tintHalf(_mm_unpackhi_epi8(c, zero))));
    }
#endif
    for (; i < count; ++i) {
        uint8_t c[4];
        std::memcpy(c, &pixels[i], 4);
        // Alpha is scaled like the colours, by its own factor; the colours are not multiplied by
        // the tint's alpha.
        for (int k = 0; k < 4; ++k)
            c[k] = static_cast<uint8_t>((c[k] * by[k] + 127) / 255);
        std::memcpy(&pixels[i], c, 4);
    }
}

void setRow(uint32_t* dst, int count, Color4B color) {
    // Replaces alpha along with the colours, without blending. The clamp keeps the end from
    // falling before the start when count is negative.
    std::fill(dst, dst + std::max(count, 0), word(color));
}

}  // namespace eng::pixels
