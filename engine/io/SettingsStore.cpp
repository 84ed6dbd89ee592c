#include "engine/io/SettingsStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <initializer_list>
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
constexpr int kCheckpointPages = 8;
constexpr const char* kUpsert =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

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
    return fs::exists(fs::symlink_status(path, ec));
}

long long nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The files SQLite keeps beside a database. A non-empty -wal or -journal holds part of the
// database (commits not yet copied back, or the undo of a torn write) and must stay with it;
// the -shm is only an index rebuilt from the -wal, and empty side files hold nothing.
constexpr const char* kDataSideFiles[] = {"-wal", "-journal"};

// Renames `from` to `to` with its side files: the ones holding data go along (or, if they
// cannot, are deleted, since a stale -wal beside another file would be replayed into it), the
// others are deleted. False, with the reason, when the file itself cannot be renamed.
bool renameWithSideFiles(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : kDataSideFiles) {
        const std::string side = from + suffix;
        if (!pathExists(side)) {
            continue;
        }
        const bool holdsData = !fs::is_regular_file(side, ec) || fs::file_size(side, ec) > 0;
        if (holdsData) {
            fs::rename(side, to + suffix, ec);
        }
        if (!holdsData || ec) {
            fs::remove(side, ec);
        }
    }
    fs::remove(from + "-shm", ec);
    return true;
}

// Deletes a database and every side file; for a file of ours that must not stay.
void removeWithSideFiles(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        fs::remove(path + suffix, ec);
    }
}

// SQLite's URI form of a path, for opening with parameters.
std::string fileUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri;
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

// ---- opening ------------------------------------------------------------------------------

SettingsStore::SettingsStore(std::string filePath) : filePath_(std::move(filePath)) {
    if (filePath_.empty()) {
        memoryOnly_ = true;
        logLine("no settings file path given; settings are kept in memory for this run only");
        return;
    }
    if (filePath_ == kMemoryPath) {
        memoryOnly_ = true;
        return;
    }
    saveStartUs_ = nowUs();
    waitedUs_ = 0;
    open();
}

SettingsStore::~SettingsStore() {
    closing_ = true;  // no frame waits now: a lock may be waited out longer
    if (batchDepth_ > 0) {
        batchDepth_ = 1;
        commitBatch();
    } else {
        flush();
    }
    if (setUpPending_) {
        // A new file that no save has written yet still becomes a settings database.
        saveStartUs_ = nowUs();
        waitedUs_ = 0;
        finishSetUp();
    }
    if (!unsaved_.empty() && !memoryOnly_) {
        logf("settings file \"%s\" closed with %zu values that could not be written",
             filePath_.c_str(), unsaved_.size());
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

bool SettingsStore::flushInstance() {
    const std::unique_ptr<SettingsStore>& instance = instanceSlot();
    return !instance || instance->flush();
}

void SettingsStore::resetInstance(std::string path) {
    instanceSlot().reset();
    instancePath() = std::move(path);
}

namespace {

// Whether column `i` holds exactly the integer `value`: as an integer, or (a value column of
// TEXT or REAL affinity turns what the store writes into those) as its decimal text or a real
// of no fraction, so that such a table's values are still read, and carried to a fresh file.
bool holdsInt(sqlite3_stmt* stmt, int i, sqlite3_int64 value) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return true;
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i) == static_cast<double>(value);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return text && std::to_string(value) == text;
        }
        default:
            return false;
    }
}

// Whether a result code says the file is no settings database (as opposed to a device that
// refuses now, whose file may be fine).
bool saysCorrupt(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

}  // namespace

int SettingsStore::onBusy(void* self, int) {
    auto* store = static_cast<SettingsStore*>(self);
    const int kBudgetUs = (store->closing_ ? kClosingLockWaitMs : kLockWaitMs) * 1000;
    if (store->waitedUs_ >= kBudgetUs || nowUs() - store->saveStartUs_ >= kBudgetUs) {
        return 0;
    }
    const int step = std::min(2000, kBudgetUs - store->waitedUs_);
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    vfs->xSleep(vfs, step);
    store->waitedUs_ += step;
    return 1;
}

void SettingsStore::open() {
    {
        std::error_code ignored;  // Opening reports the real problem, if any.
        const fs::path folder = fs::path(filePath_).parent_path();
        if (!folder.empty()) {
            fs::create_directories(folder, ignored);
        }
    }
    // Lines for a state of held writes come once: a retry that finds the file as it was says
    // nothing new.
    const bool quiet = held_;
    auto logHeld = [quiet](const std::string& text) {
        if (!quiet) {
            logLine(text);
        }
    };
    std::string line;
    const bool existed = pathExists(filePath_);
    bool made = false;
    Outcome read;
    sqlite3* reader = nullptr;  // the connection that read the file, kept for writing
    std::error_code ec;
    if (fs::is_directory(filePath_, ec)) {
        read = {Verdict::Corrupt, SQLITE_CANTOPEN, "a folder is in the way"};
    } else {
        const int rc = sqlite3_open_v2(filePath_.c_str(), &reader,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // A file made just now, with no journal or WAL of an earlier one beside it, holds
        // nothing to read.
        made = rc == SQLITE_OK && !existed && !pathExists(filePath_ + "-wal") &&
               !pathExists(filePath_ + "-journal");
        if (made) {
            sqlite3_busy_handler(reader, &SettingsStore::onBusy, this);
        }
        read = rc != SQLITE_OK ? Outcome{Verdict::CannotNow, rc, oneLine(sqlite3_errstr(rc))}
               : made          ? Outcome{}
                               : readFile(reader);
        if (read.verdict != Verdict::Ok) {
            sqlite3_close_v2(reader);
            reader = nullptr;
        }
        if (read.verdict == Verdict::CannotNow && existed) {
            std::string fallbackError;
            if (readFallback(fallbackError)) {
                read.verdict = Verdict::Ok;
                fileRead_ = true;
            }
        }
    }

    if (read.verdict == Verdict::Corrupt) {
        std::string movedTo;
        const std::string what =
            "settings file \"" + filePath_ + "\" is not a valid database (" + read.error + ")";
        sqlite3_close_v2(reader);
        reader = nullptr;
        if (!moveAside(movedTo)) {
            held_ = true;
            logHeld(what + " and cannot be moved aside (" + movedTo +
                    "); settings are kept in memory until it can be");
            return;
        }
        fileRead_ = true;
        line = what + "; moved it aside to \"" + movedTo + "\" and started with defaults";
        // Found at a later save: the new file must get all that memory holds, saved or not.
        queueAllValues();
    } else if (read.verdict == Verdict::CannotNow && !fileRead_) {
        held_ = true;
        logHeld("cannot open settings file \"" + filePath_ + "\" (" + read.error +
                "); settings are kept in memory until it can be written");
        return;
    } else {
        fileRead_ = true;
    }

    if (reader && line.empty() && (made || isEmpty(reader))) {
        // A new file: what it holds is known (nothing), and the schema and the journal mode
        // cost a handful of synced writes. Those wait for the first save, or the close.
        db_ = reader;
        setUpPending_ = true;
        return;
    }
    Outcome write = openForWriting(filePath_, reader);
    if (write.verdict == Verdict::Ok) {
        if (!line.empty()) {
            logLine(line);
        }
        return;
    }
    // A file SQLite will not write for good (read-only, or found damaged by the first write
    // although it read whole), or whose table refuses or changes the store's writes: its values
    // go to a new file in its place.
    const bool refuses = write.verdict == Verdict::Refuses;
    const bool forGood =
        (write.code & 0xff) == SQLITE_READONLY || write.verdict == Verdict::Corrupt;
    if ((forGood || refuses) && existed && line.empty() && carryOver(write, refuses)) {
        return;
    }
    held_ = true;
    if (quiet) {
        return;
    }
    if (line.empty()) {
        line = "settings file \"" + filePath_ + "\" cannot be written now (" + write.error +
               "); read its " + std::to_string(values_.size()) + " settings";
    } else {
        line += "; the new file cannot be written now (" + write.error + ")";
    }
    logLine(line + "; changes are kept in memory until it can be written");
}

bool SettingsStore::carryOver(const Outcome& why, bool refuses) {
    std::string movedTo;
    std::string error;
    if (!carryToFreshFile(movedTo, error)) {
        return false;
    }
    logLine("settings file \"" + filePath_ + "\" " +
            (refuses ? "refuses the store's writes (" : "cannot be written (") + why.error +
            "); moved it aside to \"" + movedTo + "\" and carried its " +
            std::to_string(values_.size()) + " settings over to a new file");
    return true;
}

SettingsStore::Outcome SettingsStore::readFile(sqlite3* db) {
    // Reading asks nothing of the device but reads and a shared lock: a plain error here
    // ("unsupported file format", a schema SQLite cannot use) is about what the file holds.
    auto failed = [db](int rc) {
        const bool corrupt = saysCorrupt(rc) || (rc & 0xff) == SQLITE_ERROR;
        return Outcome{corrupt ? Verdict::Corrupt : Verdict::CannotNow, rc,
                       oneLine(sqlite3_errmsg(db))};
    };
    sqlite3_busy_handler(db, &SettingsStore::onBusy, this);
    // The full check: the quick one misses rows out of key order, where lookups then find
    // nothing or the wrong row. A settings file holds a few hundred rows at most.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(stmt);
        return failed(rc);
    }
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const std::string verdictText = verdict ? verdict : "";
    sqlite3_finalize(stmt);
    if (verdictText != "ok") {
        return {Verdict::Corrupt, SQLITE_CORRUPT, oneLine("integrity check: " + verdictText)};
    }

    // Asked of SQLite's own name lookup, not by matching the schema's text: the schema may spell
    // "table" or "settings" in any case and SQLite still finds the table, so must this, or the
    // table is read as none and then written into, its values never read back.
    rc = sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info('settings') LIMIT 1", -1, &stmt,
                            nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    if (rc == SQLITE_DONE) {
        return {};  // a new or empty database: nothing stored yet
    }
    if (rc != SQLITE_ROW) {
        return failed(rc);
    }
    // Preparing reads the schema, so a table of another shape is caught here; it is no
    // settings table, whatever its name.
    rc = sqlite3_prepare_v2(db, kUpsert, -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &stmt, nullptr);
    }
    if (rc != SQLITE_OK) {
        return failed(rc);
    }
    std::map<std::string, int> found;
    std::set<std::string> notInts;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const std::string key(text ? text : "",
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        const sqlite3_int64 stored = sqlite3_column_int64(stmt, 1);
        if (!holdsInt(stmt, 1, stored) || stored < std::numeric_limits<int>::min() ||
            stored > std::numeric_limits<int>::max()) {
            notInts.insert(key);
        } else {
            found[key] = static_cast<int>(stored);
        }
    }
    if (rc != SQLITE_DONE) {
        const Outcome outcome = failed(rc);
        sqlite3_finalize(stmt);
        return outcome;
    }
    sqlite3_finalize(stmt);
    // What the game wrote while the file could not be read wins over what the file holds.
    for (auto& [key, value] : found) {
        if (!isUnsaved(key)) {
            values_[key] = value;
        }
    }
    for (const std::string& key : notInts) {
        if (!values_.count(key)) {
            notInts_.insert(key);
        }
    }
    return {};
}

bool SettingsStore::readFallback(std::string& error) {
    // Read-only first: no write is needed to read (a full disk, a read-only folder). Then the
    // file alone, without locks or the -wal index, for when even those cannot be made.
    const std::string uris[] = {fileUri(filePath_), fileUri(filePath_) + "?immutable=1"};
    for (const std::string& uri : uris) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        const Outcome outcome =
            rc == SQLITE_OK ? readFile(db) : Outcome{Verdict::CannotNow, rc, sqlite3_errstr(rc)};
        sqlite3_close_v2(db);
        if (outcome.verdict == Verdict::Ok) {
            return true;
        }
        error = outcome.error;
    }
    return false;
}

bool SettingsStore::isEmpty(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    bool empty = sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr) == SQLITE_OK &&
                 sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int64(stmt, 0) == 0;
    sqlite3_finalize(stmt);
    return empty;
}

SettingsStore::Outcome SettingsStore::finishSetUp() {
    sqlite3* db = db_;
    db_ = nullptr;
    setUpPending_ = false;
    return openForWriting(filePath_, db, true);
}

SettingsStore::Outcome SettingsStore::openForWriting(const std::string& path, sqlite3* db,
                                                     bool empty) {
    closeDb();
    int rc = db ? SQLITE_OK
                : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr);
    auto failed = [&db](int code, const char* message) {
        Outcome outcome{saysCorrupt(code) ? Verdict::Corrupt : Verdict::CannotNow, code,
                        oneLine(message ? message : sqlite3_errstr(code))};
        sqlite3_close_v2(db);
        db = nullptr;
        return outcome;
    };
    if (rc != SQLITE_OK) {
        return failed(rc, sqlite3_errstr(rc));
    }
    sqlite3_busy_handler(db, &SettingsStore::onBusy, this);
    // A commit that leaves the WAL longer than this many pages copies it into the database at
    // once (without waiting for readers), and the next commit starts the WAL from its
    // beginning: it stays a few pages long, where the default lets it grow to 4 MB.
    sqlite3_wal_autocheckpoint(db, kCheckpointPages);
    sqlite3_stmt* upsert = nullptr;
    // SQLite opens a file of a newer format, or a write-protected one, for reading alone, and
    // says so only at the first write. The probe, a write that changes nothing, finds out now.
    // WAL with synchronous=NORMAL: a commit is complete once it is in the WAL, which survives
    // a killed process; only a power cut can lose the last commits, and the file stays
    // consistent.
    // An empty file takes the journal mode first: the switch is one synced transaction of its
    // own whatever the order, and the table then goes to the WAL instead of costing a second.
    constexpr const char* kCreate =
        "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL) "
        "WITHOUT ROWID";
    constexpr const char* kProbe = nullptr;  // probeWrites()
    constexpr const char* kWal = "PRAGMA journal_mode=WAL";
    constexpr const char* kNormal = "PRAGMA synchronous=NORMAL";
    const std::initializer_list<const char*> existing = {kCreate, kProbe, kWal, kNormal};
    const std::initializer_list<const char*> fresh = {kWal, kNormal, kCreate, kProbe};
    for (const char* sql : empty ? fresh : existing) {
        if (sql == kProbe) {
            Outcome probe = probeWrites(db);
            if (probe.verdict != Verdict::Ok) {
                sqlite3_close_v2(db);
                return probe;
            }
            continue;
        }
        char* message = nullptr;
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            if (!sqlite3_get_autocommit(db)) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            return failed(rc, text.c_str());
        }
    }
    rc = sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    if (rc != SQLITE_OK) {
        return failed(rc, sqlite3_errmsg(db));
    }
    db_ = db;
    upsertStmt_ = upsert;
    return {};
}

SettingsStore::Outcome SettingsStore::probeWrites(sqlite3* db) {
    // Writes a key the game never uses twice (an insert, then an update, of the two ends of an
    // int) and reads it back, then takes it all back. A write-protected file or one of a newer
    // format refuses the first write (read-only); a table that SQLite reads but whose columns,
    // checks or triggers refuse such writes, or whose value column turns them into text or
    // reals, is found now rather than by every save of the run.
    constexpr const char* kKey = "\x1f probe";
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* read = nullptr;
    // A transaction of its own, rolled back whole: a commit, even of nothing, would write the
    // file's change counter, and a file found damaged here is moved aside as it was.
    int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db, kUpsert, -1, &upsert, nullptr);
    }
    for (const int value : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        if (rc != SQLITE_OK) {
            break;
        }
        sqlite3_bind_text(upsert, 1, kKey, -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 2, value);
        rc = sqlite3_step(upsert);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        sqlite3_reset(upsert);
    }
    std::string error = rc == SQLITE_OK ? "" : oneLine(sqlite3_errmsg(db));
    if (rc == SQLITE_OK) {
        rc =
            sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &read, nullptr);
        sqlite3_bind_text(read, 1, kKey, -1, SQLITE_STATIC);
        const bool same = rc == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW &&
                          sqlite3_column_type(read, 0) == SQLITE_INTEGER &&
                          sqlite3_column_int64(read, 0) == std::numeric_limits<int>::min();
        if (rc == SQLITE_OK && !same) {
            rc = SQLITE_CONSTRAINT;
            error = "a value written reads back changed";
        } else if (rc != SQLITE_OK) {
            error = oneLine(sqlite3_errmsg(db));
        }
    }
    sqlite3_finalize(read);
    sqlite3_finalize(upsert);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        return {};
    }
    const int primary = rc & 0xff;
    const Verdict verdict = primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH
                                ? Verdict::Refuses
                            : saysCorrupt(rc) ? Verdict::Corrupt
                                              : Verdict::CannotNow;
    return {verdict, rc, error};
}

bool SettingsStore::carryToFreshFile(std::string& movedTo, std::string& error) {
    // The new file is written in full under another name before the old one moves: a kill, or
    // a failure, at any step leaves a readable file at the path.
    const std::string fresh = filePath_ + ".new";
    removeWithSideFiles(fresh);
    const Values written = unsaved_;
    auto giveUp = [&](std::string why) {
        unsaved_ = written;
        error = std::move(why);
        return false;
    };
    queueAllValues();
    Outcome outcome = openForWriting(fresh);
    if (outcome.verdict != Verdict::Ok || !writeUnsaved(outcome)) {
        closeDb();
        removeWithSideFiles(fresh);
        return giveUp(outcome.error);
    }
    closeDb();  // checkpoints and deletes the new file's WAL
    if (!moveAside(movedTo)) {
        removeWithSideFiles(fresh);
        return giveUp(movedTo);
    }
    std::string renameError;
    if (!renameWithSideFiles(fresh, filePath_, renameError)) {
        // Put the original back; its values are still all in memory.
        std::string ignored;
        renameWithSideFiles(movedTo, filePath_, ignored);
        return giveUp(renameError);
    }
    if (openForWriting(filePath_).verdict != Verdict::Ok) {
        return giveUp("the new file cannot be opened");
    }
    // The game's own writes among them are on disk now: told as a save tells them.
    unsaved_ = written;
    reportSaved();
    notInts_.clear();
    return true;
}

void SettingsStore::closeDb() {
    sqlite3_finalize(upsertStmt_);
    upsertStmt_ = nullptr;
    setUpPending_ = false;
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SettingsStore::moveAside(std::string& movedTo) {
    closeDb();
    const std::string base = filePath_ + ".corrupt-" + std::to_string(std::time(nullptr));
    std::string target = base;
    for (int n = 2; pathExists(target); ++n) {
        target = base + "-" + std::to_string(n);
    }
    std::string error;
    if (!renameWithSideFiles(filePath_, target, error)) {
        movedTo = error;
        return false;
    }
    movedTo = target;
    return true;
}

// ---- values -------------------------------------------------------------------------------

bool SettingsStore::isUnsaved(const std::string& key) const {
    return std::any_of(unsaved_.begin(), unsaved_.end(),
                       [&key](const auto& written) { return written.first == key; });
}

void SettingsStore::queueAllValues() {
    for (const auto& [key, value] : values_) {
        if (!isUnsaved(key)) {
            unsaved_.emplace_back(key, value);
        }
    }
}

int SettingsStore::getInt(const std::string& key, int defaultValue) const {
    const auto found = values_.find(key);
    if (found != values_.end()) {
        return found->second;
    }
    if (notInts_.count(key)) {
        logf("setting \"%s\" in \"%s\" is not an int; using %d", key.c_str(), filePath_.c_str(),
             defaultValue);
    }
    return defaultValue;
}

bool SettingsStore::setInt(const std::string& key, int value) {
    values_[key] = value;
    notInts_.erase(key);
    const auto written = std::find_if(unsaved_.begin(), unsaved_.end(),
                                      [&key](const auto& pair) { return pair.first == key; });
    if (written != unsaved_.end()) {
        written->second = value;
    } else {
        unsaved_.emplace_back(key, value);
    }
    return batchDepth_ > 0 || flush();
}

bool SettingsStore::getBool(const std::string& key, bool defaultValue) const {
    return getInt(key, defaultValue ? 1 : 0) != 0;
}

bool SettingsStore::setBool(const std::string& key, bool value) {
    return setInt(key, value ? 1 : 0);
}

// ---- saving -------------------------------------------------------------------------------

bool SettingsStore::writeUnsaved(Outcome& outcome) {
    auto failed = [&](int rc) {
        const int primary = rc & 0xff;
        outcome = {primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH ? Verdict::Refuses
                   : saysCorrupt(rc)                                          ? Verdict::Corrupt
                                                                              : Verdict::CannotNow,
                   rc, oneLine(sqlite3_errmsg(db_))};
        sqlite3_reset(upsertStmt_);
        if (!sqlite3_get_autocommit(db_)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return false;
    };
    // IMMEDIATE takes the write lock first: the one wait of a save is here.
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return failed(rc);
    }
    for (const auto& [key, value] : unsaved_) {
        sqlite3_bind_text(upsertStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsertStmt_, 2, value);
        rc = sqlite3_step(upsertStmt_);
        sqlite3_reset(upsertStmt_);
        sqlite3_clear_bindings(upsertStmt_);
        if (rc != SQLITE_DONE) {
            return failed(rc);
        }
    }
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return failed(rc);
    }
    return true;
}

bool SettingsStore::flush() {
    if (memoryOnly_) {
        reportSaved();
        return true;
    }
    if (unsaved_.empty()) {
        return true;
    }
    saveStartUs_ = nowUs();
    waitedUs_ = 0;
    Outcome outcome;
    bool saved = false;
    if (!fileRead_) {
        // The file could not be read when the store opened: read it (or move it aside) before
        // anything is written over it.
        open();
    } else if (!db_) {
        outcome = openForWriting(filePath_);
    }
    if (setUpPending_) {
        outcome = finishSetUp();
    }
    if (db_) {
        saved = writeUnsaved(outcome);
        if (!saved && (outcome.code & 0xff) == SQLITE_FULL) {
            // The WAL may hold pages a checkpoint can give back: one more try with that room.
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            saved = writeUnsaved(outcome);
        }
    } else if (outcome.error.empty()) {
        outcome = {Verdict::CannotNow, SQLITE_CANTOPEN, "the file cannot be opened"};
    }
    if (!saved && outcome.verdict == Verdict::Refuses && fileRead_ && carryOver(outcome, true)) {
        // A check or trigger that only some keys meet: the table goes now, its values with it.
        held_ = false;
        return true;
    }
    if (!saved) {
        const int primary = outcome.code & 0xff;
        if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED && primary != SQLITE_FULL) {
            closeDb();  // opened again at the next try, which sees the device as it is then
        }
        if (outcome.verdict == Verdict::Corrupt) {
            fileRead_ = false;  // the next try checks the file again, and moves it aside if bad
        }
        hold(outcome);
        return false;
    }
    if (held_) {
        held_ = false;
        logf("settings file \"%s\" can be written again; the settings kept in memory are saved",
             filePath_.c_str());
    }
    reportSaved();
    return true;
}

void SettingsStore::reportSaved() {
    const Values written = std::move(unsaved_);
    unsaved_.clear();
    for (const auto& [key, value] : written) {
        Trace::getInstance().emit("store", {{"key", key}, {"value", value}});
        if (observer_) {
            observer_(key, value);
        }
    }
}

void SettingsStore::hold(const Outcome& outcome) {
    if (held_) {
        return;
    }
    held_ = true;
    logf(
        "cannot save settings to \"%s\" (%s); %zu values are kept in memory and saved when it "
        "can be written",
        filePath_.c_str(), outcome.error.c_str(), unsaved_.size());
}

void SettingsStore::beginBatch() {
    ++batchDepth_;
}

bool SettingsStore::commitBatch() {
    if (batchDepth_ == 0) {
        logf("settings batch in \"%s\": commit without a matching begin", filePath_.c_str());
        return false;
    }
    if (--batchDepth_ > 0) {
        return true;
    }
    return flush();
}

}  // namespace eng
