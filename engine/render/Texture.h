// An image in memory: straight-alpha RGBA pixels that sprites, labels and bars draw, plus the
// copies drawing backends keep of it. Reference counted: sprites and frames retain the textures
// they show; the texture cache keeps one reference to every file it loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace eng {

class Texture;

/// Implemented by drawing backends that keep their own copy of textures (a GPU texture). The
/// texture tells the backend when it dies so the copy is freed; a backend that dies first takes
/// its copies back with Texture::takeBackendCopy.
class TextureBackend {
public:
    /// `texture` is being destroyed, or lets go of its copies (Texture::releaseBackendCopies);
    /// free `handle`, the copy this backend stored in it. Main thread.
    virtual void onTextureDestroyed(Texture* texture, void* handle) = 0;

protected:
    ~TextureBackend() = default;
};

class Texture : public Ref {
public:
    /// The encodings the game's art comes in: PNG and JPEG, and WebP (the browser edition's
    /// smaller pictures).
    enum class Encoding : uint8_t { Png, Jpeg, Webp };
    static constexpr int kPlaceholderSize = 64;
    /// The largest side an image may have: the largest texture the phones take. Larger images
    /// are refused from their header, before anything is decoded.
    static constexpr int kMaxSide = 4096;
    /// The most pixels an image may have: 4096 x 2048, 32 MB of pixels, twice a tablet-sized
    /// background. A phone keeps a few such images at once; 4096 x 4096 (64 MB each, as much
    /// again for its copy in a drawing backend) would risk the game being killed for memory.
    static constexpr long kMaxPixels = 4096L * 2048L;

    // ---- making ----------------------------------------------------------------------------
    /// A `width` x `height` texture of `rgba` (4 bytes a pixel, rows top-down, straight alpha).
    /// A buffer of the wrong length is cut or padded with transparent pixels; a size below 1 is
    /// taken as 1. Returns an autoreleased texture.
    static Texture* createWithPixels(int width, int height, std::vector<uint8_t> rgba);
    /// A transparent texture of the given size. Autoreleased.
    static Texture* createEmpty(int width, int height);
    /// The magenta and black checker (8 px squares) shown instead of an image that cannot be
    /// loaded. Autoreleased.
    static Texture* createPlaceholder(int width = kPlaceholderSize, int height = kPlaceholderSize);
    /// Decodes PNG or JPEG bytes (SDL2_image) into straight-alpha RGBA. Returns null on bytes
    /// that do not decode, whose header gives a side above kMaxSide or more than kMaxPixels
    /// pixels, or (PNG) whose compressed data is too short to hold the size its header gives
    /// (all three checked before decoding, so no full-size buffer is made for them), and then
    /// fills *error (if given) with the reason; logs nothing (the caller names the file).
    /// Autoreleased.
    static Texture* createFromEncoded(std::string_view bytes, std::string* error = nullptr);
    /// The same checks of the bytes and their header, but the pixels are decoded only when they
    /// are first needed (drawn, read or saved): a texture that is never drawn costs no decoding.
    /// Bytes whose header reads but whose data does not decode are found out then: the texture
    /// becomes the checker at its header's size, with one log line naming its source file.
    /// Autoreleased.
    static Texture* createDeferred(std::string bytes, std::string* error = nullptr);
    /// Images decoded so far in this process (every texture, every file).
    static uint64_t getDecodeCount();

    // ---- size and pixels -------------------------------------------------------------------
    /// Size in pixels.
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    Size getContentSize() const {
        return {static_cast<float>(width_), static_cast<float>(height_)};
    }
    /// The pixels: width * height * 4 bytes, rows top-down, straight alpha. Decodes a deferred
    /// image.
    const std::vector<uint8_t>& getPixels() const {
        if (!encoded_.empty()) decodeIfDeferred();
        return pixels_;
    }
    /// One pixel, (0, 0) the top-left; transparent black outside the image.
    Color4B getPixel(int x, int y) const;
    /// Replaces the pixels (same size; a buffer of the wrong length is cut or padded). Backends
    /// upload them again before the next draw.
    void setPixels(std::vector<uint8_t> rgba);
    /// Counts pixel changes, so that backends know when their copy is stale.
    uint64_t getVersion() const { return version_; }

    // ---- where it came from ----------------------------------------------------------------
    /// The file name it was loaded for ("" for textures made in memory).
    const std::string& getSourceFile() const { return sourceFile_; }
    void setSourceFile(std::string file) { sourceFile_ = std::move(file); }
    /// True for the checker that stands in for an image that could not be loaded. Decodes a
    /// deferred image.
    bool isPlaceholder() const {
        if (!encoded_.empty()) decodeIfDeferred();
        return placeholder_;
    }
    /// True once a deferred image's data has failed to decode (decodes nothing itself).
    bool hasFailedToDecode() const { return encoded_.empty() && placeholder_ && fromFile_; }
    /// Called once, as the texture is destroyed (the cache's note of who shares it); replaces
    /// the one set before.
    void setOnDestroyed(std::function<void(Texture*)> hook) { onDestroyed_ = std::move(hook); }

    // ---- files -----------------------------------------------------------------------------
    /// Writes the pixels as a PNG with alpha to `path` (as given; parent folders are made),
    /// whole or not at all (FileUtils::writeFile), and emits trace "png" {path}. Returns false
    /// on failure, with the reason naming the path in *error when given, else one log line.
    bool saveToPng(const std::string& path, std::string* error = nullptr) const;

    // ---- backend copies (for drawing backends only) ----------------------------------------
    /// The copy `backend` stored, or null. Main thread.
    void* getBackendCopy(const TextureBackend* backend) const;
    /// Stores (or replaces the pointer of) `backend`'s copy; the backend stays its owner.
    void setBackendCopy(TextureBackend* backend, void* handle);
    /// Removes `backend`'s copy without telling it and returns it (null when none).
    void* takeBackendCopy(const TextureBackend* backend);
    /// Tells every backend to free its copy, as at destruction; a later draw makes a new one
    /// from the pixels. For textures kept but not drawn now (the cache's unused ones).
    void releaseBackendCopies();

protected:
    Texture(int width, int height, std::vector<uint8_t> rgba);
    Texture(int width, int height, std::string encoded, Encoding encoding);  // decoded when needed
    ~Texture() override;

private:
    struct Copy {
        TextureBackend* backend;
        void* handle;
    };

    /// Decodes the bytes kept by createDeferred, once; false (the checker in place) when they
    /// do not decode. True when there is nothing left to decode.
    bool decodeNow(std::string& error) const;
    /// decodeNow, with one log line naming the source file on failure.
    void decodeIfDeferred() const;

    int width_;
    int height_;
    // A deferred image holds its file's bytes until its pixels are first needed.
    mutable std::vector<uint8_t> pixels_;
    mutable std::string encoded_;
    Encoding encoding_ = Encoding::Png;
    uint64_t version_ = 1;
    std::string sourceFile_;
    mutable bool placeholder_ = false;
    bool fromFile_ = false;  // made from encoded bytes
    std::vector<Copy> copies_;
    std::function<void(Texture*)> onDestroyed_;
};

}  // namespace eng
