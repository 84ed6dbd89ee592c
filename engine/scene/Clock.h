// The engine's monotonic clock. Under the manual clock (tests, the headless runner, the fixed-step
// window loop) it follows the director's steps exactly, so every timing is reproducible.
#pragma once

#include <chrono>

namespace eng {

class Clock {
public:
    enum class Mode { Manual, Real };

    /// Seconds since the clock started (or since it was last set to manual time 0).
    double now() const;
    Mode getMode() const { return mode_; }
    /// Switching to Real starts from the current reading, so time never goes back.
    void setMode(Mode mode);
    /// Moves manual time on by `dt` seconds; ignored under the real clock.
    void advance(double dt);

private:
    using Steady = std::chrono::steady_clock;
    Mode mode_ = Mode::Manual;
    double manual_ = 0;
    Steady::time_point realStart_ = Steady::now();
    double realOffset_ = 0;
};

}  // namespace eng
