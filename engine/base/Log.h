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

/// `text` as a log line quotes bad input: whole when it is at most `most` bytes, else its first
/// `most` bytes (not cutting a UTF-8 character) and "… (N more bytes)", so that a huge bad token
/// never makes a huge line.
std::string clipForLog(std::string_view text, std::size_t most = 200);

/// Replaces where log lines go (tests capture them); an empty function restores stderr.
/// Returns the previous sink.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

// ---- repeated problems ---------------------------------------------------------------------
// A broken file met again and again (a missing node looked up every frame, a particle file read
// for every burst) is reported once: the first time a line is given to logOnce it is written,
// later times it is only counted. flushRepeatedLogs writes one count line for each line that came
// again since the previous flush, "<line> (seen N times)", N counting every time in the run; a
// line is never written in full a second time. Thread-safe.

/// Writes `line` the first time in this run; afterwards counts it.
void logOnce(std::string_view line);
/// printf-style form of logOnce.
[[gnu::format(printf, 1, 2)]] void logOncef(const char* format, ...);
/// One count line per line repeated since the last flush. Hosts call it when the screen changes
/// and at exit.
void flushRepeatedLogs();
/// Forgets every line and count without writing anything (tests start from a clean run).
void forgetRepeatedLogs();

}  // namespace eng
