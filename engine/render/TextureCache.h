// Loads image files into textures once and hands out the shared texture. One process-wide
// cache (getInstance), which keeps one reference to every texture it holds; main thread only.
// Textures nobody else holds stay cached across screen changes while the pixels of all cached
// textures fit a memory budget; beyond it the least recently used of them go first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Ref.h"
#include "engine/io/FileSource.h"
#include "engine/render/Texture.h"

namespace eng {

class TextureCache {
public:
    /// The process-wide cache. Main thread only.
    static TextureCache& getInstance();

    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // ---- loading ---------------------------------------------------------------------------
    /// Pixels kept for images nobody holds. 16 MB holds what the busiest screens show, so a
    /// screen visited again decodes nothing, and keeps a drawn session near 70 MB in all (64 MB
    /// took it to 114 MB).
    static constexpr std::size_t kDefaultBudget = std::size_t(16) << 20;

    /// The texture of image `file` (PNG or JPEG), resolved through FileUtils and read on first
    /// use (its header checked, its pixels decoded when first drawn), then cached under `file`. A
    /// missing or undecodable file gives one log line naming it and a cached 64 x 64 placeholder
    /// checker, so it is never null. A file that failed to decode (at its header, or later when
    /// drawn) is remembered with its size and time: until it changes it is not read again, and
    /// gives the small placeholder without a new line. An image larger than the whole budget is
    /// not cached (one log line per file) but shared: every call while some sprite holds it
    /// returns the same texture, which goes when the last holder lets go. Not owned by the
    /// caller: retain it (a sprite does) to keep it past a purge.
    Texture* addImage(const std::string& file);
    /// The cached texture of `file`, or null when it was not loaded. Loads nothing.
    Texture* getTextureForKey(const std::string& file) const;
    /// Puts `texture` (retained) in the cache under `key`, replacing what was there.
    void addTexture(const std::string& key, Texture* texture);

    // ---- dropping --------------------------------------------------------------------------
    /// Drops textures that only the cache holds, least recently used first, until the cached
    /// pixels fit the budget; returns how many went. Textures in use count as used now. The
    /// director's purgeCachedData calls this (the game does at every screen change), and
    /// addImage when a new image takes the cache over the budget.
    std::size_t trim();
    /// Drops every texture that only the cache holds; returns how many went.
    std::size_t purgeUnused();
    /// Drops the cache's reference to `file`'s texture (users keep theirs).
    void removeTextureForKey(const std::string& file);
    /// Drops every cached reference.
    void removeAll();
    /// Number of textures cached.
    std::size_t getTextureCount() const { return textures_.size(); }

    // ---- budget ----------------------------------------------------------------------------
    /// Bytes of pixels the cache may hold (default kDefaultBudget); setting it trims.
    void setBudget(std::size_t bytes);
    std::size_t getBudget() const { return budget_; }
    /// Bytes of pixels of the textures cached now (4 a pixel; images not decoded yet count
    /// their size once decoded).
    std::size_t getCachedBytes() const { return bytes_; }
    /// Image files read so far, in this process (Texture::getDecodeCount counts decodes).
    uint64_t getLoadCount() const { return loads_; }

private:
    struct Entry {
        RefPtr<Texture> texture;
        uint64_t lastUse = 0;
    };

    TextureCache() = default;
    // Textures over the budget may outlive the cache (at exit): they stop telling it.
    ~TextureCache();
    static std::size_t bytesOf(const Texture* texture);
    void put(const std::string& key, Texture* texture);
    /// Drops entries that only the cache holds, least recently used first, while `over` holds.
    template <typename Over>
    std::size_t evict(Over over);

    std::unordered_map<std::string, Entry> textures_;
    std::size_t budget_ = kDefaultBudget;
    std::size_t bytes_ = 0;
    uint64_t useClock_ = 0;  // stamps each use; larger is more recent
    uint64_t loads_ = 0;
    std::unordered_set<std::string> tooLarge_;  // files already logged as too large to cache
    // Images over the budget, while someone holds them (each removes itself as it dies).
    std::unordered_map<std::string, Texture*> large_;
    // Where a file's state is told apart from a later one: where it was found, and its size,
    // time and identity there (a folder's or an archive's).
    struct Stamp {
        std::string path;
        std::optional<FileStamp> file;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::string& file);
    void noteFailure(const std::string& file);
    std::unordered_map<std::string, Stamp> failed_;  // files that did not decode, as they were
};

}  // namespace eng
