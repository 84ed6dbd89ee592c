/*
 * Keeps parsed layouts by resolved path, each with the stamp its file had when it was read.
 * dataFor compares that stamp with the current one and parses again when they differ; callers
 * still holding the older data keep it alive through their shared pointer.
 */
#include "engine/layout/LayoutCache.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/LayoutParser.h"

namespace eng {
namespace {

struct CacheEntry {
    FileStamp stamp;
    std::shared_ptr<const LayoutData> data;
};

std::unordered_map<std::string, CacheEntry>& cache() {
    static std::unordered_map<std::string, CacheEntry> entries;
    return entries;
}

// A screen asks for its layout and then for its timeline: a missing file is news only once.
std::unordered_set<std::string>& reportedMissing() {
    static std::unordered_set<std::string> names;
    return names;
}

std::shared_ptr<const LayoutData> brokenData(const std::string& file) {
    auto data = std::make_shared<LayoutData>();
    data->file = file;
    data->broken = true;
    return data;
}

}  // namespace

std::shared_ptr<const LayoutData> LayoutCache::dataFor(const std::string& name) {
    FileUtils& files = FileUtils::getInstance();
    std::string path = files.isFileExist(name) ? files.fullPathForFilename(name) : std::string();
    std::optional<FileStamp> stamp = files.getFileStamp(path);
    if (path.empty() || !stamp) {
        if (reportedMissing().insert(name).second)
            logf("layout \"%s\": file not found", name.c_str());
        // Not cached, so a file that turns up later is found by the next call.
        return brokenData(name);
    }
    auto found = cache().find(path);
    if (found != cache().end() && found->second.stamp == *stamp) return found->second.data;

    std::optional<std::string> text = files.readFile(path);
    if (!text) return brokenData(name);  // readFile has said why
    CacheEntry entry;
    // This stamp was taken before the read: if the file changes in between, the next call sees a
    // different stamp and parses again.
    entry.stamp = *stamp;
    // A broken parse result is cached too, so bad JSON is logged once until the file changes.
    entry.data = parseLayout(*text, name);
    auto data = entry.data;
    cache()[path] = std::move(entry);
    return data;
}

void LayoutCache::clear() {
    cache().clear();
    reportedMissing().clear();
}

}  // namespace eng
