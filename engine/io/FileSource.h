// Where game files come from when they are not folders on disk: a zip archive (packed as an
// APK's assets are) or the platform's own asset store. FileUtils looks names up in the source
// it was given and opens them as SDL_RWops, so every loader reads through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SDL_RWops;

namespace eng {

/// What changes when a file changes: caches of parsed files compare it before reusing one.
struct FileStamp {
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch; 0 where the source keeps no times
    uint64_t id = 0;       // the inode on disk, the entry's index in an archive
    bool operator==(const FileStamp&) const = default;
};

class FileSource {
public:
    virtual ~FileSource() = default;

    /// The source in log lines ("archive assets.zip").
    virtual std::string describe() const = 0;
    /// The stamp of the regular file `name` ('/'-separated, relative to the source's top), or
    /// nullopt when the source has no such file. Logs nothing. Thread-safe.
    virtual std::optional<FileStamp> stamp(const std::string& name) = 0;
    /// Opens `name` for reading; the caller owns the result (SDL_RWclose, or a loader's
    /// free-source flag). Null, with the reason in `why`, when it cannot be read whole (missing,
    /// or a read failing midway). Logs nothing. Thread-safe.
    virtual SDL_RWops* open(const std::string& name, std::string* why) = 0;
};

/// A seekable, read-only SDL_RWops over `bytes`, which it owns: closing it frees them. Loaders
/// that keep their source open (fonts, streamed music) can read from it for as long as they
/// like.
SDL_RWops* rwopsOwning(std::string bytes);

/// Files that SDL_RWFromFile opens, each name prefixed with `prefix` (a folder with its '/',
/// or ""). On Android a relative name is an asset of the APK, which SDL reads through the asset
/// manager; elsewhere it is a file under the prefix. Times are not kept (stamps hold the size).
class RwFileSource final : public FileSource {
public:
    explicit RwFileSource(std::string prefix) : prefix_(std::move(prefix)) {}

    std::string describe() const override;
    std::optional<FileStamp> stamp(const std::string& name) override;
    SDL_RWops* open(const std::string& name, std::string* why) override;

private:
    std::string prefix_;
};

}  // namespace eng
