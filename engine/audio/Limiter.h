// A peak limiter for a mixed output: no sample leaves it above its ceiling, however many
// sounds were summed into the buffer. The gain falls ahead of a peak within the buffer (a few
// milliseconds of look-ahead, so a peak is not bent into a click) and rises back slowly after
// it. Plain arithmetic: the SDL_mixer backend runs it on its audio thread after mixing.
#pragma once

#include <vector>

namespace eng {

class Limiter {
public:
    /// `ceiling`: the largest magnitude that leaves (linear, 0 to 1). `rate`: frames a second.
    explicit Limiter(float ceiling = 0.891f, int rate = 44100);

    /// Limits `frames` frames of `channels` interleaved float samples in place.
    void process(float* samples, int frames, int channels);

    /// The gain the last frame had: 1 when nothing was limited lately.
    float gain() const { return gain_; }

private:
    float ceiling_;
    float attackStep_;   // gain change a frame while falling ahead of a peak
    float releaseStep_;  // gain change a frame while rising back
    float gain_ = 1.0f;
    std::vector<float> frameGain_;  // scratch: one gain a frame of the buffer
};

}  // namespace eng
