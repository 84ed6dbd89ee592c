/*
 * Builds the script as text in memory. Each event first catches up on the frames since the last
 * one and then adds its own line, so two events in one frame end up with no `frames` line between
 * them. The text reaches the disk only through writeFile.
 */
#include "host/runner/Recorder.h"

#include <cstdio>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng::host {

Recorder::Recorder(uint64_t startFrame) : frame_(startFrame) {
    script_ = "# recorded session: replays with lumo --headless --script\n";
}

// With frame_ at 10, an event at 14 writes `frames 4`, and a second one at 14 writes nothing. The
// early return also keeps the unsigned subtraction from wrapping.
void Recorder::at(uint64_t frame) {
    if (frame <= frame_) return;
    script_ += "frames " + std::to_string(frame - frame_) + "\n";
    frame_ = frame;
}

void Recorder::point(const char* verb, uint64_t frame, Vec2 p) {
    at(frame);
    // Nine significant digits bring a float back bit for bit, so the replay hits the same pixels.
    char line[96];
    std::snprintf(line, sizeof line, "%s %.9g %.9g\n", verb, double(p.x), double(p.y));
    script_ += line;
}

void Recorder::down(uint64_t frame, Vec2 p) {
    point("down", frame, p);
}
void Recorder::move(uint64_t frame, Vec2 p) {
    point("move", frame, p);
}
void Recorder::up(uint64_t frame, Vec2 p) {
    point("up", frame, p);
}

void Recorder::back(uint64_t frame) {
    at(frame);
    script_ += "back\n";
}

void Recorder::finish(uint64_t frame) {
    at(frame);
}

bool Recorder::writeFile(const std::string& path) const {
    return FileUtils::getInstance().writeFile(path, script_);
}

}  // namespace eng::host
