/*
 * Supplies read-only SDL streams in two ways. One wraps a byte string in a hand-built SDL_RWops
 * whose callbacks share one heap block, holding the bytes and the read position, until close
 * deletes it. The other puts a prefix before the name and lets SDL open the result, so taking a
 * stamp there means opening the stream, asking its size and closing it again.
 */
#include "engine/io/FileSource.h"

#include <SDL.h>

#include <cstring>
#include <utility>

namespace eng {
namespace {

struct OwnedBytes {
    std::string bytes;
    size_t at = 0;
};

OwnedBytes* bytesOf(SDL_RWops* rw) {
    return static_cast<OwnedBytes*>(rw->hidden.unknown.data1);
}

Sint64 sizeOf(SDL_RWops* rw) {
    return static_cast<Sint64>(bytesOf(rw)->bytes.size());
}

Sint64 seekIn(SDL_RWops* rw, Sint64 offset, int whence) {
    OwnedBytes* b = bytesOf(rw);
    const auto size = static_cast<Sint64>(b->bytes.size());
    Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? Sint64(b->at) : size;
    Sint64 to = base + offset;
    // The end itself is a valid position: with 10 bytes, 10 is accepted and 11 fails, leaving `at`
    // as it was. Keeping `at` within the size stops the subtraction in readFrom from wrapping.
    if (to < 0 || to > size) return SDL_SetError("seek outside the file");
    b->at = static_cast<size_t>(to);
    return to;
}

size_t readFrom(SDL_RWops* rw, void* out, size_t size, size_t count) {
    OwnedBytes* b = bytesOf(rw);
    if (size == 0) return 0;
    // Counts whole items only: with 10 bytes left, size 4 and count 5 this gives 2, and the last 2
    // bytes stay unread.
    const size_t whole = std::min(count, (b->bytes.size() - b->at) / size);
    std::memcpy(out, b->bytes.data() + b->at, whole * size);
    b->at += whole * size;
    return whole;
}

size_t refuseWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("read-only file");
    return 0;
}

int closeOwned(SDL_RWops* rw) {
    delete bytesOf(rw);
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

SDL_RWops* rwopsOwning(std::string bytes) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->size = sizeOf;
    rw->seek = seekIn;
    rw->read = readFrom;
    rw->write = refuseWrite;
    rw->close = closeOwned;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = new OwnedBytes{std::move(bytes)};
    return rw;
}

std::string RwFileSource::describe() const {
    return prefix_.empty() ? "the platform's assets" : "folder " + prefix_;
}

std::optional<FileStamp> RwFileSource::stamp(const std::string& name) {
    SDL_RWops* rw = SDL_RWFromFile((prefix_ + name).c_str(), "rb");
    if (!rw) return std::nullopt;
    Sint64 size = SDL_RWsize(rw);
    SDL_RWclose(rw);
    if (size < 0) return std::nullopt;  // a folder opens on some systems, but has no size
    return FileStamp{size, 0, 0};
}

SDL_RWops* RwFileSource::open(const std::string& name, std::string* why) {
    SDL_RWops* rw = SDL_RWFromFile((prefix_ + name).c_str(), "rb");
    if (!rw && why) *why = SDL_GetError();
    return rw;
}

}  // namespace eng
