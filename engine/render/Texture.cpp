#include "engine/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>
#ifdef ENG_HAVE_LIBPNG
#include <png.h>

#include <csetjmp>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Trace.h"

namespace eng {
namespace {

unsigned bigEndian16(std::string_view b, std::size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(b[at])) << 8 |
           static_cast<uint8_t>(b[at + 1]);
}

unsigned littleEndian(std::string_view b, std::size_t at, int bytes) {
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The size a WebP's header declares: the first chunk after "RIFF....WEBP" is a lossy frame
// ("VP8 ": 14-bit sizes after its start code), a lossless one ("VP8L": 14 bits each, less one,
// after its signature byte) or the extended header ("VP8X": the canvas, 24 bits each, less one).
bool webpHeaderSize(std::string_view b, unsigned& width, unsigned& height) {
    if (b.size() < 30) return false;
    std::string_view chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        if (b.substr(23, 3) != "\x9d\x01\x2a") return false;
        width = littleEndian(b, 26, 2) & 0x3fff;
        height = littleEndian(b, 28, 2) & 0x3fff;
        return true;
    }
    if (chunk == "VP8L") {
        if (static_cast<uint8_t>(b[20]) != 0x2f) return false;
        unsigned bits = littleEndian(b, 21, 4);
        width = (bits & 0x3fff) + 1;
        height = (bits >> 14 & 0x3fff) + 1;
        return true;
    }
    if (chunk == "VP8X") {
        width = littleEndian(b, 24, 3) + 1;
        height = littleEndian(b, 27, 3) + 1;
        return true;
    }
    return false;
}

// The size a PNG's or a JPEG's header declares, read before any decoding so that a small file
// claiming a huge picture costs nothing. PNG: the IHDR chunk, first after the signature. JPEG:
// the first start-of-frame marker (C0-CF but C4, C8, CC), found by walking the marker segments.
bool headerSize(std::string_view b, Texture::Encoding encoding, unsigned& width, unsigned& height) {
    if (encoding == Texture::Encoding::Webp) return webpHeaderSize(b, width, height);
    if (encoding == Texture::Encoding::Png) {
        if (b.size() < 24 || b.substr(12, 4) != "IHDR") return false;
        width = bigEndian16(b, 16) << 16 | bigEndian16(b, 18);
        height = bigEndian16(b, 20) << 16 | bigEndian16(b, 22);
        return true;
    }
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xff) return false;
        auto marker = static_cast<uint8_t>(b[at + 1]);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length follows
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) return false;  // the end, or data before a frame
        std::size_t length = bigEndian16(b, at + 2);
        bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 7 || at + 9 > b.size()) return false;
            height = bigEndian16(b, at + 5);
            width = bigEndian16(b, at + 7);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

uint32_t bigEndian32(std::string_view b, std::size_t at) {
    return static_cast<uint32_t>(bigEndian16(b, at)) << 16 | bigEndian16(b, at + 2);
}

// Whether a PNG's compressed image data (its IDAT chunks, as far as the file holds them) can
// inflate to the rows its header declares. Deflate turns a byte into at most 1032, so data
// shorter than rows / 1032 cannot be the image: such a file (a small one whose header claims a
// huge picture) is refused before a buffer of the header's size is made. The rows are counted
// at the fewest bytes any interlacing gives, one filter byte a row.
bool pngDataCanHold(std::string_view b, unsigned width, unsigned height) {
    if (b.size() < 26) return false;
    static constexpr unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned depth = static_cast<uint8_t>(b[24]), type = static_cast<uint8_t>(b[25]);
    const unsigned channels = type < 7 ? kChannels[type] : 0;
    if (channels == 0 || depth == 0 || depth > 16) return true;  // left to the decoder to refuse
    const uint64_t rowBytes = (uint64_t(width) * channels * depth + 7) / 8 + 1;
    const uint64_t rows = rowBytes * height;
    uint64_t data = 0;
    for (std::size_t at = 8; at + 8 <= b.size();) {
        const uint64_t length = bigEndian32(b, at);
        const std::string_view type4 = b.substr(at + 4, 4);
        if (type4 == "IDAT") data += std::min<uint64_t>(length, b.size() - at - 8);
        if (type4 == "IEND") break;
        at += 12 + length;
    }
    constexpr uint64_t kDeflateMostRatio = 1032;
    return data * kDeflateMostRatio >= rows;
}

std::vector<uint8_t> checker(int width, int height) {
    constexpr int kSquare = 8;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool magenta = ((x / kSquare) + (y / kSquare)) % 2 == 0;
            uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
            p[3] = 255;
        }
    }
    return rgba;
}

#ifdef ENG_HAVE_LIBPNG
// The game's art: PNGs of 8-bit RGBA, or RGB, read by libpng straight into the texture's rows,
// with the pixels SDL_image would give (no gamma applied either). SDL_image would decode into a
// surface of its own, to be copied out: a second buffer of fresh pages, which costs as much as
// the decoding. Zlib's Adler-32 sum of the inflated rows is not checked (it took longer than
// the inflating): every chunk's CRC still covers the compressed bytes.
struct PngSource {
    const char* data;
    std::size_t size;
    std::size_t at;
    char error[160];
};

void pngRead(png_structp png, png_bytep out, std::size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "file ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

[[noreturn]] void pngFail(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof source->error, "%s", message);
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

enum class PngRead { Done, NotOurKind, Failed };

// `out` holds width x height x 4 bytes. A libpng error jumps back to the setjmp below: this
// frame holds nothing with a destructor.
PngRead readRgbaPng(PngSource& source, int width, int height, uint8_t* out) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngFail, pngIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(source.error, sizeof source.error, "out of memory");
        return PngRead::Failed;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngRead::Failed;
    }
    png_set_read_fn(png, &source, pngRead);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    const bool kind = png_get_bit_depth(png, info) == 8 &&
                      (type == PNG_COLOR_TYPE_RGB_ALPHA ||
                       (type == PNG_COLOR_TYPE_RGB && !png_get_valid(png, info, PNG_INFO_tRNS)));
    if (!kind || static_cast<int>(png_get_image_width(png, info)) != width ||
        static_cast<int>(png_get_image_height(png, info)) != height) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngRead::NotOurKind;
    }
    if (type == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_read_row(png, out + static_cast<std::size_t>(y) * row, nullptr);
    // What follows the pixels (text, time, the end chunk) is not read, as SDL_image does not.
    png_destroy_read_struct(&png, &info, nullptr);
    return PngRead::Done;
}
#endif

// Decodes the bytes into straight-alpha RGBA rows of exactly the size the header gave.
bool decode(std::string_view bytes, Texture::Encoding encoding, int width, int height,
            std::vector<uint8_t>& out, std::string& error) {
#ifdef ENG_HAVE_LIBPNG
    if (encoding == Texture::Encoding::Png) {
        PngSource source{bytes.data(), bytes.size(), 0, {}};
        out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
        PngRead read = readRgbaPng(source, width, height, out.data());
        if (read == PngRead::Done) return true;
        out.clear();
        if (read == PngRead::Failed) {
            error = source.error;
            return false;
        }
    }
#endif
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    static constexpr const char* kType[] = {"PNG", "JPG", "WEBP"};
    SDL_Surface* decoded = IMG_LoadTyped_RW(rw, 1, kType[static_cast<int>(encoding)]);
    if (!decoded) {
        error = IMG_GetError();
        return false;
    }
    // PNGs with alpha decode as RGBA already: those are copied out as they are.
    SDL_Surface* rgba = decoded;
    if (decoded->format->format != SDL_PIXELFORMAT_RGBA32) {
        rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(decoded);
        if (!rgba) {
            error = SDL_GetError();
            return false;
        }
    }
    bool sized = rgba->w == width && rgba->h == height;
    if (sized) {
        // Copied, not zeroed first: an image is mostly fresh pages, each touched once.
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        out.clear();
        out.reserve(row * static_cast<std::size_t>(height));
        SDL_LockSurface(rgba);
        const auto* src = static_cast<const uint8_t*>(rgba->pixels);
        for (int y = 0; y < height; ++y) {
            const uint8_t* line = src + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
            out.insert(out.end(), line, line + row);
        }
        SDL_UnlockSurface(rgba);
    } else {
        error = "decoded to another size than its header gives";
    }
    SDL_FreeSurface(rgba);
    return sized;
}

uint64_t g_decodes = 0;

std::vector<uint8_t> fitted(std::vector<uint8_t> rgba, int width, int height) {
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return rgba;
}

}  // namespace

Texture::Texture(int width, int height, std::vector<uint8_t> rgba)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(fitted(std::move(rgba), width_, height_)) {}

Texture::Texture(int width, int height, std::string encoded, Encoding encoding)
    : width_(width), height_(height), encoded_(std::move(encoded)), encoding_(encoding) {}

Texture::~Texture() {
    releaseBackendCopies();
    if (onDestroyed_) onDestroyed_(this);
}

void Texture::releaseBackendCopies() {
    // A backend's callback may look the texture up again: let it see no copies.
    std::vector<Copy> copies;
    copies.swap(copies_);
    for (const Copy& c : copies)
        c.backend->onTextureDestroyed(this, c.handle);
}

Texture* Texture::createWithPixels(int width, int height, std::vector<uint8_t> rgba) {
    auto* texture = new Texture(width, height, std::move(rgba));
    texture->autorelease();
    return texture;
}

Texture* Texture::createEmpty(int width, int height) {
    return createWithPixels(width, height, {});
}

Texture* Texture::createPlaceholder(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    std::vector<uint8_t> rgba = checker(width, height);
    Texture* texture = createWithPixels(width, height, std::move(rgba));
    texture->placeholder_ = true;
    return texture;
}

Texture* Texture::createDeferred(std::string bytes, std::string* error) {
    auto fail = [error](const std::string& why) -> Texture* {
        if (error) *error = why;
        return nullptr;
    };
    if (bytes.empty()) return fail("empty file");
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return fail(SDL_GetError());
    // The game's art is PNG, JPEG or WebP only. Anything else is refused before SDL_image
    // guesses at it: its other decoders (SVG among them) leak on malformed input.
    std::optional<Encoding> encoding;
    if (IMG_isPNG(rw))
        encoding = Encoding::Png;
    else if (IMG_isJPG(rw))
        encoding = Encoding::Jpeg;
    else if (IMG_isWEBP(rw))
        encoding = Encoding::Webp;
    SDL_RWclose(rw);
    if (!encoding) return fail("not a PNG, JPEG or WebP image");
    static constexpr const char* kName[] = {"PNG", "JPEG", "WebP"};
    unsigned width = 0, height = 0;
    const std::string name = kName[static_cast<int>(*encoding)];
    if (!headerSize(bytes, *encoding, width, height) || width == 0 || height == 0)
        return fail(name + " header without an image size");
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > kMaxSide || height > kMaxSide)
        return fail(size + ", more than " + std::to_string(kMaxSide) + " on a side");
    if (long(width) * long(height) > kMaxPixels)
        return fail(size + ", more than " + std::to_string(kMaxPixels) + " in all");
    if (*encoding == Encoding::Png && !pngDataCanHold(bytes, width, height))
        return fail(size + " in its header, but too little image data for them");
    auto* texture =
        new Texture(static_cast<int>(width), static_cast<int>(height), std::move(bytes), *encoding);
    texture->fromFile_ = true;
    texture->autorelease();
    return texture;
}

Texture* Texture::createFromEncoded(std::string_view bytes, std::string* error) {
    Texture* texture = createDeferred(std::string(bytes), error);
    if (!texture) return nullptr;
    std::string why;
    if (!texture->decodeNow(why)) {
        if (error) *error = why;
        return nullptr;
    }
    return texture;
}

bool Texture::decodeNow(std::string& error) const {
    if (encoded_.empty()) return !placeholder_;
    std::string bytes;
    bytes.swap(encoded_);
    ++g_decodes;
    if (decode(bytes, encoding_, width_, height_, pixels_, error)) return true;
    pixels_ = checker(width_, height_);
    placeholder_ = true;
    return false;
}

void Texture::decodeIfDeferred() const {
    if (encoded_.empty()) return;
    std::string error;
    if (!decodeNow(error))
        logf("image \"%s\": cannot decode (%s); showing a placeholder", sourceFile_.c_str(),
             error.c_str());
}

uint64_t Texture::getDecodeCount() {
    return g_decodes;
}

Color4B Texture::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    decodeIfDeferred();
    const uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Texture::setPixels(std::vector<uint8_t> rgba) {
    std::string().swap(encoded_);
    pixels_ = fitted(std::move(rgba), width_, height_);
    ++version_;
}

namespace {
// An SDL stream that appends what is written to a string: the PNG is made in memory, then
// written to its file in one piece, so a failed write is seen and leaves no half file.
std::size_t appendToString(SDL_RWops* rw, const void* data, std::size_t size, std::size_t count) {
    static_cast<std::string*>(rw->hidden.unknown.data1)
        ->append(static_cast<const char*>(data), size * count);
    return count;
}

bool encodePng(const uint8_t* pixels, int width, int height, std::string& out, std::string& error) {
    // SDL only reads the pixels; the surface borrows them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_RWops* rw = surface ? SDL_AllocRW() : nullptr;
    if (!rw) {
        error = std::string("cannot make a surface: ") + SDL_GetError();
        SDL_FreeSurface(surface);
        return false;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &out;
    rw->write = appendToString;
    rw->close = [](SDL_RWops* self) {
        SDL_FreeRW(self);
        return 0;
    };
    const int result = IMG_SavePNG_RW(surface, rw, 1);
    SDL_FreeSurface(surface);
    if (result != 0) error = std::string("cannot encode: ") + IMG_GetError();
    return result == 0;
}
}  // namespace

bool Texture::saveToPng(const std::string& path, std::string* error) const {
    decodeIfDeferred();
    std::string png, why;
    if (!encodePng(pixels_.data(), width_, height_, png, why)) {
        why = "cannot write file \"" + path + "\": " + why;
        if (error) {
            *error = why;
        } else {
            logLine(why);
        }
        return false;
    }
    if (!FileUtils::getInstance().writeFile(path, png, error)) return false;
    Trace::getInstance().emit("png", {{"path", path}});
    return true;
}

void* Texture::getBackendCopy(const TextureBackend* backend) const {
    for (const Copy& c : copies_)
        if (c.backend == backend) return c.handle;
    return nullptr;
}

void Texture::setBackendCopy(TextureBackend* backend, void* handle) {
    for (Copy& c : copies_) {
        if (c.backend == backend) {
            c.handle = handle;
            return;
        }
    }
    copies_.push_back({backend, handle});
}

void* Texture::takeBackendCopy(const TextureBackend* backend) {
    for (auto it = copies_.begin(); it != copies_.end(); ++it) {
        if (it->backend == backend) {
            void* handle = it->handle;
            copies_.erase(it);
            return handle;
        }
    }
    return nullptr;
}

}  // namespace eng
