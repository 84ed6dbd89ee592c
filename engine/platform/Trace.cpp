/*
 * Writes each event as one JSON line to a single file and flushes it before emit returns. open,
 * close and emit change the file only under mutex_, and open_ mirrors whether file_ is set, so
 * emit on a closed trace can leave without locking. Messages are logged while the lock is not
 * held. A failed write closes the file at once and is remembered in failed_, which the next close
 * reports and clears.
 */
#include "engine/platform/Trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"

namespace eng {

Trace& Trace::getInstance() {
    // Leaked on purpose: other static objects may still emit while they are destroyed at exit,
    // and every line is already flushed.
    static Trace* const instance = new Trace();
    return *instance;
}

bool Trace::open(const std::string& path) {
    std::string error;
    {
        std::lock_guard lock(mutex_);
        closeLocked();
        failed_ = false;
        file_ = std::fopen(path.c_str(), "w");
        if (file_) {
            path_ = path;
            open_.store(true, std::memory_order_release);
            return true;
        }
        error = std::strerror(errno);
    }
    // Logged without the lock: a log sink may itself emit.
    logf("trace: cannot open %s: %s", path.c_str(), error.c_str());
    return false;
}

bool Trace::close() {
    std::string path, error;
    bool ok = true;
    {
        std::lock_guard lock(mutex_);
        // Copied first, because closeLocked clears path_ and the log line below still needs it.
        path = path_;
        if (!closeLocked()) error = std::strerror(errno);
        // After a failed write emit has already closed the file, so closeLocked finds nothing to
        // do and succeeds; failed_ still makes the result false.
        ok = error.empty() && !failed_;
        failed_ = false;
    }
    if (!error.empty()) logf("trace: cannot write to %s: %s", path.c_str(), error.c_str());
    return ok;
}

bool Trace::isOpen() const {
    return open_.load(std::memory_order_acquire);
}

void Trace::setTimeSource(std::function<double()> source) {
    std::lock_guard lock(mutex_);
    timeSource_ = std::move(source);
}

void Trace::emit(std::string_view ev, nlohmann::json fields) {
    if (!open_.load(std::memory_order_acquire)) return;
    if (!fields.is_object() && !fields.is_null()) {
        logf("trace: fields of event '%.*s' are a %s, not an object; dropped",
             static_cast<int>(ev.size()), ev.data(), fields.type_name());
        fields = nlohmann::json::object();
    }

    std::string failedPath;
    {
        std::lock_guard lock(mutex_);
        // The check of open_ ran without the lock, so another thread may have closed the file
        // since.
        if (!file_) return;
        nlohmann::ordered_json line;
        line["t"] = timeSource_ ? timeSource_() : 0.0;
        line["ev"] = std::string(ev);
        if (fields.is_object()) {
            for (auto& [key, value] : fields.items()) {
                // The stamp and the name were inserted first and ordered_json keeps insertion
                // order, so both lead the line.
                if (key != "t" && key != "ev") line[key] = std::move(value);
            }
        }
        std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text += '\n';
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
            std::fflush(file_) != 0) {
            failedPath = path_;
            closeLocked();
            failed_ = true;
        }
    }
    if (!failedPath.empty()) logf("trace: cannot write to %s; trace closed", failedPath.c_str());
}

bool Trace::closeLocked() {
    open_.store(false, std::memory_order_release);
    bool ok = true;
    if (file_) {
        // A pipe or a terminal cannot be synced (EINVAL): nothing is lost there.
        ok = std::fflush(file_) == 0 && (::fsync(fileno(file_)) == 0 || errno == EINVAL);
        // fclose stands on the left of && so that the file is closed even when the sync failed.
        ok = std::fclose(file_) == 0 && ok;
    }
    file_ = nullptr;
    path_.clear();
    return ok;
}

}  // namespace eng
