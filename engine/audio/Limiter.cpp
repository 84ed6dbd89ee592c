#include "engine/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace eng {

Limiter::Limiter(float ceiling, int rate)
    : ceiling_(ceiling),
      attackStep_(1.0f / (0.002f * static_cast<float>(rate))),   // full range in 2 ms
      releaseStep_(1.0f / (0.25f * static_cast<float>(rate))) {  // and back in 250 ms
    frameGain_.reserve(8192);
}

void Limiter::process(float* samples, int frames, int channels) {
    if (frames <= 0 || channels <= 0) return;
    frameGain_.resize(static_cast<std::size_t>(frames));
    // The gain each frame needs to stay under the ceiling.
    for (int f = 0; f < frames; ++f) {
        float peak = 0;
        for (int c = 0; c < channels; ++c) {
            peak = std::max(peak, std::fabs(samples[f * channels + c]));
        }
        frameGain_[f] = peak > ceiling_ ? ceiling_ / peak : 1.0f;
    }
    // Backwards: the gain is already falling before a peak comes.
    for (int f = frames - 2; f >= 0; --f) {
        frameGain_[f] = std::min(frameGain_[f], frameGain_[f + 1] + attackStep_);
    }
    // Forwards: after a peak it rises back slowly, from where the last buffer left it.
    float gain = gain_;
    for (int f = 0; f < frames; ++f) {
        gain = std::min(frameGain_[f], gain + releaseStep_);
        for (int c = 0; c < channels; ++c) {
            float& s = samples[f * channels + c];
            // The last guard against rounding: nothing leaves above the ceiling.
            s = std::clamp(s * gain, -ceiling_, ceiling_);
        }
    }
    gain_ = gain;
}

}  // namespace eng
