// Loads image files into textures once and hands out the shared texture. One process-wide
// cache (getInstance), which keeps one reference to every texture it holds; main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/render/Texture.h"

namespace eng {

class TextureCache {
public:
    /// The process-wide cache. Main thread only.
    static TextureCache& getInstance();

    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // ---- loading ---------------------------------------------------------------------------
    /// The texture of image `file` (PNG or JPEG), resolved through FileUtils and decoded on first
    /// use, then cached under `file`. A missing or undecodable file gives one log line naming it
    /// and a cached 64 x 64 placeholder checker, so it is never null. Not owned by the caller:
    /// retain it (a sprite does) to keep it past a purge.
    Texture* addImage(const std::string& file);
    /// The cached texture of `file`, or null when it was not loaded. Loads nothing.
    Texture* getTextureForKey(const std::string& file) const;
    /// Puts `texture` (retained) in the cache under `key`, replacing what was there.
    void addTexture(const std::string& key, Texture* texture);

    // ---- dropping --------------------------------------------------------------------------
    /// Drops every texture that only the cache holds; returns how many went. The director's
    /// purgeCachedData calls this.
    std::size_t purgeUnused();
    /// Drops the cache's reference to `file`'s texture (users keep theirs).
    void removeTextureForKey(const std::string& file);
    /// Drops every cached reference.
    void removeAll();
    /// Number of textures cached.
    std::size_t getTextureCount() const { return textures_.size(); }

private:
    TextureCache() = default;

    std::unordered_map<std::string, RefPtr<Texture>> textures_;
};

}  // namespace eng
