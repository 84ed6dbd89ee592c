// The game's persistent settings and progress: integer and boolean values by key, kept in one
// SQLite file that survives the process being killed. Owned by whoever constructs it; the game
// uses the process-wide instance (getInstance()). Main thread only.
//
// The values live in memory: they are read from the file once, at opening, and every write
// goes to memory first and then to the file, one transaction per save. A device that cannot
// write now (full, an I/O error, read-only, another process holding the lock) never costs a
// value: the writes it refused stay in memory, are read back from there, and go to the file at
// the next save that can write it (and at flush(), which the game calls before it may be
// killed). Only a file SQLite calls corrupt, or one that is not a settings database, is moved
// aside. No save waits for a lock longer than kLockWaitMs, but the last one, at closing, which
// waits up to kClosingLockWaitMs.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class SettingsStore {
public:
    /// The longest a save waits, in all, for a lock another connection holds; then the save's
    /// values stay in memory for the next one.
    static constexpr int kLockWaitMs = 30;
    /// The longest the last save, at closing, waits for a lock: no frame is waiting then.
    static constexpr int kClosingLockWaitMs = 2000;

    // --- Opening ---------------------------------------------------------------------------

    /// Opens the database at `filePath`, creating it (and its folder) when missing, and reads
    /// every value. A new (empty) file gets its table and journal mode at the first save, or
    /// at closing when nothing was saved: opening it writes nothing. Never throws for bad
    /// files; each case below logs one line:
    /// - A file SQLite calls corrupt or not a database, one whose table has another shape, or a
    ///   folder where the file should be, is renamed to `<file>.corrupt-<unix seconds>` (with a
    ///   non-empty -wal or -journal beside it; its -shm index is deleted) and a fresh store
    ///   starts with defaults.
    /// - A valid file that this SQLite cannot write for good (a newer format, a write-protected
    ///   file), or whose table refuses or changes the store's writes (an extra NOT NULL column,
    ///   a CHECK, a trigger, a value column that turns ints into text or reals; found by a
    ///   write read back and taken back at opening, or by a save refused later), has its values
    ///   copied to a new file, which then takes its place; the original is kept aside as above.
    ///   Should that copy fail, the file is handled as the next case.
    /// - A file, or a folder, that cannot be written now (full, I/O error, read-only, locked):
    ///   its values are read (read-only if need be; when even that needs a write, from the main
    ///   file alone, without its -wal) and writes stay in memory until a save can write them.
    ///   If nothing can be read either, the store starts with defaults in memory and tries the
    ///   file again at each save, reading it before anything is written over it (what the game
    ///   wrote meanwhile wins).
    /// A path of "" (with one line) or ":memory:" makes a store in memory only, for this run.
    explicit SettingsStore(std::string filePath);
    /// Commits a batch left open and makes a last attempt to write what is still in memory
    /// (one line if some of it never reached the file); then closes the database.
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// Where the game keeps its settings: FileUtils' data folder + "settings.db" (creates the
    /// data folder).
    static std::string defaultPath();

    /// The process-wide store, opened on first use at the path given to resetInstance, or at
    /// defaultPath(). Main thread only.
    static SettingsStore& getInstance();
    /// Closes the process-wide store (as its destructor does); the next getInstance() opens
    /// `path`, or defaultPath() when `path` is "". The write observer is not carried over.
    static void resetInstance(std::string path = "");

    /// flush() on the process-wide store if it is open (opens none); true when nothing is left
    /// unsaved.
    static bool flushInstance();

    /// The path given at construction.
    const std::string& getFilePath() const { return filePath_; }
    /// True while saves reach the file: it is open for writing and nothing waits in memory.
    /// False for a store kept in memory (no path, ":memory:") and while writes are held back.
    bool isPersistent() const { return db_ != nullptr && unsaved_.empty() && !held_; }
    /// The number of values written that are not in the file yet.
    std::size_t unsavedCount() const { return unsaved_.size(); }

    // --- Values ----------------------------------------------------------------------------

    /// The value last written under `key` (saved or not), or `defaultValue` when the key is
    /// missing. A stored value that is not an int logs one line and reads as `defaultValue`.
    /// Never touches the disk.
    int getInt(const std::string& key, int defaultValue = 0) const;
    /// Stores `value` under `key`: in memory at once, on disk right away or at the end of the
    /// current batch. Returns true when the value is on disk (or, in a batch, held for its
    /// commit); false when the file could not take it now: the value is then kept in memory
    /// (getInt returns it) and written by the next save that can (see flush()).
    bool setInt(const std::string& key, int value);
    /// getInt read as a bool (stored as 0/1; any non-zero value reads as true).
    bool getBool(const std::string& key, bool defaultValue = false) const;
    /// setInt(key, value ? 1 : 0).
    bool setBool(const std::string& key, bool value);

    /// Writes every value still held in memory, as one transaction, waiting at most
    /// kLockWaitMs for a lock; on a full disk it checkpoints the WAL (which gives its room back)
    /// and tries once more. True when nothing is left unsaved. When the device still cannot
    /// take them the values stay in memory and false is returned; the first such failure logs
    /// one line, and so does the save that finally writes them. A store in memory only takes
    /// every save at once (true).
    bool flush();

    // --- Batches ---------------------------------------------------------------------------

    /// Groups every write until the matching commitBatch() into one save: on disk they appear
    /// all together or not at all, and a kill in between leaves none of them. Nested batches
    /// join the outermost one. Nothing reaches the disk before the commit.
    void beginBatch();
    /// Ends one beginBatch(). The outermost one saves (as flush() does) and returns its result:
    /// on false the batch's values stay in memory for the next save. Inner ones return true:
    /// their outcome is that of the outermost. Without an open batch: logs, returns false.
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

    /// Called with each write once it is on disk, in the order of writing (a key written twice
    /// before a save is reported once, with its last value). An empty function removes it.
    using WriteObserver = std::function<void(const std::string& key, int value)>;
    void setWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

private:
    using Values = std::vector<std::pair<std::string, int>>;
    // What opening or reading a file came to. Corrupt: the file is not a settings database.
    // CannotNow: the device refused (full, I/O, read-only, busy); the file may well be fine.
    // Refuses: the table takes no write of the store's, or changes it (a constraint, a trigger,
    // a value column of another affinity); it is carried to a fresh file, as one of another shape.
    enum class Verdict { Ok, Corrupt, CannotNow, Refuses };
    struct Outcome {
        Verdict verdict = Verdict::Ok;
        int code = 0;  // SQLite's result code
        std::string error;
    };

    void open();
    Outcome readFile(sqlite3* db);
    // Makes `db` (opened here when null) the store's connection for writing; closes it on failure.
    // `empty`: the file holds no page yet.
    Outcome openForWriting(const std::string& path, sqlite3* db = nullptr, bool empty = false);
    // The connection kept from opening an empty file, made ready for writing.
    Outcome finishSetUp();
    // True when the file behind `db` holds no page yet.
    static bool isEmpty(sqlite3* db);
    bool readFallback(std::string& error);
    bool carryToFreshFile(std::string& movedTo, std::string& error);
    // carryToFreshFile with its one line naming `why`; false (nothing logged) when it failed.
    bool carryOver(const Outcome& why, bool refuses);
    // A write that changes nothing, read back: Refuses when the table will not take it whole.
    Outcome probeWrites(sqlite3* db);
    void closeDb();
    bool moveAside(std::string& movedTo);
    bool writeUnsaved(Outcome& outcome);
    void hold(const Outcome& outcome);
    bool isUnsaved(const std::string& key) const;
    // Adds every value in memory to the unsaved ones: for a new file that must hold them all.
    void queueAllValues();
    // Empties unsaved_, telling the trace and the observer of each value.
    void reportSaved();
    static int onBusy(void* store, int count);

    std::string filePath_;
    bool memoryOnly_ = false;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsertStmt_ = nullptr;
    int batchDepth_ = 0;
    bool held_ = false;      // writes cannot reach the file; the state's line was logged
    bool closing_ = false;   // the destructor's last save: lock waits of kClosingLockWaitMs
    bool fileRead_ = false;  // the file's values are in memory (or it was moved aside)
    // db_ is an empty file's connection, read but not yet made ready for writing.
    bool setUpPending_ = false;
    int waitedUs_ = 0;  // lock waits of the current save
    long long saveStartUs_ = 0;
    std::map<std::string, int> values_;  // every known value, saved or not
    std::set<std::string> notInts_;      // keys whose stored value is not an int
    Values unsaved_;                     // written, not on disk yet, in order of writing
    WriteObserver observer_;
};

}  // namespace eng
