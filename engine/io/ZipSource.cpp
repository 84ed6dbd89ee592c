/*
 * Serves game files out of one zip archive through libzip. Opening walks the archive's directory
 * once into a map from name to stamp; stamp answers from that map alone, while open goes back to
 * the archive under the mutex, unpacks the entry into a string and wraps it as an SDL_RWops.
 */
#include "engine/io/ZipSource.h"

#include <zip.h>

#include <cstring>

namespace eng {

std::unique_ptr<ZipSource> ZipSource::openArchive(const std::string& path, std::string* why) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        // The text belongs to the zip_error_t, so it is copied into the string before
        // zip_error_fini releases it.
        if (why) *why = zip_error_strerror(&e);
        zip_error_fini(&e);
        return nullptr;
    }
    return std::unique_ptr<ZipSource>(new ZipSource(archive, path));
}

ZipSource::ZipSource(zip* archive, std::string path) : archive_(archive), path_(std::move(path)) {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        const bool named = st.valid & ZIP_STAT_NAME;
        // The empty-name test has to come before the last-character test: with a length of 0, the
        // index strlen - 1 would wrap around.
        if (!named || !*st.name || st.name[std::strlen(st.name) - 1] == '/') continue;  // folders
        // The CRC in the identity: another archive's entry of the same size and place is not
        // taken for this one by a cache.
        entries_[st.name] =
            FileStamp{static_cast<int64_t>(st.size),
                      (st.valid & ZIP_STAT_MTIME) ? int64_t(st.mtime) * 1000000000 : 0,
                      (uint64_t(st.index) << 32) | st.crc};
    }
}

ZipSource::~ZipSource() {
    zip_discard(archive_);
}

std::string ZipSource::describe() const {
    return "archive " + path_;
}

std::optional<FileStamp> ZipSource::stamp(const std::string& name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

SDL_RWops* ZipSource::open(const std::string& name, std::string* why) {
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        if (why) *why = "not in " + describe();
        return nullptr;
    }
    const zip_uint64_t size = static_cast<zip_uint64_t>(it->second.size);
    std::lock_guard lock(mutex_);
    // The upper half of the id is the entry's index, packed there by the constructor: index 5 with
    // CRC 0xABCD is stored as 0x50000ABCD, and shifting by 32 gives 5 back.
    zip_file_t* file = zip_fopen_index(archive_, it->second.id >> 32, 0);
    if (!file) {
        if (why) *why = std::string("cannot open its entry: ") + zip_strerror(archive_);
        return nullptr;
    }
    // libzip checks the entry's CRC when the last byte has been read: a damaged entry fails
    // here, before any loader sees a byte of it.
    std::string bytes(static_cast<size_t>(size), '\0');
    zip_uint64_t done = 0;
    while (done < size) {
        zip_int64_t n = zip_fread(file, bytes.data() + done, size - done);
        if (n <= 0) break;
        done += static_cast<zip_uint64_t>(n);
    }
    char probe;
    // One more read must return 0, the end of the entry; a longer entry gives 1 and an error -1.
    // An entry of size 0 skips the loop and is judged by this read alone.
    const bool whole = done == size && zip_fread(file, &probe, 1) == 0;
    if (!whole && why)
        *why = "read failed after " + std::to_string(done) + " of " + std::to_string(size) +
               " bytes: " + zip_file_strerror(file);
    zip_fclose(file);
    if (!whole) return nullptr;
    return rwopsOwning(std::move(bytes));
}

}  // namespace eng
