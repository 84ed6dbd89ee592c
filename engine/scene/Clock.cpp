/*
 * Reads a stored total in manual mode, or an offset plus elapsed steady time in real mode.
 */
#include "engine/scene/Clock.h"

namespace eng {

double Clock::now() const {
    if (mode_ == Mode::Manual) return manual_;
    return realOffset_ + std::chrono::duration<double>(Steady::now() - realStart_).count();
}

void Clock::setMode(Mode mode) {
    if (mode == mode_) return;
    // Must be read before mode_ changes, because now() picks its source by mode_.
    double current = now();
    mode_ = mode;
    if (mode == Mode::Real) {
        realStart_ = Steady::now();
        realOffset_ = current;
    } else {
        manual_ = current;
    }
}

void Clock::advance(double dt) {
    if (mode_ == Mode::Manual) manual_ += dt;
}

}  // namespace eng
