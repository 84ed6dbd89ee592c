// The game's persistent settings and progress: integer and boolean values by key, kept in one
// SQLite file that survives the process being killed. Owned by whoever constructs it; the game
// uses the process-wide instance (getInstance()). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class SettingsStore {
public:
    // --- Opening ---------------------------------------------------------------------------

    /// Opens the database at `filePath`, creating it (and its folder) when missing. A file that
    /// is not a readable, valid settings database is renamed to `<file>.corrupt-<unix seconds>`
    /// (with its -wal and -shm companions) and a fresh store starts with defaults; if no file
    /// can be created there, the store lives in memory for this run. Each of these cases logs
    /// one line; the constructor never throws for bad files.
    explicit SettingsStore(std::string filePath);
    /// Commits a batch left open, then closes the database.
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// Where the game keeps its settings: FileUtils' data folder + "settings.db" (creates the
    /// data folder).
    static std::string defaultPath();

    /// The process-wide store, opened on first use at the path given to resetInstance, or at
    /// defaultPath(). Main thread only.
    static SettingsStore& getInstance();
    /// Closes the process-wide store (committing any open batch); the next getInstance() opens
    /// `path`, or defaultPath() when `path` is "". The write observer is not carried over.
    static void resetInstance(std::string path = "");

    /// The path given at construction.
    const std::string& getFilePath() const { return filePath_; }
    /// False when the file could not be opened or created and values last only for this run.
    bool isPersistent() const { return persistent_; }

    // --- Values ----------------------------------------------------------------------------

    /// The value stored under `key`, or `defaultValue` when the key is missing. A stored value
    /// that is not an int, or a read error, logs one line and returns `defaultValue`.
    int getInt(const std::string& key, int defaultValue = 0);
    /// Stores `value` under `key`: on disk right away, or at the end of the current batch.
    /// Returns false, with one log line naming the key and SQLite's message, when the write
    /// failed; the stored value is then whatever it was before. If SQLite had to roll back the
    /// open batch because of that failure, the batch's earlier writes are lost too; the line
    /// says so and the rest of the batch is written value by value.
    bool setInt(const std::string& key, int value);
    /// getInt read as a bool (stored as 0/1; any non-zero value reads as true).
    bool getBool(const std::string& key, bool defaultValue = false);
    /// setInt(key, value ? 1 : 0).
    bool setBool(const std::string& key, bool value);

    // --- Batches ---------------------------------------------------------------------------

    /// Groups every write until the matching commitBatch() into one transaction: on disk they
    /// appear all together or not at all, and a kill in between leaves none of them. Nested
    /// batches join the outermost one. If the transaction cannot be started (logged), writes
    /// go to disk one by one.
    void beginBatch();
    /// Ends one beginBatch(). The outermost one commits; if the commit fails, the batch is rolled
    /// back, one line is logged and false is returned (the store stays usable). Inner ones return
    /// true: their outcome is that of the outermost. Without an open batch: logs, returns false.
    bool commitBatch();
    /// True while a batch is open.
    bool inBatch() const { return batchDepth_ > 0; }

    /// Scoped batch: begins in the constructor and commits in commit() or, at the latest, in
    /// the destructor. It groups writes; it is not a rollback tool: leaving the scope early, by
    /// return or exception, still commits what was written.
    class Batch {
    public:
        explicit Batch(SettingsStore& store) : store_(store) { store_.beginBatch(); }
        ~Batch() {
            if (!committed_) {
                store_.commitBatch();
            }
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        /// Commits now (see commitBatch); later calls return true and do nothing.
        bool commit() {
            if (committed_) {
                return true;
            }
            committed_ = true;
            return store_.commitBatch();
        }

    private:
        SettingsStore& store_;
        bool committed_ = false;
    };

    // --- Observing writes ------------------------------------------------------------------

    /// Called with each write once it is on disk: right after setInt/setBool outside a batch,
    /// at the successful commit inside one (never for writes that were rolled back). An empty
    /// function removes it.
    using WriteObserver = std::function<void(const std::string& key, int value)>;
    void setWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

private:
    // ReadOnly: SQLite reads the file but will not write it (a newer file format, or a
    // write-protected file); its values were read into carried_.
    enum class OpenResult { Ok, Corrupt, ReadOnly, Unavailable };

    OpenResult openAt(const std::string& path, std::string& error);
    void closeDb();
    bool moveAside(std::string& movedTo);
    std::vector<std::pair<std::string, int>> readAllValues();
    bool exec(const char* sql, std::string& error);
    void notify(const std::string& key, int value);
    void dropLostBatch();

    std::string filePath_;
    bool persistent_ = false;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* selectStmt_ = nullptr;
    sqlite3_stmt* upsertStmt_ = nullptr;
    int batchDepth_ = 0;
    bool transactionOpen_ = false;
    std::vector<std::pair<std::string, int>> pendingWrites_;
    std::vector<std::pair<std::string, int>> carried_;
    WriteObserver observer_;
};

}  // namespace eng
