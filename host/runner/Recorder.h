// Writes a window session as a runner script: the raw finger and back-key events with the frame
// each arrived in become `frames N`, `down`, `move`, `up` and `back` lines that replay the
// session headless to the same result. Owned by the window host for one session.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Geometry.h"

namespace eng::host {

class Recorder {
public:
    /// `startFrame` is the director's frame count when recording starts (the replay starts
    /// from a fresh director at frame 0, so sessions are recorded from their first frame).
    explicit Recorder(uint64_t startFrame = 0);

    // ---- events ----------------------------------------------------------------------------
    // `frame` is the director's frame count when the event was dispatched (the number of steps
    // run before it); frames never go back. World coordinates.

    void down(uint64_t frame, Vec2 p);
    void move(uint64_t frame, Vec2 p);
    void up(uint64_t frame, Vec2 p);
    void back(uint64_t frame);
    /// Pads the script to `frame`, so the replay runs as long as the session did.
    void finish(uint64_t frame);

    // ---- output ----------------------------------------------------------------------------
    /// The script so far.
    const std::string& getScript() const { return script_; }
    /// Writes the script to `path`, whole or not at all (FileUtils::writeFile); false with one
    /// log line naming the path and the reason on failure.
    bool writeFile(const std::string& path) const;

private:
    void at(uint64_t frame);
    void point(const char* verb, uint64_t frame, Vec2 p);

    uint64_t frame_;
    std::string script_;
};

}  // namespace eng::host
