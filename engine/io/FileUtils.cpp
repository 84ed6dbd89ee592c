/*
 * Turns names into paths under one mutex, then opens, stamps or reads what the path names. Lookups
 * go through resolveLocked, which tries the cache, then the ordered folders; the form of its
 * result decides the rest: with a source set, a relative path is an entry of that source and an
 * absolute one is on disk. Setters that change where files are found empty the cache under the
 * same lock. Methods ending in Locked expect the caller to hold the mutex, which is not recursive.
 * Writing skips the lookup and normally replaces its target by renaming a finished temporary file.
 */
#include "engine/io/FileUtils.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/Log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

// An empty path stays empty, because it means the current folder; a slash added to it would name
// the root of the file system.
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// A root given relative to the current folder, made absolute: the paths found under it are then
// absolute too, so a found path handed back for reading (as loaders do) is not searched for again
// under every root, where it is not.
std::string absoluteRoot(const std::string& path) {
    // A path that is already absolute only gains its slash and is not normalized. A relative one
    // is: from /game, "data/../img" becomes "/game/img/".
    if (path.empty() || fs::path(path).is_absolute()) return withTrailingSlash(path);
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return withTrailingSlash(ec ? path : absolute.lexically_normal().string());
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<FileStamp> stampOnDisk(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The seconds are widened before the multiplication, which would overflow a 32-bit time_t: 5 s
    // and 7 ns give 5000000007.
    return FileStamp{st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     st.st_ino};
}

// A single write may take only part of the bytes, so each round drops what was accepted and offers
// the remainder. An interrupted call is simply repeated. On false, errno still holds the reason,
// and callers read it before calling anything else.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Without this the rename itself may not survive a power cut, even though the data does.
void syncFolder(const fs::path& folder) {
    // An empty folder comes from a bare file name, whose folder is the current one. Failures are
    // ignored here: the new content is already in place by then.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

void FileUtils::reset() {
    std::lock_guard lock(mutex_);
    resourceRoot_.clear();
    fallbackRoots_.clear();
    searchPaths_.clear();
    source_.reset();
    writablePath_ = "./data/";
    writablePathReady_ = false;
    fullPathCache_.clear();
}

void FileUtils::setResourceRoot(const std::string& path) {
    std::lock_guard lock(mutex_);
    resourceRoot_ = absoluteRoot(path);
    fullPathCache_.clear();
}

std::string FileUtils::getResourceRoot() const {
    std::lock_guard lock(mutex_);
    return resourceRoot_;
}

void FileUtils::addFallbackRoot(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::string normalized = absoluteRoot(path);
    // Compared after absoluteRoot has run, so "data" and "data/" count as the same folder.
    if (normalized != resourceRoot_ && std::find(fallbackRoots_.begin(), fallbackRoots_.end(),
                                                 normalized) == fallbackRoots_.end()) {
        fallbackRoots_.push_back(std::move(normalized));
    }
    fullPathCache_.clear();
}

std::vector<std::string> FileUtils::getFallbackRoots() const {
    std::lock_guard lock(mutex_);
    return fallbackRoots_;
}

void FileUtils::addSearchPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::string normalized = withTrailingSlash(path);
    if (std::find(searchPaths_.begin(), searchPaths_.end(), normalized) == searchPaths_.end()) {
        searchPaths_.push_back(std::move(normalized));
    }
    fullPathCache_.clear();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    searchPaths_.clear();
    for (const std::string& path : paths) {
        // The slash is added before comparing, and the first occurrence keeps its place: "a", "b",
        // "a/" gives "a/", "b/".
        std::string normalized = withTrailingSlash(path);
        if (std::find(searchPaths_.begin(), searchPaths_.end(), normalized) == searchPaths_.end()) {
            searchPaths_.push_back(std::move(normalized));
        }
    }
    fullPathCache_.clear();
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard lock(mutex_);
    return searchPaths_;
}

void FileUtils::setSource(std::shared_ptr<FileSource> source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
    fullPathCache_.clear();
}

std::shared_ptr<FileSource> FileUtils::getSource() const {
    std::lock_guard lock(mutex_);
    return source_;
}

std::vector<std::string> FileUtils::searchedFoldersLocked() const {
    // Relative search paths are joined with the roots only now, so that setting the root after
    // adding paths still works. Place by place, root by root: the fallback roots behave as if
    // merged into the root, so a placeholder never shadows a real file of the same place, and
    // the order of the search paths keeps its meaning.
    // Inside a file source its top is the only root.
    std::vector<std::string> roots;
    roots.reserve(fallbackRoots_.size() + 1);
    // The empty string joined with a name leaves the name as it is. The path therefore stays
    // relative, which is how later steps recognise an entry of the source.
    roots.push_back(source_ ? std::string() : resourceRoot_);
    if (!source_) roots.insert(roots.end(), fallbackRoots_.begin(), fallbackRoots_.end());

    // With root /g/, fallback root /p/ and search path img/ the order is /g/, /p/, /g/img/,
    // /p/img/. The reserved size is an upper bound, since an absolute search path adds one folder
    // instead of one for each root.
    std::vector<std::string> folders;
    folders.reserve(roots.size() * (searchPaths_.size() + 1));
    folders.insert(folders.end(), roots.begin(), roots.end());
    for (const std::string& searchPath : searchPaths_) {
        if (fs::path(searchPath).is_absolute()) {
            folders.push_back(searchPath);  // the same folder whatever the root
            continue;
        }
        for (const std::string& root : roots) {
            folders.push_back((fs::path(root) / searchPath).string());
        }
    }
    return folders;
}

// The caller must hold mutex_. A source's stamp() is called from here with the lock held, so it
// must not call back into this class, or the thread would block on its own lock.
std::string FileUtils::resolveLocked(const std::string& name, std::string* missingLine) {
    if (name.empty()) {
        if (missingLine) {
            *missingLine = "file not found: empty file name";
        }
        return {};
    }
    // A hit is returned without looking at the file again. Only found paths are stored, so a
    // missing name is searched for anew each time and a file created later is picked up.
    if (const auto cached = fullPathCache_.find(name); cached != fullPathCache_.end()) {
        return cached->second;
    }

    std::vector<std::string> folders;
    if (fs::path(name).is_absolute()) {
        if (isRegularFile(name)) {
            fullPathCache_.emplace(name, name);
            return name;
        }
    } else {
        folders = searchedFoldersLocked();
        for (const std::string& folder : folders) {
            std::string candidate = (fs::path(folder) / name).string();
            // An absolute search path leads to the disk even while a source is set, so the place
            // to ask is chosen folder by folder.
            const bool inSource = source_ && !fs::path(folder).is_absolute();
            if (inSource ? source_->stamp(candidate).has_value() : isRegularFile(candidate)) {
                fullPathCache_.emplace(name, candidate);
                return candidate;
            }
        }
    }

    if (missingLine) {
        std::string& line = *missingLine;
        line = "file not found: \"" + name + "\"";
        if (!folders.empty()) {
            line += source_ ? " (searched in " + source_->describe() + ":" : " (searched:";
            for (std::size_t i = 0; i < folders.size(); ++i) {
                line += i == 0 ? " " : ", ";
                line += folders[i].empty() ? "./" : folders[i];
            }
            line += ")";
        }
    }
    return {};
}

std::string FileUtils::fullPathForFilename(const std::string& name) {
    std::string missingLine;
    std::string path;
    {
        // The line is logged after unlocking, so a log sink may use this class.
        std::lock_guard lock(mutex_);
        path = resolveLocked(name, &missingLine);
    }
    if (path.empty()) {
        logOnce(missingLine);
    }
    return path;
}

bool FileUtils::isFileExist(const std::string& name) {
    // The null argument keeps resolveLocked from building a message that nobody would read.
    std::lock_guard lock(mutex_);
    return !resolveLocked(name, nullptr).empty();
}

std::optional<FileStamp> FileUtils::getFileStamp(const std::string& name) {
    std::shared_ptr<FileSource> source;
    std::string path;
    {
        std::lock_guard lock(mutex_);
        path = resolveLocked(name, nullptr);
        // The shared pointer is copied under the same lock as the lookup, so path and source
        // belong together, and the source stays alive if another thread calls setSource before
        // stamp() runs.
        source = source_;
    }
    if (path.empty()) return std::nullopt;
    return source && fs::path(path).is_relative() ? source->stamp(path) : stampOnDisk(path);
}

SDL_RWops* FileUtils::openFile(const std::string& name, std::string* why) {
    std::shared_ptr<FileSource> source;
    std::string path;
    std::string reason;
    {
        std::lock_guard lock(mutex_);
        // If the name is not found, this fills `reason` with the finished line, used below as it
        // stands. If it is found, `reason` stays empty until opening fails, and is then wrapped
        // with both the name and the path.
        path = resolveLocked(name, &reason);
        source = source_;
    }
    SDL_RWops* rw = nullptr;
    if (!path.empty()) {
        if (source && fs::path(path).is_relative()) {
            rw = source->open(path, &reason);
        } else if (!(rw = SDL_RWFromFile(path.c_str(), "rb"))) {
            reason = SDL_GetError();
        }
        if (!rw) reason = "cannot read file \"" + name + "\" (" + path + "): " + reason;
    }
    if (!rw) {
        if (why) {
            *why = std::move(reason);
        } else if (path.empty()) {
            logOnce(reason);  // as fullPathForFilename does for a missing file
        } else {
            logLine(reason);
        }
    }
    return rw;
}

std::optional<std::string> FileUtils::readFile(const std::string& name) {
    SDL_RWops* rw = openFile(name);
    if (!rw) return std::nullopt;
    std::string bytes;
    const Sint64 size = SDL_RWsize(rw);
    // The size only spares reallocations; the loop below reads until nothing more comes. A
    // negative size means it is unknown, and then the total cannot be checked against it.
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    char chunk[64 * 1024];
    size_t n = 0;
    while ((n = SDL_RWread(rw, chunk, 1, sizeof chunk)) > 0)
        bytes.append(chunk, n);
    // A short total against the size known at open is a read that failed midway.
    const bool whole = size < 0 || bytes.size() == static_cast<size_t>(size);
    SDL_RWclose(rw);
    if (!whole) {
        logf("cannot read file \"%s\": read failed after %zu of %lld bytes", name.c_str(),
             bytes.size(), static_cast<long long>(size));
        return std::nullopt;
    }
    return bytes;
}

std::string FileUtils::getStringFromFile(const std::string& name) {
    return readFile(name).value_or(std::string());
}

void FileUtils::setWritablePath(const std::string& dir) {
    std::lock_guard lock(mutex_);
    writablePath_ = withTrailingSlash(dir);
    writablePathReady_ = false;
}

std::string FileUtils::getWritablePath() {
    std::unique_lock lock(mutex_);
    if (!writablePathReady_ && !writablePath_.empty()) {
        std::error_code ec;
        fs::create_directories(writablePath_, ec);
        // Once is enough: a folder that cannot be made now will not be made on every lookup.
        writablePathReady_ = true;
        if (ec) {
            // Copied while still locked, since another thread may change the member after the
            // unlock. The lock is dropped before logging so that a log sink may use this class.
            const std::string path = writablePath_;
            lock.unlock();
            logf("cannot create data folder \"%s\": %s", path.c_str(), ec.message().c_str());
            return path;
        }
    }
    return writablePath_;
}

namespace {
// The errno value writeFile pretends to have met; 0 means no pretended failure. Atomic, as it is
// read without the mutex.
std::atomic<int> g_writeFault{0};
std::atomic<unsigned> g_tempCounter{0};

// A name beside `path`, in its folder: rename is atomic only within one file system.
std::string tempPathFor(const std::string& path) {
    // The process id keeps programs apart and the counter keeps calls within one apart: the first
    // call for "a.txt" in process 42 gives "a.txt.tmp-42-0".
    return path + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_tempCounter.fetch_add(1));
}
}  // namespace

void FileUtils::failWritesForTest(int errnum) {
    g_writeFault.store(errnum);
}

bool FileUtils::canCreateFile(const std::string& path, std::string* error) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        // A temporary file beside a device would say nothing about the device itself. access()
        // asks about permission without opening it, as opening a pipe could wait for a reader.
        if (::access(path.c_str(), W_OK) == 0) return true;  // a device or a pipe
        if (error) *error = "cannot write file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const std::string tempPath = tempPathFor(path);
    // O_EXCL makes the call fail if the name is already taken, so the unlink below removes only a
    // file made here. The target itself is not opened or changed.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot write file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(tempPath.c_str());
    return true;
}

bool FileUtils::writeFile(const std::string& path, std::string_view bytes, std::string* error) {
    // Returns false in every case, so that each failing step can report and leave in one
    // statement.
    auto fail = [&](const std::string& why) {
        const std::string line = "cannot write file \"" + path + "\": " + why;
        if (error) {
            *error = line;
        } else {
            logLine(line);
        }
        return false;
    };
    const fs::path target(path);
    const fs::path folder = target.parent_path();
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        // A device or a pipe (/dev/stdout, a fifo a tool reads): written in place, nothing to
        // rename over; a failed write still says so.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return fail(std::strerror(errno));
        bool ok = writeAll(fd, bytes);
        // Saved before close, which may overwrite errno.
        const int savedErrno = errno;
        ::close(fd);
        return ok ? true : fail(std::strerror(savedErrno));
    }
    if (!folder.empty()) {
        // On success this clears `ec`, so an error left by the status call above, such as a target
        // that does not exist yet, is not mistaken for a failure here.
        fs::create_directories(folder, ec);
        if (ec) return fail("cannot create its folder: " + ec.message());
    }

    const std::string tempPath = tempPathFor(path);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::strerror(errno));
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on an incomplete file. A failed write skips the fsync, so errno belongs to the
    // step that failed.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int savedErrno = errno;
    // Applied only when the real steps succeeded, so a genuine error keeps its own reason.
    if (const int fault = g_writeFault.load(); fault != 0 && ok) {
        ok = false;
        savedErrno = fault;
    }
    // Some file systems report a failed write only at close, so this result counts too, unless an
    // earlier error is already recorded.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    // Up to this step the target has not been touched, so a failure before it leaves the old
    // content whole.
    if (ok && std::rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        return fail(std::strerror(savedErrno));
    }
    syncFolder(folder);
    return true;
}

}  // namespace eng
