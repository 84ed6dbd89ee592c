// Collects the engine's log lines for the life of the object, so a test can check that bad
// input gave exactly the one line it should.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"

namespace eng::test {

class LogCapture {
public:
    /// Starts from a clean run: lines logged once before are written again.
    LogCapture() {
        forgetRepeatedLogs();
        previous_ = setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;

private:
    LogSink previous_;
};

}  // namespace eng::test
