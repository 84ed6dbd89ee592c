#include "engine/base/Log.h"

#ifdef __ANDROID__
#include <android/log.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {
namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}

// Lines of logOnce: how often each came in the run, and how often at the last flush.
struct Seen {
    long total = 0;
    long flushed = 0;
};
// Bounds the memory of lines that differ every time (a position in the text, say): past this
// many distinct lines, new ones are written each time as logLine would.
constexpr std::size_t kMaxRemembered = 4096;

std::mutex& onceMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, Seen>& seenLines() {
    static std::unordered_map<std::string, Seen> lines;
    return lines;
}

std::string formatted(const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}
}  // namespace

void logLine(std::string_view line) {
    std::lock_guard lock(logMutex());
    if (sink()) {
        sink()(line);
    } else {
#ifdef __ANDROID__
        // An app's standard error goes nowhere: logcat, under the tag "lumo".
        __android_log_print(ANDROID_LOG_INFO, "lumo", "%.*s", static_cast<int>(line.size()),
                            line.data());
#else
        std::fprintf(stderr, "[eng] %.*s\n", static_cast<int>(line.size()), line.data());
#endif
    }
}

void logf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatted(format, args);
    va_end(args);
    logLine(line);
}

void logOnce(std::string_view line) {
    {
        std::lock_guard lock(onceMutex());
        auto& lines = seenLines();
        auto it = lines.find(std::string(line));
        if (it != lines.end()) {
            ++it->second.total;
            return;
        }
        if (lines.size() < kMaxRemembered) lines.emplace(std::string(line), Seen{1, 1});
    }
    // Written outside the lock, so a sink may log in turn.
    logLine(line);
}

void logOncef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatted(format, args);
    va_end(args);
    logOnce(line);
}

void flushRepeatedLogs() {
    std::vector<std::string> counts;
    {
        std::lock_guard lock(onceMutex());
        for (auto& [line, seen] : seenLines()) {
            if (seen.total == seen.flushed) continue;
            seen.flushed = seen.total;
            counts.push_back(line + " (seen " + std::to_string(seen.total) + " times)");
        }
    }
    // The map's order is arbitrary; sorted, a run's summary reads the same every time.
    std::sort(counts.begin(), counts.end());
    for (const std::string& line : counts)
        logLine(line);
}

void forgetRepeatedLogs() {
    std::lock_guard lock(onceMutex());
    seenLines().clear();
}

LogSink setLogSink(LogSink s) {
    std::lock_guard lock(logMutex());
    LogSink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

std::string clipForLog(std::string_view text, std::size_t most) {
    if (text.size() <= most) return std::string(text);
    std::size_t cut = most;
    // Back to the start of a UTF-8 character (continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "\u2026 (" + std::to_string(text.size() - cut) +
           " more bytes)";
}

}  // namespace eng
