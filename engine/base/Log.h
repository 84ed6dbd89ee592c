// One-line diagnostics. Bad data (a file, a setting, a script line) is reported with one line
// naming the file and the problem; the program goes on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace eng {

/// Writes one log line (to stderr unless a sink is set). Thread-safe.
void logLine(std::string_view line);
/// printf-style form of logLine.
[[gnu::format(printf, 1, 2)]] void logf(const char* format, ...);

/// Replaces where log lines go (tests capture them); an empty function restores stderr.
/// Returns the previous sink.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

}  // namespace eng
