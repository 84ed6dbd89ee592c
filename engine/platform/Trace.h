// The trace: a JSON Lines log of what the game did, in game time, for replaying and comparing
// headless runs. One process-wide sink (getInstance); the host opens it, every part emits to it.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

class Trace {
public:
    /// The process-wide trace. It is never destroyed, so emitting during shutdown is safe.
    /// Thread-safe.
    static Trace& getInstance();

    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // ---- file ------------------------------------------------------------------------------
    /// Closes any open trace, then creates or truncates `path` and traces to it. Returns false
    /// (with one log line naming the path and the reason) when the file cannot be opened; the
    /// trace is then closed. Thread-safe.
    bool open(const std::string& path);
    /// Stops tracing and closes the file (synced to the device); harmless when already closed.
    /// Returns false when a line of this trace could not be written (logged then) or the file
    /// cannot be synced or closed (one line): the caller's run failed to keep its trace. The
    /// trace is a stream, written as the run goes so that a killed run keeps what came before.
    /// Thread-safe.
    bool close();
    /// Whether a trace file is open. Thread-safe.
    bool isOpen() const;

    // ---- time ------------------------------------------------------------------------------
    /// Sets the clock stamped on every line, in game seconds (the director sets its clock).
    /// An empty function restores the default, which always returns 0. The source is called
    /// with the trace locked, so it must not emit. Thread-safe.
    void setTimeSource(std::function<double()> source);

    // ---- events ----------------------------------------------------------------------------
    /// Writes one line `{"t": <game seconds>, "ev": "<ev>", ...fields}` and flushes it, so a
    /// killed process keeps its trace. `fields` must be an object (null means none); its "t" and
    /// "ev" keys are ignored; any other type is dropped with one log line. Invalid UTF-8 is
    /// replaced, never thrown. A failed write logs one line and closes the trace. When closed
    /// this returns at once, allocating nothing beyond the `fields` argument. Thread-safe.
    ///
    /// Events the engine emits and their fields:
    ///   scene {id}, screen {id}, sound {file}, loop {file, action: start|stop},
    ///   music {action: play|pause|resume|stop, file}, stop-effects, java {method},
    ///   store {key, value}, particle {file}, png {path}, touch {phase, x, y}.
    void emit(std::string_view ev, nlohmann::json fields = nlohmann::json::object());

private:
    Trace() = default;
    // Closes the file; false when it could not be synced or closed.
    bool closeLocked();
    bool failed_ = false;  // a line of the open trace was lost

    mutable std::mutex mutex_;
    // Read without the lock so that a closed trace costs one atomic load per emit.
    std::atomic<bool> open_{false};
    std::FILE* file_ = nullptr;
    std::string path_;
    std::function<double()> timeSource_;
};

}  // namespace eng
