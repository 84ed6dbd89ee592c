// The settings store's save as the game makes it (all its saved values in one batch): on a free
// file, and while another connection holds the write lock, where the save waits its one short wait
// and keeps the values in memory. The goal: no save holds the main thread past 50 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/LumoRecords.h"
#include "engine/base/Log.h"
#include "engine/io/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "eng-settings-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void save(eng::SettingsStore& store, int n) {
    eng::SettingsStore::Batch batch(store);
    for (int i = 0; i < kSavedValueCount; ++i)
        store.setInt("k" + std::to_string(i), n);
}

void BM_SettingsSave(benchmark::State& state) {
    Folder folder;
    eng::SettingsStore store((folder.path / "settings.db").string());
    int n = 0;
    for (auto _ : state)
        save(store, ++n);
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond);

void BM_SettingsSaveWhileLocked(benchmark::State& state) {
    const eng::LogSink previous = eng::setLogSink([](std::string_view) {});  // two lines, known
    {
        Folder folder;
        const std::string path = (folder.path / "settings.db").string();
        eng::SettingsStore store(path);
        save(store, 0);
        sqlite3* other = nullptr;
        sqlite3_open(path.c_str(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        int n = 0;
        for (auto _ : state)
            save(store, ++n);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    eng::setLogSink(previous);
}
BENCHMARK(BM_SettingsSaveWhileLocked)->Unit(benchmark::kMillisecond);

}  // namespace
