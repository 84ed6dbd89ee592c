#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/Geometry.h"

// Row kernels of the software renderer's frame: RGBA bytes in memory, taken four at a time as
// one 32-bit word (little-endian, so alpha is the top byte). Each gives what SDL's own software
// blitters give for the same row, a few pixels at a time where the processor allows.
namespace eng::pixels {

/// Blends `count` straight-alpha pixels over `dst`: each channel becomes
/// d + ((s - d) * alpha >> 8), alpha becomes alpha + (d.a * (255 - alpha) >> 8); opaque pixels
/// are copied whole and fully transparent ones leave `dst` alone. `mirrored` reads `src`
/// backwards from the pixel it points at.
void blendRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored);

/// Adds `count` straight-alpha pixels to `dst` as SDL's additive blend does: each colour
/// channel gains s * alpha / 255 (rounded down), up to 255; alpha stays.
void addRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored);

/// Copies `count` pixels, backwards from `src` when `mirrored`.
void copyRow(uint32_t* dst, const uint32_t* src, int count, bool mirrored);

/// Blends one straight-alpha colour over `count` pixels as SDL's blended fill does: the colour
/// premultiplied by its alpha, plus the pixel scaled by 255 - alpha (both / 255, rounded down).
void fillRow(uint32_t* dst, int count, Color4B color);

/// Tints `count` pixels in place: each channel becomes (c * tint + 127) / 255.
void tintRow(uint32_t* pixels, int count, Color4B tint);

/// Sets `count` pixels to `color`.
void setRow(uint32_t* dst, int count, Color4B color);

#if defined(__SSE2__)
namespace detail {
// The filter of four texels held as the words of `four`: top-left, top-right, bottom-left,
// bottom-right. Each row's pair is mixed with one multiply-add per channel (left texel by
// 256 - wx, right by wx), then the two rows the same way by wy.
inline uint32_t filterFour(__m128i four, uint32_t wx, uint32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    // Top-left, bottom-left, top-right, bottom-right: the bytes of each row's pair interleave.
    const __m128i lefts = _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i pairs = _mm_unpacklo_epi8(lefts, _mm_srli_si128(lefts, 8));
    const __m128i across = _mm_set1_epi32(static_cast<int>(wx << 16 | (256 - wx)));
    // At most 255 * 256 each: the sums fit a word.
    const __m128i top = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), across), 8);
    const __m128i bottom =
        _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), across), 8);
    const __m128i down = _mm_set1_epi32(static_cast<int>(wy << 16 | (256 - wy)));
    __m128i m =
        _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(top, _mm_slli_epi32(bottom, 16)), down), 8);
    m = _mm_packs_epi32(m, m);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(m, m)));
}
}  // namespace detail
#endif

/// GL's linear filter of four texels: each pair of a row mixed by `wx` (the weight of the right
/// one, in 1/256), then the two rows by `wy` (the weight of the lower one); each channel of each
/// step is (a * (256 - w) + b * w) / 256, rounded down, so four alike texels give that texel.
inline uint32_t filterTexels(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                             uint32_t bottomRight, uint32_t wx, uint32_t wy) {
#if defined(__SSE2__)
    return detail::filterFour(
        _mm_set_epi32(static_cast<int>(bottomRight), static_cast<int>(bottomLeft),
                      static_cast<int>(topRight), static_cast<int>(topLeft)),
        wx, wy);
#else
    auto mix = [](uint32_t a, uint32_t b, uint32_t w) {
        const uint32_t v = 256 - w;
        const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
        const uint32_t ag = (((a >> 8) & 0xFF00FFu) * v + ((b >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
        return rb | ag;
    };
    return mix(mix(topLeft, topRight, wx), mix(bottomLeft, bottomRight, wx), wy);
#endif
}

/// The same filter where each row's two texels lie side by side at `top` and `bottom`.
inline uint32_t filterTexelPairs(const uint32_t* top, const uint32_t* bottom, uint32_t wx,
                                 uint32_t wy) {
#if defined(__SSE2__)
    return detail::filterFour(
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom))),
        wx, wy);
#else
    return filterTexels(top[0], top[1], bottom[0], bottom[1], wx, wy);
#endif
}

/// The filter as a blend or an add sees it, for texels side by side as in `filterTexelPairs`:
/// four fully clear texels give 0 (a pixel of no alpha changes nothing it is drawn over), and
/// four alike texels give that texel, both without the arithmetic; any other four are filtered.
/// Most texels of a soft sprite are one or the other.
inline uint32_t filterTexelPairsToDraw(const uint32_t* top, const uint32_t* bottom, uint32_t wx,
                                       uint32_t wy) {
#if defined(__SSE2__)
    const __m128i four =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)));
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xff000000u));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, alphaBits), _mm_setzero_si128())) ==
        0xffff)
        return 0;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_shuffle_epi32(four, 0))) == 0xffff)
        return top[0];
    return detail::filterFour(four, wx, wy);
#else
    if (((top[0] | top[1] | bottom[0] | bottom[1]) >> 24) == 0) return 0;
    return filterTexelPairs(top, bottom, wx, wy);
#endif
}

#if defined(__SSE2__)
/// `filterTexelPairsToDraw` for two pixels at once, each given by its top-left texel (`a`, `b`;
/// the row below lies `stride` texels on) and its weights; the two results go to `out[0]` and
/// `out[1]`. The same arithmetic, so the same words, with the shuffles and packs shared.
inline void filterTwoToDraw(const uint32_t* a, const uint32_t* b, std::ptrdiff_t stride,
                            uint32_t wxA, uint32_t wyA, uint32_t wxB, uint32_t wyB, uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint32_t* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i top = _mm_unpacklo_epi64(load(a), load(b));  // A's pair, B's pair
    const __m128i bottom = _mm_unpacklo_epi64(load(a + stride), load(b + stride));
    // Each row's pairs with their bytes interleaved: A's four channels, then B's.
    auto pairs = [](__m128i row) {
        const __m128i lefts = _mm_shuffle_epi32(row, _MM_SHUFFLE(3, 1, 2, 0));
        return _mm_unpacklo_epi8(lefts, _mm_srli_si128(lefts, 8));
    };
    const __m128i topPairs = pairs(top), bottomPairs = pairs(bottom);
    auto weights = [](uint32_t w) { return _mm_set1_epi32(static_cast<int>(w << 16 | (256 - w))); };
    auto one = [&](__m128i top16, __m128i bottom16, uint32_t wx, uint32_t wy) {
        const __m128i across = weights(wx);
        const __m128i t = _mm_srli_epi32(_mm_madd_epi16(top16, across), 8);
        const __m128i u = _mm_srli_epi32(_mm_madd_epi16(bottom16, across), 8);
        return _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(t, _mm_slli_epi32(u, 16)), weights(wy)),
                              8);
    };
    const __m128i m = _mm_packs_epi32(
        one(_mm_unpacklo_epi8(topPairs, zero), _mm_unpacklo_epi8(bottomPairs, zero), wxA, wyA),
        one(_mm_unpackhi_epi8(topPairs, zero), _mm_unpackhi_epi8(bottomPairs, zero), wxB, wyB));
    __m128i both = _mm_packus_epi16(m, m);
    // Four fully clear texels give 0, as the one-pixel filter has it.
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i clear =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(top, bottom), alphaBits), zero);
    const __m128i clearPixel = _mm_and_si128(clear, _mm_srli_epi64(clear, 32));
    both = _mm_andnot_si128(_mm_shuffle_epi32(clearPixel, _MM_SHUFFLE(3, 1, 2, 0)), both);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), both);
}

/// `filterTexelPairsToDraw` for four pixels at once, each given by its top-left texel (`p[k]`;
/// the row below lies `stride` texels on) and its weights (the 32-bit lanes of `wx` and `wy`,
/// 0-255); the four results go to `out[0..3]`. Each channel is mixed in a 16-bit lane: a texel
/// by 256 - w and its neighbour by w sum to at most 255 * 256, so the products and sums are the
/// ones the two-pixel filter forms, and the words the same.
inline void filterFourToDraw(const uint32_t* const p[4], std::ptrdiff_t stride, __m128i wx,
                             __m128i wy, uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint32_t* at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    };
    // Each pixel's two texels of a row, two pixels to a register; then the four left ones and
    // the four right ones.
    const __m128i top01 = _mm_unpacklo_epi64(load(p[0]), load(p[1]));
    const __m128i top23 = _mm_unpacklo_epi64(load(p[2]), load(p[3]));
    const __m128i bottom01 = _mm_unpacklo_epi64(load(p[0] + stride), load(p[1] + stride));
    const __m128i bottom23 = _mm_unpacklo_epi64(load(p[2] + stride), load(p[3] + stride));
    auto pick = [](__m128i a, __m128i b, bool right) {
        const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
        return _mm_castps_si128(right ? _mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))
                                      : _mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    };
    const __m128i topLeft = pick(top01, top23, false), topRight = pick(top01, top23, true);
    const __m128i bottomLeft = pick(bottom01, bottom23, false);
    const __m128i bottomRight = pick(bottom01, bottom23, true);
    // Each pixel's weight in its four channels' lanes: the first two pixels' or the last two's.
    const __m128i wx16 = _mm_packs_epi32(wx, wx), wy16 = _mm_packs_epi32(wy, wy);
    auto spread = [](__m128i w16, bool high) {
        const __m128i twice = _mm_unpacklo_epi16(w16, w16);
        return high ? _mm_unpackhi_epi32(twice, twice) : _mm_unpacklo_epi32(twice, twice);
    };
    const __m128i full = _mm_set1_epi16(256);
    auto mix = [&](__m128i a, __m128i b, __m128i w) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(full, w)), _mm_mullo_epi16(b, w)), 8);
    };
    auto half = [&](bool high) {
        auto widen = [&](__m128i v) {
            return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
        };
        const __m128i across = spread(wx16, high), down = spread(wy16, high);
        return mix(mix(widen(topLeft), widen(topRight), across),
                   mix(widen(bottomLeft), widen(bottomRight), across), down);
    };
    __m128i four = _mm_packus_epi16(half(false), half(true));
    // Four fully clear texels give 0, as the one-pixel filter has it.
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i any =
        _mm_or_si128(_mm_or_si128(topLeft, topRight), _mm_or_si128(bottomLeft, bottomRight));
    four = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(any, alphaBits), zero), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), four);
}
#endif

}  // namespace eng::pixels
