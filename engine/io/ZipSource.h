// Game files packed in one zip archive, as an APK holds its assets: `lumo --assets FILE.zip`.
// The archive is opened once and read from whatever thread asks; an entry is read whole into
// memory when it is opened, so a damaged entry fails at open, not halfway through a loader.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/io/FileSource.h"

struct zip;

namespace eng {

class ZipSource final : public FileSource {
public:
    /// Opens the archive at `path` (on disk). Null, with the reason in `why`, when it is
    /// missing or is no readable zip archive (a truncated one among them).
    static std::unique_ptr<ZipSource> openArchive(const std::string& path, std::string* why);
    ~ZipSource() override;

    std::string describe() const override;
    std::optional<FileStamp> stamp(const std::string& name) override;
    SDL_RWops* open(const std::string& name, std::string* why) override;

private:
    ZipSource(zip* archive, std::string path);

    // Every file entry by name, read once at open: lookups (many per frame while a screen is
    // built) need neither libzip nor the lock.
    std::unordered_map<std::string, FileStamp> entries_;
    std::mutex mutex_;  // libzip's archive is not thread-safe
    zip* archive_;      // owned
    std::string path_;
};

}  // namespace eng
