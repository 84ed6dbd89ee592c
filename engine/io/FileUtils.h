// Finds game files by name in the resource root and the search paths (folders on disk, or a
// file source such as a zip archive), opens and reads them, and writes files into the data
// folder. Every read of a game file goes through here. One process-wide instance, owned by
// itself (getInstance()).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/io/FileSource.h"

struct SDL_RWops;

namespace eng {

class FileUtils {
public:
    /// The process-wide instance. Every member function of it is thread-safe (loaders may
    /// resolve and read files from worker threads).
    static FileUtils& getInstance();

    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    /// Restores the defaults: resource root "", no fallback roots, no search paths, no file
    /// source, data folder "./data/", empty cache. Meant for tests.
    void reset();

    // --- Where files are looked for ---------------------------------------------------------

    /// Sets the folder every relative name and relative search path starts from ("" = current
    /// directory). A relative folder is made absolute from the current directory now, so it
    /// means what its absolute form does. A trailing '/' is added when missing. Clears the
    /// lookup cache.
    void setResourceRoot(const std::string& path);
    /// The resource root, with a trailing '/' unless it is "".
    std::string getResourceRoot() const;

    /// Adds a folder that stands in for the resource root where the root lacks a file: the
    /// build's generated placeholders go here, so a real file dropped into the root wins. The
    /// fallback roots lie under the root like layers: lookups behave as if every fallback root
    /// were copied into the root without overwriting anything (see fullPathForFilename). A
    /// relative folder is made absolute, as for the root; a trailing '/' is added; a
    /// folder already listed (or equal to the root) is not added again. Clears the lookup cache.
    void addFallbackRoot(const std::string& path);
    /// The fallback roots in the order they are tried, each with a trailing '/'.
    std::vector<std::string> getFallbackRoots() const;

    /// Appends a folder searched after the root and after the paths added before it. A relative
    /// path is taken relative to the resource root (and to each fallback root) at lookup time;
    /// an absolute one stays as is. A path already in the list is not added twice. Clears the
    /// lookup cache.
    void addSearchPath(const std::string& path);
    /// Replaces the whole list of search paths (same rules as addSearchPath). Clears the cache.
    void setSearchPaths(const std::vector<std::string>& paths);
    /// The search paths as given (each with a trailing '/'), without the resource root, which is
    /// always searched first anyway.
    std::vector<std::string> getSearchPaths() const;

    /// Makes `source` hold the game files: relative names are then looked up in it alone (its
    /// top stands for the resource root, relative search paths name folders inside it, and the
    /// fallback roots are not used: a packed archive has the placeholders merged in); nothing
    /// of the resource root on disk is touched. Absolute names stay on disk. Null goes back to
    /// the folders. Clears the lookup cache.
    void setSource(std::shared_ptr<FileSource> source);
    /// The source set by setSource, or null.
    std::shared_ptr<FileSource> getSource() const;

    // --- Resolving names ---------------------------------------------------------------------

    /// Path of the regular file called `name`, which the functions below take as well as the
    /// name (inside a file source, its name there): an existing absolute path is returned as is;
    /// otherwise the first regular file among root/name, then searchPath/name for each search
    /// path in order. Each of these places is tried in the root first and then in each fallback
    /// root, before the next place is looked at: a real "common/head.png" beats a placeholder
    /// of it, and a file (real or not) in an earlier search path beats one in a later path.
    /// Found paths are cached until a root or the search paths change (a file deleted
    /// afterwards keeps its cached path). Missing: returns "" and logs one line naming the file
    /// and the folders searched.
    std::string fullPathForFilename(const std::string& name);
    /// True when fullPathForFilename would find the file; logs nothing.
    bool isFileExist(const std::string& name);

    /// The stamp (size, time, identity) of the file fullPathForFilename finds, to tell whether
    /// it changed; nullopt when missing. Logs nothing.
    std::optional<FileStamp> getFileStamp(const std::string& name);

    // --- Reading -----------------------------------------------------------------------------

    /// Opens the file resolved as fullPathForFilename does, for reading through SDL_RWops (the
    /// fonts', the mixer's and the image loaders' way in); the caller owns the result. Missing
    /// or unreadable: null and one log line naming the file, or, when `why` is given, no line
    /// and the reason in `why` for the caller's own line.
    SDL_RWops* openFile(const std::string& name, std::string* why = nullptr);
    /// The whole file, byte for byte, read through openFile. Missing or unreadable (also when
    /// a read fails midway): nullopt and one log line naming the file.
    std::optional<std::string> readFile(const std::string& name);
    /// readFile as a string; "" on failure (with the same single log line).
    std::string getStringFromFile(const std::string& name);

    // --- Writing -----------------------------------------------------------------------------

    /// Sets the data folder for settings and saved pictures. A trailing '/' is added when
    /// missing.
    void setWritablePath(const std::string& dir);
    /// The data folder (default "./data/"), with a trailing '/'. Creates it on first call after
    /// it was set; if that fails, logs one line and still returns the path.
    std::string getWritablePath();

    /// Replaces the file at `path` (as given: absolute, or relative to the current directory)
    /// with `bytes`, so that a reader sees either the old or the new content, never a mix: writes
    /// a temporary file in the same folder, flushes it to disk, then renames it over the target.
    /// Creates missing parent folders. A device or a pipe at `path` (/dev/stdout, a fifo) is
    /// written in place. Returns false on failure (a full device, an I/O error, a
    /// folder that cannot be written): the target is left untouched, the temporary file is
    /// removed, and the reason ("cannot write file \"PATH\": No space left on device") goes to
    /// *error when given, else to one log line.
    bool writeFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);
    /// Whether a file can be made at `path` now (its folder exists and takes a new file): makes
    /// and removes a temporary one there. Returns false, with the reason in *error, when not.
    /// For a file written only at the end of a run, checked at its start.
    static bool canCreateFile(const std::string& path, std::string* error);

    /// Tests: every later writeFile fails with `errnum` (ENOSPC: a full device) after its
    /// temporary file is made, as a full device does; 0 ends it.
    static void failWritesForTest(int errnum);

private:
    FileUtils() = default;

    // Returns "" when missing, and then fills *missingLine (if given) with the line to log.
    std::string resolveLocked(const std::string& name, std::string* missingLine);
    std::vector<std::string> searchedFoldersLocked() const;

    mutable std::mutex mutex_;
    std::string resourceRoot_;
    std::vector<std::string> fallbackRoots_;
    std::vector<std::string> searchPaths_;
    std::shared_ptr<FileSource> source_;
    std::string writablePath_ = "./data/";
    bool writablePathReady_ = false;
    std::unordered_map<std::string, std::string> fullPathCache_;
};

}  // namespace eng
