#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "fault_vfs.h"

namespace fs = std::filesystem;
using eng::SettingsStore;
using eng::test::Fault;

namespace {

// A second connection, as another process would see the file.
class RawDb {
public:
    explicit RawDb(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == 0; }
    std::optional<long long> value(const std::string& key) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE key = ?1", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::optional<long long> result;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            result = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
        return result;
    }
    int rowCount() {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM settings", -1, &stmt, nullptr);
        const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return count;
    }

private:
    sqlite3* db_ = nullptr;
};

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "eng-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "settings.db").string();
        eng::FileUtils::getInstance().reset();
        previousSink_ =
            eng::setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
    }
    void TearDown() override {
        SettingsStore::resetInstance();
        eng::setLogSink(std::move(previousSink_));
        eng::FileUtils::getInstance().reset();
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    std::vector<std::string> filesStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    // The store at `path` cannot be created: one line, and values still work for this run.
    void expectMemoryFallback(const std::string& path) {
        logs_.clear();
        SettingsStore store(path);
        EXPECT_FALSE(store.isPersistent());
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find(path), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find("memory"), std::string::npos) << logs_[0];
        EXPECT_FALSE(store.setInt("level", 2));  // not on disk, but kept
        EXPECT_EQ(store.getInt("level"), 2);
        EXPECT_EQ(store.unsavedCount(), 1u);
        EXPECT_EQ(logs_.size(), 1u);
        EXPECT_FALSE(fs::exists(path));
    }

    // Every file in the folder that a moved-aside database left.
    std::vector<std::string> movedAside() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    eng::test::FaultVfs vfs_;  // the default VFS of every test here: it passes through until armed
    fs::path dir_;
    std::string path_;
    std::vector<std::string> logs_;
    eng::LogSink previousSink_;
};

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SettingsStoreTest, ValuesRoundTripAndSurviveReopen) {
    const std::vector<std::pair<std::string, int>> ints = {
        {"level", 7},     {"zero", 0},      {"negative", -12},
        {"max", INT_MAX}, {"min", INT_MIN}, {"key with 'quotes'; DROP TABLE settings; --", 5}};
    {
        SettingsStore store(path_);
        EXPECT_TRUE(store.isPersistent());
        EXPECT_EQ(store.getInt("level"), 0);
        EXPECT_EQ(store.getInt("level", 3), 3);
        EXPECT_FALSE(store.getBool("sound"));
        EXPECT_TRUE(store.getBool("sound", true));

        for (const auto& [key, value] : ints) {
            EXPECT_TRUE(store.setInt(key, value));
        }
        EXPECT_TRUE(store.setInt("level", 8));  // overwrite
        EXPECT_TRUE(store.setBool("sound", false));
        EXPECT_TRUE(store.setBool("music", true));
    }
    SettingsStore store(path_);
    for (const auto& [key, value] : ints) {
        EXPECT_EQ(store.getInt(key, 99), key == "level" ? 8 : value) << key;
    }
    EXPECT_FALSE(store.getBool("sound", true));
    EXPECT_TRUE(store.getBool("music"));
    EXPECT_EQ(store.getInt("music"), 1);
    EXPECT_EQ(RawDb(path_).rowCount(), static_cast<int>(ints.size()) + 2);
    EXPECT_TRUE(logs_.empty());
}

TEST_F(SettingsStoreTest, NonIntegerValueGivesDefaultAndOneLine) {
    { SettingsStore store(path_); }
    ASSERT_TRUE(
        RawDb(path_).exec("INSERT INTO settings VALUES('name', 'text'), ('huge', 10000000000)"));
    SettingsStore store(path_);
    for (const char* key : {"name", "huge"}) {
        logs_.clear();
        EXPECT_EQ(store.getInt(key, 4), 4) << key;
        ASSERT_EQ(logs_.size(), 1u) << key;
        EXPECT_NE(logs_[0].find(key), std::string::npos) << logs_[0];
    }
}

TEST_F(SettingsStoreTest, TableNamedInAnotherCaseIsReadAndKeepsItsWrites) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Settings(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
                           "INSERT INTO Settings VALUES('coin', 37)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        SettingsStore store(path_);
        EXPECT_EQ(store.getInt("coin"), 37);
        EXPECT_TRUE(store.setInt("coin", 38));
    }
    EXPECT_EQ(SettingsStore(path_).getInt("coin"), 38);
}

TEST_F(SettingsStoreTest, BatchIsOneTransaction) {
    SettingsStore store(path_);
    std::vector<std::pair<std::string, int>> observed;
    store.setWriteObserver(
        [&](const std::string& key, int value) { observed.emplace_back(key, value); });
    RawDb other(path_);

    ASSERT_TRUE(store.setInt("outside", 1));
    EXPECT_EQ(other.value("outside"), 1);
    EXPECT_EQ(observed.size(), 1u);

    {
        SettingsStore::Batch batch(store);
        EXPECT_TRUE(store.setInt("a", 1));
        {
            SettingsStore::Batch inner(store);  // joins the outer batch
            EXPECT_TRUE(store.setInt("b", 2));
            EXPECT_TRUE(inner.commit());
        }
        EXPECT_TRUE(store.setBool("c", true));
        EXPECT_EQ(store.getInt("b"), 2);  // the store sees its own pending writes
        EXPECT_EQ(other.rowCount(), 1);
        EXPECT_EQ(observed.size(), 1u);  // nothing reported before it is on disk
        // No commit(): leaving the scope commits anyway.
    }
    EXPECT_EQ(other.rowCount(), 4);
    EXPECT_EQ(other.value("c"), 1);
    EXPECT_EQ(observed, (std::vector<std::pair<std::string, int>>{
                            {"outside", 1}, {"a", 1}, {"b", 2}, {"c", 1}}));

    store.beginBatch();
    store.setInt("d", 4);
    EXPECT_EQ(other.value("d"), std::nullopt);
    EXPECT_TRUE(store.commitBatch());
    EXPECT_EQ(other.value("d"), 4);
    EXPECT_TRUE(logs_.empty());

    EXPECT_FALSE(store.commitBatch());  // no batch open
    EXPECT_EQ(logs_.size(), 1u);
}

// Another process holds the write lock through a save: the save waits once, briefly, keeps its
// values, says so in one line, and lands with the next save once the lock is gone.
TEST_F(SettingsStoreTest, LockedFileCostsOneShortWaitAndTheSaveLandsLater) {
    SettingsStore store(path_);
    ASSERT_TRUE(store.setInt("stars", 3));
    std::vector<std::pair<std::string, int>> reports;
    store.setWriteObserver(
        [&](const std::string& key, int value) { reports.emplace_back(key, value); });

    RawDb other(path_);
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    vfs_.resetSlept();
    bool saved = true;
    {
        SettingsStore::Batch batch(store);
        for (int i = 0; i < 38; ++i) {
            store.setInt("k" + std::to_string(i), i);
        }
        store.setInt("stars", 4);
        saved = batch.commit();
    }
    EXPECT_FALSE(saved);
    // The waits of that save, all of them: one, and short (the VFS counts what SQLite slept).
    EXPECT_LE(vfs_.sleptUs(), 50'000);
    EXPECT_GT(vfs_.sleptUs(), 0);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find(path_), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("locked"), std::string::npos) << logs_[0];
    EXPECT_EQ(store.getInt("stars"), 4);  // memory keeps it
    EXPECT_EQ(store.unsavedCount(), 39u);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(other.value("stars"), 3);

    // Still locked: the next save waits as briefly and says nothing new.
    vfs_.resetSlept();
    EXPECT_FALSE(store.setInt("stars", 5));
    EXPECT_LE(vfs_.sleptUs(), 50'000);
    EXPECT_EQ(logs_.size(), 1u);

    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_TRUE(store.setInt("stars", 6));
    EXPECT_TRUE(store.isPersistent());
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_NE(logs_[1].find("written again"), std::string::npos) << logs_[1];
    EXPECT_EQ(other.value("stars"), 6);
    EXPECT_EQ(other.value("k37"), 37);
    EXPECT_EQ(reports.size(), 39u);
    EXPECT_EQ(reports.front(), (std::pair<std::string, int>{"k0", 0}));
}

enum class Outcome { FreshStore, MovedAside };

struct BadFileCase {
    const char* name;
    // Puts the bad file at the path; returns the bytes expected in the moved-aside file.
    std::function<std::string(const std::string& path)> make;
    Outcome outcome;
};

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideAndDefaultsStart) {
    const auto writeBytes = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return bytes;
    };
    const auto makeRealDatabase = [](const std::string& path) {
        SettingsStore store(path);
        SettingsStore::Batch batch(store);
        for (int i = 0; i < 2000; ++i) {
            store.setInt("key" + std::to_string(i), i);
        }
    };
    const std::vector<BadFileCase> cases = {
        {"garbage bytes",
         [&](const std::string& path) { return writeBytes(path, std::string(5000, '\x5a')); },
         Outcome::MovedAside},
        {"truncated database",
         [&](const std::string& path) {
             makeRealDatabase(path);
             fs::resize_file(path, fs::file_size(path) / 2);
             return readBytes(path);
         },
         Outcome::MovedAside},
        {"database cut inside its header",
         [&](const std::string& path) {
             makeRealDatabase(path);
             fs::resize_file(path, 60);
             return readBytes(path);
         },
         Outcome::MovedAside},
        // SQLite never gets to touch this one's WAL, which must then move along with it.
        {"folder in the way",
         [&](const std::string& path) {
             fs::create_directories(fs::path(path) / "inner");
             writeBytes(path + "-wal", "stale companion");
             return std::string();
         },
         Outcome::MovedAside},
        // Opening must not write to it first (a journal mode switch rewrites the header).
        {"table of another shape",
         [&](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db,
                          "CREATE TABLE settings(k TEXT, v TEXT); INSERT INTO settings "
                          "VALUES('coins', 'many')",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return readBytes(path);
         },
         Outcome::MovedAside},
        // Sorted under one collation, declared under another: lookups then find the wrong rows,
        // and only the full integrity check notices.
        {"rows out of key order",
         [&](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db,
                          "CREATE TABLE settings(key TEXT PRIMARY KEY COLLATE NOCASE, value "
                          "INTEGER NOT NULL) WITHOUT ROWID; INSERT INTO settings VALUES('a', 1), "
                          "('B', 2), ('key7', 7), ('Z', 3); PRAGMA writable_schema = ON; UPDATE "
                          "sqlite_schema SET sql = 'CREATE TABLE settings(key TEXT PRIMARY KEY, "
                          "value INTEGER NOT NULL) WITHOUT ROWID' WHERE name = 'settings'",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return readBytes(path);
         },
         Outcome::MovedAside},
        {"empty file", [&](const std::string& path) { return writeBytes(path, ""); },
         Outcome::FreshStore},
    };

    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir_ / (std::string(c.name) + ".db")).string();
        const std::string original = c.make(path);
        logs_.clear();
        {
            SettingsStore store(path);
            EXPECT_TRUE(store.isPersistent());
            EXPECT_EQ(store.getInt("key7", -1), -1);
            EXPECT_TRUE(store.setInt("fresh", 1));
        }
        EXPECT_EQ(SettingsStore(path).getInt("fresh"), 1);

        const auto moved = filesStartingWith(std::string(c.name) + ".db.corrupt-");
        if (c.outcome == Outcome::FreshStore) {
            EXPECT_TRUE(logs_.empty());
            EXPECT_TRUE(moved.empty());
            continue;
        }
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find(path), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find("moved"), std::string::npos) << logs_[0];
        const auto movedMain = std::find_if(moved.begin(), moved.end(), [](const std::string& p) {
            return p.back() >= '0' && p.back() <= '9';
        });
        ASSERT_NE(movedMain, moved.end());
        EXPECT_NE(logs_[0].find(*movedMain), std::string::npos) << logs_[0];
        if (fs::is_directory(*movedMain)) {
            EXPECT_EQ(readBytes(*movedMain + "-wal"), "stale companion");
            EXPECT_FALSE(fs::exists(path + "-wal"));
        } else {
            EXPECT_EQ(readBytes(*movedMain), original);
        }
    }
}

// Files SQLite reads but will not write: every save would fail for the whole run. Their values
// move to a fresh file, which takes the saves; the original is kept aside as it was.
TEST_F(SettingsStoreTest, FileThatCannotBeWrittenIsCarriedToAFreshFile) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> protect;
    };
    const std::vector<Case> cases = {
        // The header's write version above 2: a format a newer SQLite may write, not this one.
        {"newer format",
         [](const std::string& path) {
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(18);
             file.put('\x03');
         }},
        {"write-protected", [](const std::string& path) { chmod(path.c_str(), 0444); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "write-protected" && geteuid() == 0) {
            continue;  // root writes through file permissions
        }
        const std::string path = (dir_ / (std::string(c.name) + ".db")).string();
        {
            SettingsStore store(path);
            store.setInt("coins", 25);
            store.setInt("trophy3", 1);
        }
        c.protect(path);
        const std::string original = readBytes(path);
        logs_.clear();
        {
            SettingsStore store(path);
            EXPECT_EQ(store.getInt("coins"), 25);
            EXPECT_EQ(store.getInt("trophy3"), 1);
            EXPECT_TRUE(store.setInt("coins", 26));
        }
        EXPECT_EQ(SettingsStore(path).getInt("coins"), 26);
        EXPECT_EQ(SettingsStore(path).getInt("trophy3"), 1);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("cannot be written"), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find("carried its 2 settings"), std::string::npos) << logs_[0];
        const auto moved = filesStartingWith(std::string(c.name) + ".db.corrupt-");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(readBytes(moved[0]), original);
    }
}

// Tables SQLite reads but whose shape refuses or changes the store's writes: every save would
// fail, or be read back as something else, for every later session. Their values move to a
// fresh file, which takes the saves from then on; the original is kept aside as it was.
TEST_F(SettingsStoreTest, TableThatRefusesWritesIsCarriedToAFreshFile) {
    struct Case {
        const char* name;
        const char* schema;  // the settings table and what comes with it
        const char* line;    // what the line says: found at opening, or by the save
    };
    const std::vector<Case> cases = {
        {"extra not-null column",
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL, note TEXT NOT "
         "NULL DEFAULT 'x'); INSERT INTO settings(key, value) VALUES('coin', 7), ('trophy', 1);"
         "CREATE TABLE t(a); ALTER TABLE settings ADD COLUMN more INTEGER NOT NULL DEFAULT 0;"
         "UPDATE settings SET more = 0; PRAGMA writable_schema = ON; UPDATE sqlite_schema SET "
         "sql = replace(sql, 'DEFAULT 0', '') WHERE name = 'settings'",
         "refuses"},
        {"check on the value",
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL CHECK(value < 10));"
         "INSERT INTO settings VALUES('coin', 7), ('trophy', 1)",
         "refuses"},
        {"check one key fails only",
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL, "
         "CHECK(key <> 'coin' OR value < 10)); INSERT INTO settings VALUES('coin', 7), "
         "('trophy', 1)",
         "refuses"},
        {"aborting trigger",
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
         "INSERT INTO settings VALUES('coin', 7), ('trophy', 1);"
         "CREATE TRIGGER no BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'no'); END",
         "refuses"},
        {"trigger changing the value",
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
         "INSERT INTO settings VALUES('coin', 7), ('trophy', 1);"
         "CREATE TRIGGER zero AFTER UPDATE ON settings BEGIN UPDATE settings SET value = 0 "
         "WHERE key = new.key AND value <> 0; END",
         "refuses"},
        {"text value column",
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
         "INSERT INTO settings VALUES('coin', 7), ('trophy', 1)",
         "refuses"},
        {"real value column",
         "CREATE TABLE settings(key TEXT PRIMARY KEY, value REAL NOT NULL);"
         "INSERT INTO settings VALUES('coin', 7), ('trophy', 1)",
         "refuses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir_ / (std::string(c.name) + ".db")).string();
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            char* error = nullptr;
            sqlite3_exec(db, c.schema, nullptr, nullptr, &error);
            sqlite3_close(db);
            ASSERT_EQ(error, nullptr) << error;
        }
        logs_.clear();
        {
            SettingsStore store(path);
            EXPECT_EQ(store.getInt("coin"), 7);
            EXPECT_EQ(store.getInt("trophy"), 1);
            EXPECT_TRUE(store.setInt("coin", 55));
            EXPECT_TRUE(store.isPersistent());
        }
        {
            SettingsStore later(path);
            EXPECT_EQ(later.getInt("coin"), 55);
            EXPECT_EQ(later.getInt("trophy"), 1);
            EXPECT_TRUE(later.setInt("coin", 56));
        }
        EXPECT_EQ(SettingsStore(path).getInt("coin"), 56);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find(c.line), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find("carried its 2 settings"), std::string::npos) << logs_[0];
        // Kept aside as it was (its journal mode may have been switched: the values are read).
        const auto moved = filesStartingWith(std::string(c.name) + ".db.corrupt-");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(RawDb(moved[0]).value("coin"), 7);
    }

    // Such a table on a device that is full as well: nothing can be carried yet, nothing is lost;
    // the first save after room comes back carries it.
    const std::string path = (dir_ / "refuses on a full device.db").string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, cases[1].schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    vfs_.fail(Fault::Full);
    {
        SettingsStore store(path);
        EXPECT_EQ(store.getInt("coin"), 7);
        EXPECT_FALSE(store.setInt("coin", 55));
        EXPECT_EQ(store.getInt("coin"), 55);
        EXPECT_TRUE(filesStartingWith("refuses on a full device.db.corrupt-").empty());
        vfs_.clear();
        EXPECT_TRUE(store.setInt("trophy", 2));
        EXPECT_TRUE(store.isPersistent());
    }
    SettingsStore later(path);
    EXPECT_EQ(later.getInt("coin"), 55);
    EXPECT_EQ(later.getInt("trophy"), 2);
}

// The last save, at closing, waits out a lock that a frame's save would not (about 2 s at most),
// so a store another process holds briefly as a run ends still gets the run's values.
TEST_F(SettingsStoreTest, ClosingWaitsLongerForALock) {
    struct Case {
        int lockedMs;
        bool saved;
    };
    for (const Case& c : {Case{300, true}, Case{3000, false}}) {
        SCOPED_TRACE(c.lockedMs);
        { SettingsStore(path_).setInt("coin", 7); }
        auto store = std::make_unique<SettingsStore>(path_);
        RawDb other(path_);
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
        EXPECT_FALSE(store->setInt("coin", 55));  // a frame's save: held
        std::thread release([&other, ms = c.lockedMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            other.exec("ROLLBACK");
        });
        store.reset();
        release.join();
        EXPECT_EQ(SettingsStore(path_).getInt("coin"), c.saved ? 55 : 7);
    }
}

TEST_F(SettingsStoreTest, UncreatableFileFallsBackToMemory) {
    std::ofstream(dir_ / "file") << "x";
    expectMemoryFallback((dir_ / "file" / "settings.db").string());
}

TEST_F(SettingsStoreTest, ReadOnlyFolderFallsBackToMemory) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which ignores folder permissions";
    }
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    expectMemoryFallback((dir_ / "locked" / "settings.db").string());
}

TEST_F(SettingsStoreTest, ProcessWideInstanceUsesChosenPath) {
    eng::FileUtils::getInstance().setWritablePath((dir_ / "data").string());
    EXPECT_EQ(SettingsStore::defaultPath(), (dir_ / "data" / "settings.db").string());

    SettingsStore::getInstance().setInt("level", 4);
    EXPECT_EQ(SettingsStore::getInstance().getFilePath(), SettingsStore::defaultPath());
    SettingsStore::resetInstance();
    EXPECT_EQ(SettingsStore::getInstance().getInt("level"), 4);

    SettingsStore::resetInstance(path_);
    EXPECT_EQ(SettingsStore::getInstance().getFilePath(), path_);
    EXPECT_EQ(SettingsStore::getInstance().getInt("level"), 0);
}

// ---- a device that cannot write now ---------------------------------------------------------

constexpr int kSaveKeys = 38;  // as many values as the game saves

// Save number n: every key holds n, so a read that mixes two saves is seen.
bool saveNumber(SettingsStore& store, int n) {
    SettingsStore::Batch batch(store);
    for (int i = 0; i < kSaveKeys; ++i) {
        store.setInt("k" + std::to_string(i), n);
    }
    return batch.commit();
}

// What a fresh start reads: the number of the save on disk, or -1 when keys disagree.
int savedNumber(const std::string& path) {
    SettingsStore store(path);
    const int n = store.getInt("k0", 0);
    for (int i = 1; i < kSaveKeys; ++i) {
        if (store.getInt("k" + std::to_string(i), 0) != n) {
            return -1;
        }
    }
    return n;
}

const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::Full:
            return "full";
        case Fault::Io:
            return "I/O error";
        case Fault::ReadOnly:
            return "read-only";
        case Fault::Busy:
            return "busy";
        case Fault::None:
            break;
    }
    return "none";
}

// Each fault from every point of a save on (the k-th operation it can fail, for every k up to
// and past the save's last), with three endings: the device stays broken until the game
// exits, it recovers before the exit, or before the next save. A fresh start must then read
// exactly one whole save: the newest one the device let through, and after a recovery the
// newest one of all. Nothing is ever moved aside, and each broken spell has two lines.
TEST_F(SettingsStoreTest, FaultAtEveryPointOfASaveLosesNoWholeSave) {
    enum class Ending { StaysBroken, RecoversBeforeExit, RecoversBeforeNextSave };
    for (const Fault fault : {Fault::Full, Fault::Io, Fault::ReadOnly, Fault::Busy}) {
        long long longestSaveUs = 0;  // reported, not checked: timing belongs to benchmarks
        // How many operations of this kind one save makes, counted on a save that works.
        int operations = 0;
        {
            const std::string path = (dir_ / "count.db").string();
            SettingsStore store(path);
            saveNumber(store, 1);
            vfs_.fail(fault, INT_MAX);
            saveNumber(store, 2);
            operations = vfs_.operations();
            vfs_.clear();
        }
        EXPECT_GT(operations, 0) << faultName(fault);
        for (int from = 0; from <= operations; ++from) {
            for (const Ending ending : {Ending::StaysBroken, Ending::RecoversBeforeExit,
                                        Ending::RecoversBeforeNextSave}) {
                SCOPED_TRACE(std::string(faultName(fault)) + " from operation " +
                             std::to_string(from) + ", ending " +
                             std::to_string(static_cast<int>(ending)));
                fs::remove_all(dir_);
                fs::create_directories(dir_);
                const std::string path = (dir_ / "settings.db").string();
                {
                    SettingsStore store(path);
                    ASSERT_TRUE(saveNumber(store, 1));
                }
                logs_.clear();
                bool landed = false;
                int expected = 1;
                {
                    SettingsStore store(path);
                    vfs_.fail(fault, from);
                    vfs_.resetSlept();
                    const auto started = std::chrono::steady_clock::now();
                    landed = saveNumber(store, 2);
                    longestSaveUs = std::max<long long>(
                        longestSaveUs, std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
                    EXPECT_LE(vfs_.sleptUs(), 50'000);
                    EXPECT_EQ(store.getInt("k5"), 2);  // memory has it either way
                    expected = landed ? 2 : 1;
                    if (ending == Ending::RecoversBeforeNextSave) {
                        vfs_.clear();
                        EXPECT_TRUE(saveNumber(store, 3));
                        expected = 3;
                    } else if (ending == Ending::RecoversBeforeExit) {
                        vfs_.clear();
                        expected = 2;
                    }
                }
                vfs_.clear();
                EXPECT_EQ(savedNumber(path), expected);
                EXPECT_TRUE(movedAside().empty());
                // Start and end of the spell (its end: the save that lands, or the exit).
                EXPECT_EQ(logs_.size(), landed ? 0u : 2u) << (logs_.empty() ? "" : logs_[0]);
            }
        }
        std::printf("longest save, device %s: %.1f ms\n", faultName(fault),
                    static_cast<double>(longestSaveUs) / 1000);
    }
}

// A new file is read as empty and written nothing at opening: its table and journal mode come
// with the first save. A fault at any point of that first save, with the device recovering
// before the exit or staying broken, never leaves a file that reads as part of a save or that
// is moved aside: a fresh start reads the whole save, or (broken to the end, and the save never
// landed) nothing. Another process holding the lock costs the first save one short wait.
TEST_F(SettingsStoreTest, NewFileIsWrittenFirstByItsFirstSave) {
    {
        SettingsStore store(path_);
        EXPECT_TRUE(store.isPersistent());
        EXPECT_EQ(fs::file_size(path_), 0u);
        EXPECT_EQ(filesStartingWith("settings.db").size(), 1u) << "no journal, no WAL";
        ASSERT_TRUE(saveNumber(store, 1));
        EXPECT_EQ(RawDb(path_).value("k3"), 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_TRUE(logs_.empty());

    for (const Fault fault : {Fault::Full, Fault::Io, Fault::ReadOnly}) {
        int operations = 0;  // of a first save that works
        {
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            SettingsStore store(path_);
            vfs_.fail(fault, INT_MAX);
            saveNumber(store, 1);
            operations = vfs_.operations();
            vfs_.clear();
        }
        EXPECT_GT(operations, 0) << faultName(fault);
        for (int from = 0; from <= operations; ++from) {
            for (const bool recovers : {true, false}) {
                SCOPED_TRACE(std::string(faultName(fault)) + " from operation " +
                             std::to_string(from) + (recovers ? ", recovers" : ", stays broken"));
                fs::remove_all(dir_);
                fs::create_directories(dir_);
                bool landed = false;
                {
                    SettingsStore store(path_);
                    vfs_.fail(fault, from);
                    landed = saveNumber(store, 1);
                    if (recovers) vfs_.clear();
                }
                vfs_.clear();
                EXPECT_EQ(savedNumber(path_), landed || recovers ? 1 : 0);
                EXPECT_TRUE(movedAside().empty());
            }
        }
    }

    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SettingsStore store(path_);
    RawDb other(path_);
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    vfs_.resetSlept();
    EXPECT_FALSE(saveNumber(store, 1));
    EXPECT_LE(vfs_.sleptUs(), 50'000);
    EXPECT_EQ(store.getInt("k0"), 1);
    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(other.value("k37"), 1);
}

// A full disk when the game starts, with a valid file of 37 coins: nothing is moved aside, the
// coins are read, and the saves wait in memory until there is room again.
TEST_F(SettingsStoreTest, FullDiskAtStartKeepsTheFile) {
    {
        SettingsStore store(path_);
        ASSERT_TRUE(store.setInt("coin", 37));
    }
    vfs_.setFreeBytes(0);
    {
        SettingsStore store(path_);
        EXPECT_EQ(store.getInt("coin"), 37);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("cannot be written now"), std::string::npos) << logs_[0];
        EXPECT_FALSE(store.setInt("coin", 40));
        EXPECT_EQ(store.getInt("coin"), 40);
        EXPECT_EQ(logs_.size(), 1u);
        EXPECT_TRUE(movedAside().empty());
        vfs_.setFreeBytes(-1);  // space comes back
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(logs_.size(), 2u);
    }
    EXPECT_EQ(SettingsStore(path_).getInt("coin"), 40);
    EXPECT_TRUE(movedAside().empty());
}

// Little room left during a session: the write-ahead log must not grow save after save.
TEST_F(SettingsStoreTest, WriteAheadLogStaysSmallUnderLittleSpace) {
    SettingsStore store(path_);
    ASSERT_TRUE(saveNumber(store, 1));
    vfs_.setFreeBytes(190 * 1024);
    for (int n = 2; n <= 100; ++n) {
        ASSERT_TRUE(saveNumber(store, n))
            << "save " << n << ", " << vfs_.freeBytes() << " bytes free";
    }
    EXPECT_LE(fs::file_size(path_ + "-wal"), 64u * 1024);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
    EXPECT_EQ(savedNumber(path_), 100);
}

// A file system gone read-only (the file and its folder): the valid file is read, nothing is
// moved aside, and once it can be written the waiting values land.
TEST_F(SettingsStoreTest, ReadOnlyDeviceStillReadsTheFile) {
    {
        SettingsStore store(path_);
        ASSERT_TRUE(store.setInt("coin", 25));
    }
    vfs_.fail(Fault::ReadOnly);
    {
        SettingsStore store(path_);
        EXPECT_EQ(store.getInt("coin"), 25);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("read its 1 settings"), std::string::npos) << logs_[0];
        EXPECT_FALSE(store.setInt("coin", 26));
        vfs_.clear();
    }
    EXPECT_EQ(SettingsStore(path_).getInt("coin"), 26);
    EXPECT_EQ(logs_.size(), 2u);
    EXPECT_TRUE(movedAside().empty());
}

// Nothing can be made at start (no file yet, a read-only device): the store runs from memory
// and creates the file with everything written so far once the device lets it.
TEST_F(SettingsStoreTest, StoreThatStartedInMemoryWritesTheFileWhenItCan) {
    vfs_.fail(Fault::ReadOnly);
    {
        SettingsStore store(path_);
        EXPECT_FALSE(store.setInt("coin", 5));
        EXPECT_FALSE(store.setInt("map2_open", 1));
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("memory"), std::string::npos) << logs_[0];
        EXPECT_FALSE(fs::exists(path_));
        vfs_.clear();
        EXPECT_TRUE(store.flush());
        EXPECT_TRUE(store.isPersistent());
    }
    SettingsStore reopened(path_);
    EXPECT_EQ(reopened.getInt("coin"), 5);
    EXPECT_EQ(reopened.getInt("map2_open"), 1);
    EXPECT_EQ(logs_.size(), 2u);
}

// The same with real permissions: a folder that cannot be written, holding a valid file.
TEST_F(SettingsStoreTest, ReadOnlyFolderStillReadsTheFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which ignores folder permissions";
    }
    const std::string path = (dir_ / "locked" / "settings.db").string();
    {
        SettingsStore store(path);
        ASSERT_TRUE(store.setInt("coin", 25));
    }
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    logs_.clear();
    {
        SettingsStore store(path);
        EXPECT_EQ(store.getInt("coin"), 25);
        EXPECT_FALSE(store.setInt("coin", 26));
        ASSERT_EQ(logs_.size(), 1u);
        fs::permissions(dir_ / "locked", fs::perms::owner_all);
        EXPECT_TRUE(store.flush());
    }
    EXPECT_EQ(SettingsStore(path).getInt("coin"), 26);
    EXPECT_EQ(logs_.size(), 2u);
    EXPECT_TRUE(filesStartingWith("locked").size() == 1u);
}

// Runs in the forked child, which must not touch gtest: writes batches of ten equal values,
// each batch one higher than the last, until it is killed.
// Writes whole batches until killed; says on `readyFd` once the first batch is committed, so the
// parent kills a writer that has surely made progress, however loaded the machine is.
[[noreturn]] void writeBatchesUntilKilled(const std::string& path, int readyFd) {
    alarm(30);  // in case the parent dies before killing us
    SettingsStore store(path);
    int n = store.getInt("k0");
    for (bool first = true;; first = false) {
        ++n;
        {
            SettingsStore::Batch batch(store);
            for (int i = 0; i < 10; ++i) {
                store.setInt("k" + std::to_string(i), n);
            }
        }
        if (first && write(readyFd, "x", 1) != 1) _exit(3);
    }
}

TEST_F(SettingsStoreTest, KilledWriterNeverLeavesHalfABatch) {
    constexpr int kRounds = 200;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> sleepUs(0, 5000);
    int lastSeen = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            writeBatchesUntilKilled(path_, ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer died before its first batch";
        close(ready[0]);
        // Killed at a random point of a later batch: before, inside or after its commit.
        std::this_thread::sleep_for(std::chrono::microseconds(sleepUs(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        SettingsStore store(path_);
        const int value = store.getInt("k0");
        for (int i = 1; i < 10; ++i) {
            ASSERT_EQ(store.getInt("k" + std::to_string(i)), value) << "k" << i;
        }
        // Every writer committed at least one batch past what it read.
        ASSERT_GT(value, lastSeen);
        lastSeen = value;
    }
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

}  // namespace
