// Yardsticks for a drawn frame: what clearing, copying and alpha-blending one whole 1024 x 680
// frame cost on this machine (a memset, a memcpy and a plain SSE2 blend loop), so that the
// renderer's figures can be given in frames' worth of memory work. The blend also split into
// bands of rows over threads as the software renderer splits a frame, the yardstick of its figures
// on that many threads.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/WorkerPool.h"

namespace {

constexpr std::size_t kPixels = 1024 * 680;

std::vector<uint32_t> pattern(uint32_t seed) {
    std::vector<uint32_t> px(kPixels);
    for (std::size_t i = 0; i < kPixels; ++i)
        px[i] = static_cast<uint32_t>((i * 2654435761u) ^ seed);
    return px;
}

void BM_FrameMemset(benchmark::State& state) {
    std::vector<uint32_t> frame(kPixels);
    for (auto _ : state) {
        std::memset(frame.data(), 0x40, kPixels * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemset)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint32_t> src = pattern(1), frame(kPixels);
    for (auto _ : state) {
        std::memcpy(frame.data(), src.data(), kPixels * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

// dst = src * a + dst * (255 - a), each channel over 255 (rounded), four pixels at a time, for
// pixels [begin, end).
void blendPixels(const uint32_t* src, uint32_t* frame, std::size_t begin, std::size_t end) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255),
                  half = _mm_set1_epi16(128);
    auto over255 = [half](__m128i x) {
        x = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    for (std::size_t i = begin; i < end; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&src[i]));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&frame[i]));
        __m128i out[2];
        for (int h = 0; h < 2; ++h) {
            __m128i s16 = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
            __m128i d16 = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
            // Each pixel's alpha (the fourth 16-bit lane of its four) over its lanes.
            __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xff), 0xff);
            __m128i mixed = _mm_add_epi16(_mm_mullo_epi16(s16, a),
                                          _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
            out[h] = over255(mixed);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&frame[i]), _mm_packus_epi16(out[0], out[1]));
    }
}

void BM_FrameBlendSse2(benchmark::State& state) {
    std::vector<uint32_t> src = pattern(2), frame = pattern(3);
    for (auto _ : state) {
        blendPixels(src.data(), frame.data(), 0, kPixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameBlendSse2)->Unit(benchmark::kMicrosecond);

// The same blend on N threads (the caller and N - 1 started), in bands as tall as make three a
// thread, 24 to 128 rows, as the software renderer cuts a frame.
void BM_FrameBlendSse2Bands(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int kWidth = 1024, kHeight = 680;
    const int rows = std::clamp(kHeight / (3 * threads), 24, 128);
    const int bands = (kHeight + rows - 1) / rows;
    std::vector<uint32_t> src = pattern(2), frame = pattern(3);
    eng::WorkerPool pool(threads - 1);
    for (auto _ : state) {
        pool.run(bands, [&](int, int band) {
            const std::size_t top = static_cast<std::size_t>(band) * rows * kWidth;
            blendPixels(src.data(), frame.data(), top,
                        std::min(top + static_cast<std::size_t>(rows) * kWidth, kPixels));
        });
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameBlendSse2Bands)->DenseRange(1, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
