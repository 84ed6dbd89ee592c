// Writes arbitrary bytes as the settings database file and opens the settings store on it: it
// must open, keep what it is given, and move a file it cannot use aside, byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/io/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

// Without a volatile sink the optimiser may drop the work whose result nobody reads.
volatile std::size_t g_sink = 0;

fs::path g_dir;  // emptied before each input

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bad input is the point here; its log lines are not.
    eng::setLogSink([](std::string_view) {});
    // On a memory file system SQLite's syncs cost nothing: many more inputs a second.
    const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    std::string dir = base / "lumo-settings-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    g_dir = dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const fs::directory_entry& entry : fs::directory_iterator(g_dir))
        fs::remove_all(entry.path());
    const fs::path file = g_dir / "settings.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::size_t work = 0;
    {
        eng::SettingsStore store(file.string());
        // The folder is writable: whatever the file held, the store must end up on disk.
        if (!store.isPersistent()) __builtin_trap();
        work += static_cast<std::size_t>(store.getInt("coins", 7)) + store.getBool("music", true);
        if (!store.setInt("coins", 42) || store.getInt("coins") != 42) __builtin_trap();
        {
            eng::SettingsStore::Batch batch(store);
            store.setBool("music", false);
            // A key of odd bytes, kept apart from the two checked below.
            store.setInt("k" + std::string(bytes.substr(0, 16)), static_cast<int>(size));
        }
    }
    bool movedAside = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(g_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("settings.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos) {
            if (movedAside || readAll(entry.path()) != bytes) __builtin_trap();
            movedAside = true;
        }
    }
    // What was written lasts, in place or in the fresh file that replaced a corrupt one.
    eng::SettingsStore reopened(file.string());
    if (!reopened.isPersistent() || reopened.getInt("coins") != 42 ||
        reopened.getBool("music", true))
        __builtin_trap();
    work += movedAside;
    g_sink = g_sink + work;
    return 0;
}
