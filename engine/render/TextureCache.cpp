#include "engine/render/TextureCache.h"

#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng {

TextureCache& TextureCache::getInstance() {
    static TextureCache cache;
    return cache;
}

Texture* TextureCache::addImage(const std::string& file) {
    if (auto it = textures_.find(file); it != textures_.end()) return it->second.get();

    FileUtils& files = FileUtils::getInstance();
    Texture* texture = nullptr;
    if (!files.isFileExist(file)) {
        logOncef("image \"%s\": file not found; showing a placeholder", file.c_str());
    } else if (std::optional<std::string> bytes = files.readFile(file)) {
        std::string error;
        texture = Texture::createFromEncoded(*bytes, &error);
        if (!texture)
            logOncef("image \"%s\": cannot decode (%s); showing a placeholder", file.c_str(),
                     error.c_str());
    }
    // A failed readFile has logged its own line already.
    if (!texture) texture = Texture::createPlaceholder();
    texture->setSourceFile(file);
    textures_[file] = texture;
    return texture;
}

Texture* TextureCache::getTextureForKey(const std::string& file) const {
    auto it = textures_.find(file);
    return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::addTexture(const std::string& key, Texture* texture) {
    if (!texture) {
        removeTextureForKey(key);
        return;
    }
    textures_[key] = texture;
}

std::size_t TextureCache::purgeUnused() {
    // Collect first: a texture's destructor runs backend callbacks, which must not meet a map
    // that is being walked.
    std::vector<RefPtr<Texture>> doomed;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->getReferenceCount() == 1) {
            doomed.push_back(std::move(it->second));
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    return doomed.size();
}

void TextureCache::removeTextureForKey(const std::string& file) {
    auto it = textures_.find(file);
    if (it == textures_.end()) return;
    RefPtr<Texture> keep = std::move(it->second);
    textures_.erase(it);
}

void TextureCache::removeAll() {
    std::unordered_map<std::string, RefPtr<Texture>> doomed;
    doomed.swap(textures_);
}

}  // namespace eng
