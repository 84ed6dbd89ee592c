#include "engine/layout/LayoutCache.h"

#include <sys/stat.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/LayoutParser.h"

namespace eng {
namespace {

struct CacheEntry {
    struct timespec modified {};
    off_t size = 0;
    ino_t inode = 0;
    std::shared_ptr<const LayoutData> data;

    bool matches(const struct stat& st) const {
        return modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec &&
               size == st.st_size && inode == st.st_ino;
    }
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
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (reportedMissing().insert(name).second)
            logf("layout \"%s\": file not found", name.c_str());
        return brokenData(name);
    }
    auto found = cache().find(path);
    if (found != cache().end() && found->second.matches(st)) return found->second.data;

    std::optional<std::string> text = files.readFile(path);
    if (!text) return brokenData(name);  // readFile has said why
    CacheEntry entry;
    entry.modified = st.st_mtim;
    entry.size = st.st_size;
    entry.inode = st.st_ino;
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
