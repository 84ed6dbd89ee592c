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
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"

namespace fs = std::filesystem;
using eng::SettingsStore;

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
        EXPECT_TRUE(store.setInt("level", 2));
        EXPECT_EQ(store.getInt("level"), 2);
        EXPECT_FALSE(fs::exists(path));
    }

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

TEST_F(SettingsStoreTest, FailedWriteIsLoggedAndChangesNothing) {
    SettingsStore store(path_);
    ASSERT_TRUE(store.setInt("stars", 3));
    int reports = 0;
    store.setWriteObserver([&](const std::string&, int) { ++reports; });

    RawDb other(path_);
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));  // another process holds the write lock
    EXPECT_FALSE(store.setInt("stars", 4));
    ASSERT_TRUE(other.exec("ROLLBACK"));

    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("\"stars\""), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("locked"), std::string::npos) << logs_[0];
    EXPECT_EQ(store.getInt("stars"), 3);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(store.setInt("stars", 5));
    EXPECT_EQ(reports, 1);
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
