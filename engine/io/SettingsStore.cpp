#include "engine/io/SettingsStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Trace.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMemoryPath = ":memory:";

// SQLite's messages (integrity_check's above all) may span lines; a log entry must stay on one.
std::string oneLine(std::string text) {
    constexpr std::size_t kMaxLength = 200;
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (text.size() > kMaxLength) {
        text.resize(kMaxLength);
        text += "...";
    }
    return text;
}

bool pathExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::unique_ptr<SettingsStore>& instanceSlot() {
    static std::unique_ptr<SettingsStore> instance;
    return instance;
}

std::string& instancePath() {
    static std::string path;
    return path;
}

}  // namespace

SettingsStore::SettingsStore(std::string filePath) : filePath_(std::move(filePath)) {
    std::string error;
    OpenResult result = OpenResult::Unavailable;
    if (filePath_.empty()) {
        error = "no file path given";
    } else if (filePath_ == kMemoryPath) {
        error.clear();
    } else {
        result = openAt(filePath_, error);
    }

    if (result == OpenResult::Ok) {
        persistent_ = true;
        return;
    }

    std::string line;
    if (result == OpenResult::Corrupt || result == OpenResult::ReadOnly) {
        const std::string what =
            "settings file \"" + filePath_ + "\" " +
            (result == OpenResult::Corrupt ? "is not a valid database" : "cannot be written") +
            " (" + error + ")";
        std::string movedTo;
        if (!moveAside(movedTo)) {
            line = what + " and cannot be moved aside (" + movedTo + ")";
        } else if (openAt(filePath_, error) == OpenResult::Ok) {
            persistent_ = true;
            if (result == OpenResult::Corrupt) {
                logLine(what + "; moved it aside to \"" + movedTo + "\" and started with defaults");
                return;
            }
            const std::size_t count = carried_.size();
            {
                Batch batch(*this);
                for (const auto& [key, value] : carried_)
                    setInt(key, value);
            }
            carried_.clear();
            logLine(what + "; moved it aside to \"" + movedTo + "\" and carried its " +
                    std::to_string(count) + " settings over to a new file");
            return;
        } else {
            line = what + "; moved it aside to \"" + movedTo + "\" but cannot create a new one (" +
                   error + ")";
        }
    } else if (!error.empty()) {
        line = "cannot open settings file \"" + filePath_ + "\" (" + error + ")";
    }

    // The game must go on: settings then last for this run only.
    std::string memoryError;
    if (openAt(kMemoryPath, memoryError) != OpenResult::Ok) {
        line += line.empty() ? "" : "; ";
        line += "cannot open an in-memory store either (" + memoryError + "); settings are lost";
        logLine(line);
        return;
    }
    if (!line.empty()) {
        logLine(line + "; settings are kept in memory for this run only");
    }
}

SettingsStore::~SettingsStore() {
    if (batchDepth_ > 0) {
        batchDepth_ = 1;
        commitBatch();
    }
    closeDb();
}

std::string SettingsStore::defaultPath() {
    return FileUtils::getInstance().getWritablePath() + "settings.db";
}

SettingsStore& SettingsStore::getInstance() {
    std::unique_ptr<SettingsStore>& instance = instanceSlot();
    if (!instance) {
        const std::string& path = instancePath();
        instance = std::make_unique<SettingsStore>(path.empty() ? defaultPath() : path);
    }
    return *instance;
}

void SettingsStore::resetInstance(std::string path) {
    instanceSlot().reset();
    instancePath() = std::move(path);
}

SettingsStore::OpenResult SettingsStore::openAt(const std::string& path, std::string& error) {
    closeDb();
    const bool existed = path != kMemoryPath && pathExists(path);
    if (path != kMemoryPath) {
        const fs::path folder = fs::path(path).parent_path();
        std::error_code ignored;  // Opening reports the real problem, if any.
        if (!folder.empty()) {
            fs::create_directories(folder, ignored);
        }
    }

    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int code, std::string message) {
        error = oneLine(std::move(message));
        closeDb();
        // A busy file belongs to another live process and is probably fine: leave it alone.
        const int primary = code & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || !existed) {
            return OpenResult::Unavailable;
        }
        return OpenResult::Corrupt;
    };
    if (rc != SQLITE_OK) {
        return fail(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    }
    // Only a second copy of the game could hold the lock; the main thread must not wait long.
    sqlite3_busy_timeout(db_, 250);

    sqlite3_stmt* check = nullptr;
    // The full check: the quick one misses rows out of key order, where lookups then find
    // nothing or the wrong row. A settings file holds a few hundred rows at most.
    rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
    }
    if (rc != SQLITE_ROW) {
        std::string text = sqlite3_errmsg(db_);
        sqlite3_finalize(check);
        return fail(rc, text);
    }
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    std::string verdictText = verdict ? verdict : "";
    sqlite3_finalize(check);
    if (verdictText != "ok") {
        return fail(SQLITE_CORRUPT, "integrity check: " + verdictText);
    }

    // A file that fails is moved aside as it was found: the table is only added where none of
    // that name exists, and the journal mode, which rewrites the header, waits for the probe.
    char* message = nullptr;
    rc = sqlite3_exec(db_,
                      "CREATE TABLE IF NOT EXISTS settings("
                      "key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID",
                      nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return fail(rc, text);
    }
    // Preparing reads the schema, so a table of another shape is caught here.
    rc = sqlite3_prepare_v3(db_, "SELECT value FROM settings WHERE key = ?1", -1,
                            SQLITE_PREPARE_PERSISTENT, &selectStmt_, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v3(db_,
                                "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                -1, SQLITE_PREPARE_PERSISTENT, &upsertStmt_, nullptr);
    }
    if (rc != SQLITE_OK) {
        return fail(rc, sqlite3_errmsg(db_));
    }

    // SQLite opens a file of a newer format, or a write-protected one, for reading alone, and
    // says so only at the first write: every save of the run would fail. Asking for the write
    // lock finds out now, while the values can still be read and carried to a fresh file. Other
    // failures (a busy file) are left to the writes, which report their own. The write lock
    // alone is not enough: once a read has loaded the header, SQLite grants it anyway.
    rc = sqlite3_exec(db_, "SAVEPOINT probe; DELETE FROM settings WHERE 0; RELEASE probe", nullptr,
                      nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_READONLY && existed) {
            carried_ = readAllValues();
            error = oneLine(std::move(text));
            closeDb();
            return OpenResult::ReadOnly;
        }
    }

    // WAL with synchronous=NORMAL: a commit is complete once it is in the WAL, which sits in the
    // OS cache and survives a killed process; only a power cut can lose the last commits, and
    // even then the file stays consistent. FULL would add an fsync per commit for no gain here.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        rc = sqlite3_exec(db_, pragma, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            return fail(rc, text);
        }
    }
    return OpenResult::Ok;
}

void SettingsStore::closeDb() {
    sqlite3_finalize(selectStmt_);
    sqlite3_finalize(upsertStmt_);
    selectStmt_ = nullptr;
    upsertStmt_ = nullptr;
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    transactionOpen_ = false;
}

bool SettingsStore::moveAside(std::string& movedTo) {
    const std::string base = filePath_ + ".corrupt-" + std::to_string(std::time(nullptr));
    std::string target = base;
    for (int n = 2; pathExists(target); ++n) {
        target = base + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(filePath_, target, ec);
    if (ec) {
        movedTo = ec.message();
        return false;
    }
    // The companions keep SQLite's naming next to the moved file, so the pair can still be
    // opened together for a look. A stale WAL left beside the new file would be replayed into
    // it, so one that cannot be moved is deleted.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string companion = filePath_ + suffix;
        if (pathExists(companion)) {
            fs::rename(companion, target + suffix, ec);
            if (ec) {
                fs::remove(companion, ec);
            }
        }
    }
    movedTo = target;
    return true;
}

std::vector<std::pair<std::string, int>> SettingsStore::readAllValues() {
    std::vector<std::pair<std::string, int>> values;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT key, value FROM settings WHERE typeof(key) = 'text' AND "
                           "typeof(value) = 'integer' AND value BETWEEN ?1 AND ?2",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        return values;
    }
    sqlite3_bind_int(stmt, 1, std::numeric_limits<int>::min());
    sqlite3_bind_int(stmt, 2, std::numeric_limits<int>::max());
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const int size = sqlite3_column_bytes(stmt, 0);
        values.emplace_back(std::string(key ? key : "", static_cast<std::size_t>(size)),
                            sqlite3_column_int(stmt, 1));
    }
    sqlite3_finalize(stmt);
    return values;
}

bool SettingsStore::exec(const char* sql, std::string& error) {
    if (!db_) {
        error = "store is closed";
        return false;
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        error = oneLine(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

int SettingsStore::getInt(const std::string& key, int defaultValue) {
    if (!selectStmt_) {
        return defaultValue;
    }
    sqlite3_bind_text(selectStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int result = defaultValue;
    const int rc = sqlite3_step(selectStmt_);
    if (rc == SQLITE_ROW) {
        const sqlite3_int64 stored = sqlite3_column_int64(selectStmt_, 0);
        if (sqlite3_column_type(selectStmt_, 0) != SQLITE_INTEGER ||
            stored < std::numeric_limits<int>::min() || stored > std::numeric_limits<int>::max()) {
            logf("setting \"%s\" in \"%s\" is not an int; using %d", key.c_str(), filePath_.c_str(),
                 defaultValue);
        } else {
            result = static_cast<int>(stored);
        }
    } else if (rc != SQLITE_DONE) {
        logf("cannot read setting \"%s\" from \"%s\": %s; using %d", key.c_str(), filePath_.c_str(),
             sqlite3_errmsg(db_), defaultValue);
    }
    sqlite3_reset(selectStmt_);
    sqlite3_clear_bindings(selectStmt_);
    return result;
}

bool SettingsStore::setInt(const std::string& key, int value) {
    if (!upsertStmt_) {
        logf("cannot write setting \"%s\" = %d: no settings store is open", key.c_str(), value);
        return false;
    }
    sqlite3_bind_text(upsertStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsertStmt_, 2, value);
    const int rc = sqlite3_step(upsertStmt_);
    const std::string message = rc == SQLITE_DONE ? "" : oneLine(sqlite3_errmsg(db_));
    sqlite3_reset(upsertStmt_);
    sqlite3_clear_bindings(upsertStmt_);

    if (rc != SQLITE_DONE) {
        // Some errors (disk full, I/O) make SQLite roll back the whole open transaction; the
        // batch's earlier writes are then gone too, and saying so avoids a silent loss.
        const bool batchLost = transactionOpen_ && sqlite3_get_autocommit(db_) != 0;
        if (batchLost) {
            dropLostBatch();
        }
        logf("cannot write setting \"%s\" = %d to \"%s\": %s%s", key.c_str(), value,
             filePath_.c_str(), message.c_str(),
             batchLost ? "; the batch's earlier writes were rolled back" : "");
        return false;
    }
    if (transactionOpen_) {
        pendingWrites_.emplace_back(key, value);
    } else {
        notify(key, value);
    }
    return true;
}

void SettingsStore::dropLostBatch() {
    transactionOpen_ = false;
    pendingWrites_.clear();
}

bool SettingsStore::getBool(const std::string& key, bool defaultValue) {
    return getInt(key, defaultValue ? 1 : 0) != 0;
}

bool SettingsStore::setBool(const std::string& key, bool value) {
    return setInt(key, value ? 1 : 0);
}

void SettingsStore::beginBatch() {
    if (batchDepth_++ > 0 || !db_) {
        return;
    }
    // IMMEDIATE takes the write lock now, so the commit cannot fail later on a busy file.
    std::string error;
    if (exec("BEGIN IMMEDIATE", error)) {
        transactionOpen_ = true;
    } else {
        logf("cannot start a settings batch in \"%s\": %s; writing values one by one",
             filePath_.c_str(), error.c_str());
    }
}

bool SettingsStore::commitBatch() {
    if (batchDepth_ == 0) {
        logf("settings batch in \"%s\": commit without a matching begin", filePath_.c_str());
        return false;
    }
    if (--batchDepth_ > 0) {
        return true;
    }
    if (!transactionOpen_) {
        // The failure that kept the batch from being one transaction was logged already.
        return false;
    }
    transactionOpen_ = false;
    std::string error;
    if (!exec("COMMIT", error)) {
        std::string ignored;
        exec("ROLLBACK", ignored);
        logf("cannot commit settings batch of %zu writes to \"%s\": %s; rolled back",
             pendingWrites_.size(), filePath_.c_str(), error.c_str());
        pendingWrites_.clear();
        return false;
    }
    const auto writes = std::move(pendingWrites_);
    pendingWrites_.clear();
    for (const auto& [key, value] : writes) {
        notify(key, value);
    }
    return true;
}

void SettingsStore::notify(const std::string& key, int value) {
    Trace::getInstance().emit("store", {{"key", key}, {"value", value}});
    if (observer_) {
        observer_(key, value);
    }
}

}  // namespace eng
