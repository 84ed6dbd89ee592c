#include "engine/render/TextureCache.h"

#include <algorithm>
#include <system_error>
#include <tuple>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng {

TextureCache& TextureCache::getInstance() {
    static TextureCache cache;
    return cache;
}

TextureCache::~TextureCache() {
    for (auto& [file, texture] : large_)
        texture->setOnDestroyed({});
}

std::size_t TextureCache::bytesOf(const Texture* texture) {
    return static_cast<std::size_t>(texture->getWidth()) *
           static_cast<std::size_t>(texture->getHeight()) * 4;
}

TextureCache::Stamp TextureCache::stampOf(const std::string& file) {
    Stamp stamp;
    if (!FileUtils::getInstance().isFileExist(file)) return stamp;
    stamp.path = FileUtils::getInstance().fullPathForFilename(file);
    stamp.file = FileUtils::getInstance().getFileStamp(file);
    return stamp;
}

void TextureCache::noteFailure(const std::string& file) {
    failed_[file] = stampOf(file);
}

Texture* TextureCache::addImage(const std::string& file) {
    if (auto it = textures_.find(file); it != textures_.end()) {
        it->second.lastUse = ++useClock_;
        return it->second.texture.get();
    }
    if (auto it = large_.find(file); it != large_.end()) return it->second;

    FileUtils& files = FileUtils::getInstance();
    Texture* texture = nullptr;
    if (auto it = failed_.find(file); it != failed_.end()) {
        if (it->second == stampOf(file)) {
            // Known not to decode, and not changed since: its line was logged already.
            texture = Texture::createPlaceholder();
            texture->setSourceFile(file);
            put(file, texture);
            return texture;
        }
        failed_.erase(it);
    }
    if (!files.isFileExist(file)) {
        logOncef("image \"%s\": file not found; showing a placeholder", file.c_str());
    } else if (std::optional<std::string> bytes = files.readFile(file)) {
        std::string error;
        ++loads_;
        // Decoded when first drawn: a screen built but not drawn (headless runs) decodes nothing.
        texture = Texture::createDeferred(std::move(*bytes), &error);
        if (!texture) {
            logOncef("image \"%s\": cannot decode (%s); showing a placeholder", file.c_str(),
                     clipForLog(error).c_str());
            noteFailure(file);
        }
    }
    // A failed readFile has logged its own line already.
    if (!texture) texture = Texture::createPlaceholder();
    texture->setSourceFile(file);
    if (bytesOf(texture) > budget_) {
        if (tooLarge_.insert(file).second)
            logf(
                "image \"%s\": %d x %d pixels take more than the image cache's %zu MB; shared "
                "while shown, not kept after",
                file.c_str(), texture->getWidth(), texture->getHeight(), budget_ >> 20);
        large_[file] = texture;
        texture->setOnDestroyed([this, file](Texture* dying) {
            if (dying->hasFailedToDecode()) noteFailure(file);
            if (auto it = large_.find(file); it != large_.end() && it->second == dying)
                large_.erase(it);
        });
        return texture;
    }
    put(file, texture);
    return texture;
}

Texture* TextureCache::getTextureForKey(const std::string& file) const {
    auto it = textures_.find(file);
    return it == textures_.end() ? nullptr : it->second.texture.get();
}

void TextureCache::addTexture(const std::string& key, Texture* texture) {
    if (!texture) {
        removeTextureForKey(key);
        return;
    }
    put(key, texture);
}

void TextureCache::put(const std::string& key, Texture* texture) {
    // The old texture, if any, is let go only after the books are right.
    RefPtr<Texture> old;
    Entry& entry = textures_[key];
    if (entry.texture) {
        bytes_ -= bytesOf(entry.texture.get());
        old = std::move(entry.texture);
    }
    entry.texture = texture;
    entry.lastUse = ++useClock_;
    bytes_ += bytesOf(texture);
    if (bytes_ > budget_) trim();
}

template <typename Over>
std::size_t TextureCache::evict(Over over) {
    struct Candidate {
        uint64_t lastUse;
        const std::string* key;
    };
    std::vector<Candidate> unused;
    for (auto& [key, entry] : textures_) {
        if (entry.texture->getReferenceCount() > 1) {
            entry.lastUse = useClock_;  // in use: as recent as can be
        } else {
            unused.push_back({entry.lastUse, &key});
            // Kept for its pixels only: what drawing backends made of it is made again when it
            // is drawn.
            entry.texture->releaseBackendCopies();
        }
    }
    // Ties (textures last seen in use at the same trim) go by name, so runs are reproducible.
    std::sort(unused.begin(), unused.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.lastUse, *a.key) < std::tie(b.lastUse, *b.key);
    });
    // Collect first: a texture's destructor runs backend callbacks, which must not meet a map
    // that is being changed.
    std::vector<RefPtr<Texture>> doomed;
    for (const Candidate& c : unused) {
        if (!over()) break;
        auto it = textures_.find(*c.key);
        if (it->second.texture->hasFailedToDecode()) noteFailure(it->first);
        bytes_ -= bytesOf(it->second.texture.get());
        doomed.push_back(std::move(it->second.texture));
        textures_.erase(it);
    }
    return doomed.size();
}

std::size_t TextureCache::trim() {
    ++useClock_;
    return evict([this] { return bytes_ > budget_; });
}

std::size_t TextureCache::purgeUnused() {
    return evict([] { return true; });
}

void TextureCache::setBudget(std::size_t bytes) {
    budget_ = bytes;
    trim();
}

void TextureCache::removeTextureForKey(const std::string& file) {
    auto it = textures_.find(file);
    if (it == textures_.end()) return;
    RefPtr<Texture> keep = std::move(it->second.texture);
    bytes_ -= bytesOf(keep.get());
    textures_.erase(it);
}

void TextureCache::removeAll() {
    std::unordered_map<std::string, Entry> doomed;
    doomed.swap(textures_);
    bytes_ = 0;
    tooLarge_.clear();
    failed_.clear();
}

}  // namespace eng
