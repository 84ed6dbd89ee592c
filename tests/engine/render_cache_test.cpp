#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/io/FileUtils.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "engine/scene/Sprite.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

class TextureCacheTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A texture left by an earlier test would answer for the same name, such as "pic.png",
        // which more than one test writes with different pixels.
        cache().removeAll();
        FileUtils::getInstance().reset();
        FileUtils::getInstance().setResourceRoot(dir_.str());
    }
    void TearDown() override {
        EngineTest::TearDown();
        cache().removeAll();
        FileUtils::getInstance().reset();
    }
    static TextureCache& cache() { return TextureCache::getInstance(); }

    // Destroyed with the fixture, after TearDown, so the folder exists for as long as the resource
    // root points to it.
    TempFolder dir_;
};

TEST_F(TextureCacheTest, DecodesPngWithStraightAlphaAndCachesByName) {
    // Four RGBA pixels with alpha 255, 128, 0 and 40. The fully transparent one still has blue
    // 255, which premultiplying would turn into 0, so an exact match shows that colours pass
    // through straight.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    ASSERT_TRUE(Texture::createWithPixels(2, 2, px)->saveToPng(dir_ / "pic.png"));
    LogCapture log;
    Texture* t = cache().addImage("pic.png");
    ASSERT_EQ(t->getWidth(), 2);
    ASSERT_EQ(t->getHeight(), 2);
    EXPECT_EQ(t->getPixels(), px);
    EXPECT_FALSE(t->isPlaceholder());
    EXPECT_EQ(t->getSourceFile(), "pic.png");
    EXPECT_EQ(cache().addImage("pic.png"), t);
    EXPECT_TRUE(log.lines.empty());
}

// A `width` x `height` PNG of the given kind, its samples a pattern of every value.
std::string encodePng(int width, int height, int colorType, int bitDepth, bool interlaced,
                      bool transparentColour) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string bytes;
    // libpng hands out the file in pieces, and the callback appends each to `bytes` through the io
    // pointer.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, std::size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Sixteen entries are as many as a 4-bit index can name. Alpha rises in steps of 17, from
        // 0 at index 0 to 255 at index 15, so the picture holds clear, partly clear and opaque
        // pixels.
        png_color palette[16];
        png_byte alpha[16];
        for (int i = 0; i < 16; ++i) {
            palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16), 90};
            alpha[i] = static_cast<png_byte>(i * 17);
        }
        png_set_PLTE(png, info, palette, 16);
        png_set_tRNS(png, info, alpha, 16, nullptr);
    } else if (transparentColour) {
        png_color_16 key{};
        // libpng reads `gray` for a grey image and the three colours for an RGB one, so setting
        // all four serves either kind.
        key.red = key.green = key.blue = key.gray = 7;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Can be asked only once the header is set, since it depends on colour type and depth. A row
    // of 37 pixels takes 19 bytes with 4-bit indices (18.5 rounded up) and 296 bytes as 16-bit
    // RGBA.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> image(rowBytes * static_cast<std::size_t>(height));
    // A palette byte holds the same index in both halves: i = 3 gives 21 % 16 = 5, and 5 * 17 =
    // 0x55. For the other kinds the bytes step by 7 and wrap at 256; i / 61 adds a slow drift,
    // without which the pattern would repeat every 256 bytes.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<png_byte>(colorType == PNG_COLOR_TYPE_PALETTE ? (i * 7 % 16) * 17
                                                                             : i * 7 + i / 61);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // png_write_image takes pointers to all rows at once, because an interlaced picture is written
    // in several passes over them.
    for (int y = 0; y < height; ++y)
        rows[y] = &image[static_cast<std::size_t>(y) * rowBytes];
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// SDL_image's picture of the bytes, as RGBA rows.
std::vector<uint8_t> sdlImagePixels(const std::string& bytes) {
    // The 1 makes SDL_image close the stream whether or not the load succeeds. The stream reads
    // `bytes` in place, so the string must stay alive until the load is over.
    SDL_Surface* decoded = IMG_LoadTyped_RW(
        SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, "PNG");
    // The empty result fails the caller's size check, which ends the test before any pixels are
    // compared.
    if (!decoded) return {};
    // RGBA32 names the order of the bytes in memory, the same on little- and big-endian machines.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    // Copied row by row because a surface's pitch may be larger than w * 4. The result has no
    // gaps, like the pixels it is compared with.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&pixels[static_cast<std::size_t>(y) * rgba->w * 4],
                    static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_FreeSurface(rgba);
    return pixels;
}

// The common PNGs are read by libpng directly, the others by SDL_image: all give the pixels
// SDL_image gives. A damaged chunk is refused.
TEST_F(TextureCacheTest, PngsOfEveryKindDecodeToThePixelsSdlImageGives) {
    struct Case {
        const char* name;
        int colorType;
        int bitDepth;
        bool interlaced;
        // Has no effect on the palette kind, which carries its alpha table either way.
        bool transparentColour;
    };
    for (const Case& c : {
             Case{"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
             Case{"RGBA interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
             Case{"RGB", PNG_COLOR_TYPE_RGB, 8, false, false},
             Case{"RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true},
             Case{"RGBA of 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
             Case{"palette with alpha", PNG_COLOR_TYPE_PALETTE, 4, false, false},
             Case{"grey", PNG_COLOR_TYPE_GRAY, 8, false, false},
             Case{"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false},
         }) {
        SCOPED_TRACE(c.name);
        // The odd size leaves half a byte unused at the end of each 4-bit row and makes the
        // interlacing passes uneven.
        const std::string bytes =
            encodePng(37, 23, c.colorType, c.bitDepth, c.interlaced, c.transparentColour);
        const std::vector<uint8_t> expected = sdlImagePixels(bytes);
        ASSERT_EQ(expected.size(), 37u * 23 * 4);
        std::string error;
        RefPtr<Texture> texture(Texture::createFromEncoded(bytes, &error));
        ASSERT_TRUE(texture) << error;
        EXPECT_EQ(texture->getPixels(), expected);
    }

    std::string damaged = encodePng(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false);
    // Steps over the four letters of the chunk type to the first compressed byte. Flipping one bit
    // 20 bytes further on makes the chunk disagree with its CRC, while the header and the chunk's
    // length stay as they were.
    const std::size_t data = damaged.find("IDAT") + 4;
    damaged[data + 20] = static_cast<char>(damaged[data + 20] ^ 0x40);
    std::string error;
    EXPECT_FALSE(Texture::createFromEncoded(damaged, &error));
    EXPECT_FALSE(error.empty());
}

// The browser edition's pictures are WebP: lossless, lossy with alpha (the extended header) and
// lossy without it, each its header's size and the pixels SDL_image gives; a cut file is refused.
TEST_F(TextureCacheTest, WebpsOfEveryKindDecodeWithTheirHeadersSize) {
    constexpr int kW = 37, kH = 23;
    // Smooth ramps (what lossy coding keeps well), alpha never 0 (whose colour WebP may drop).
    std::vector<uint8_t> rgba, rgb;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t px[4] = {uint8_t(x * 6), uint8_t(y * 10), 128, uint8_t(128 + x * 3)};
            rgba.insert(rgba.end(), px, px + 4);
            rgb.insert(rgb.end(), px, px + 3);
        }
    }
    struct Case {
        const char* name;
        std::function<std::size_t(uint8_t**)> encode;
        int tolerance;  // per channel; the lossy kinds move samples a little
    };
    for (const Case& c : {
             Case{"lossless",
                  [&](uint8_t** out) {
                      return WebPEncodeLosslessRGBA(rgba.data(), kW, kH, kW * 4, out);
                  },
                  0},
             Case{"lossy with alpha",
                  [&](uint8_t** out) {
                      return WebPEncodeRGBA(rgba.data(), kW, kH, kW * 4, 95, out);
                  },
                  40},
             Case{"lossy",
                  [&](uint8_t** out) { return WebPEncodeRGB(rgb.data(), kW, kH, kW * 3, 95, out); },
                  40},
         }) {
        SCOPED_TRACE(c.name);
        uint8_t* out = nullptr;
        const std::size_t size = c.encode(&out);
        ASSERT_GT(size, 0u);
        const std::string bytes(reinterpret_cast<char*>(out), size);
        WebPFree(out);
        std::string error;
        RefPtr<Texture> texture(Texture::createFromEncoded(bytes, &error));
        ASSERT_TRUE(texture) << error;
        ASSERT_EQ(texture->getWidth(), kW);
        ASSERT_EQ(texture->getHeight(), kH);
        const std::vector<uint8_t>& pixels = texture->getPixels();
        ASSERT_EQ(pixels.size(), rgba.size());
        const bool opaque = c.tolerance && bytes.find("ALPH") == std::string::npos;
        int worst = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const int want = i % 4 == 3 && opaque ? 255 : rgba[i];
            worst = std::max(worst, std::abs(int(pixels[i]) - want));
        }
        EXPECT_LE(worst, c.tolerance);

        const std::string cut = bytes.substr(0, bytes.size() / 2);
        EXPECT_FALSE(Texture::createFromEncoded(cut, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(TextureCacheTest, ImagesAreDecodedWhenFirstDrawnAndBrokenDataIsFoundOutThen) {
    std::vector<uint8_t> px(24 * 16 * 4, 90);
    ASSERT_TRUE(Texture::createWithPixels(24, 16, px)->saveToPng(dir_ / "pic.png"));
    // The same header and as much data, but damaged: it reads as an image until it is decoded.
    std::string bytes;
    {
        std::ifstream in(dir_ / "pic.png", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[bytes.find("IDAT") + 8] ^= 0x55;
    std::ofstream(dir_ / "cut.png", std::ios::binary) << bytes;

    LogCapture log;
    const uint64_t decodes = Texture::getDecodeCount();
    Sprite* pic = Sprite::create("pic.png");
    Sprite* cut = Sprite::create("cut.png");
    EXPECT_EQ(Texture::getDecodeCount(), decodes);
    EXPECT_EQ(pic->getContentSize(), (Size{24, 16}));  // from the header
    EXPECT_EQ(cut->getContentSize(), (Size{24, 16}));
    EXPECT_TRUE(log.lines.empty());

    auto renderer = SoftwareRenderer::createHeadless({32, 32});
    ASSERT_NE(renderer, nullptr);
    director_->setRenderer(renderer.get());
    scene_->addChild(pic);
    scene_->addChild(cut);
    frames(1);
    director_->drawScene();
    director_->drawScene();
    director_->setRenderer(nullptr);
    EXPECT_EQ(Texture::getDecodeCount(), decodes + 2);
    EXPECT_EQ(pic->getTexture()->getPixels(), px);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cut.png"), std::string::npos) << log.lines[0];
    EXPECT_TRUE(cut->getTexture()->isPlaceholder());
    EXPECT_EQ(cut->getTexture()->getPixel(0, 0), (Color4B{255, 0, 255, 255}));
    EXPECT_EQ(cut->getTexture()->getWidth(), 24);
}

TEST_F(TextureCacheTest, BadImageGivesTheCheckerAndOneLogLineNamingIt) {
    std::ofstream(dir_ / "broken.png", std::ios::binary) << "not a png";
    std::ofstream(dir_ / "empty.jpg", std::ios::binary) << "";
    // Well-formed images of formats the game does not ship are refused like broken ones.
    std::ofstream(dir_ / "drawing.png", std::ios::binary)
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" )"
           R"(height="4" fill="red"/></svg>)";
    {
        // A 1 x 1 24-bit BMP: file header, info header, one padded row.
        std::string bmp;
        // Appends the low `bytes` bytes of the value, lowest first, as BMP stores numbers: put(58,
        // 4) adds 3a 00 00 00.
        auto put = [&bmp](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                bmp += static_cast<char>(value >> (8 * i) & 0xff);
        };
        bmp += "BM";
        // The pixels start at 54, after 14 bytes of file header and 40 of info header, and a
        // single row of 4 bytes brings the file to 58.
        put(58, 4), put(0, 4), put(54, 4);
        put(40, 4), put(1, 4), put(1, 4), put(1, 2), put(24, 2);
        put(0, 4), put(4, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
        // Stored as ff 00 00 00: one pixel in blue, green, red order, and a zero that fills the
        // row up to four bytes.
        put(0x0000ff, 4);
        std::ofstream(dir_ / "bitmap.png", std::ios::binary) << bmp;
    }
    for (const char* name :
         {"missing.png", "broken.png", "empty.jpg", "drawing.png", "bitmap.png"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        Texture* t = cache().addImage(name);
        // Asked for again by name and then through a sprite, under the same capture: the failure
        // is remembered, so the log still has one line.
        cache().addImage(name);
        Sprite::create(name);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(name), std::string::npos) << log.lines[0];
        ASSERT_TRUE(t->isPlaceholder());
        EXPECT_EQ(t->getWidth(), Texture::kPlaceholderSize);
        EXPECT_EQ(t->getHeight(), Texture::kPlaceholderSize);
        EXPECT_EQ(t->getPixel(0, 0), (Color4B{255, 0, 255, 255}));
        // Eight pixels along one axis lead to a square of the other colour, and eight along both
        // lead back to the first.
        EXPECT_EQ(t->getPixel(8, 0), (Color4B{0, 0, 0, 255}));
        EXPECT_EQ(t->getPixel(8, 8), (Color4B{255, 0, 255, 255}));
    }
}

TEST_F(TextureCacheTest, PurgeDropsOnlyTexturesNobodyElseHolds) {
    for (const char* name : {"kept.png", "dropped.png", "framed.png"})
        Texture::createEmpty(4, 4)->saveToPng(dir_ / name);
    Sprite* sprite = Sprite::create("kept.png");
    scene_->addChild(sprite);
    RefPtr<SpriteFrame> frame(SpriteFrame::create("framed.png", {}));
    // Makes sure the frame has its texture before the cache is counted, so that it is a holder
    // when the purge comes.
    frame->getTexture();
    cache().addImage("dropped.png");
    frames(1);  // the autorelease pool lets go

    // Within the budget a purge (the game's screen change) keeps what nobody holds.
    director_->purgeCachedData();
    EXPECT_EQ(cache().getTextureCount(), 3u);

    // Unlike the director's purge, this one ignores the budget: being held is all that saves a
    // texture, and "dropped.png" is the one of the three without a holder.
    EXPECT_EQ(cache().purgeUnused(), 1u);
    EXPECT_EQ(cache().getTextureForKey("dropped.png"), nullptr);
    EXPECT_EQ(cache().getTextureForKey("kept.png"), sprite->getTexture());
    EXPECT_NE(cache().getTextureForKey("framed.png"), nullptr);
    EXPECT_EQ(cache().getTextureCount(), 2u);

    // The sprite and the frame were the last holders. Once both are gone the cache must be empty,
    // and its byte count has to come back to exactly zero.
    sprite->removeFromParent();
    frame.reset();
    EXPECT_EQ(cache().purgeUnused(), 2u);
    EXPECT_EQ(cache().getTextureCount(), 0u);
    EXPECT_EQ(cache().getCachedBytes(), 0u);
}

TEST_F(TextureCacheTest, BudgetDropsTheLeastRecentlyUsedOfWhatNobodyHolds) {
    // Bytes of one 16 x 16 RGBA texture, 1024. The budget of three times that, 3072, is filled
    // exactly by three textures, so a fourth must push one out.
    constexpr std::size_t kOne = 16 * 16 * 4;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        Texture::createEmpty(16, 16)->saveToPng(dir_ / name);
    cache().setBudget(3 * kOne);
    for (const char* name : {"a.png", "b.png", "c.png"})
        cache().addImage(name);
    // Runs the autorelease pool, after which nothing but the cache keeps the three textures.
    frames(1);
    cache().addImage("a.png");  // used again: now the most recent
    const uint64_t loads = cache().getLoadCount();
    EXPECT_EQ(cache().getCachedBytes(), 3 * kOne);

    cache().addImage("d.png");  // over the budget: the oldest unused one goes
    // By last use the order was b, c, a. Loading "d" would make 4096 bytes against 3072, and
    // dropping "b" alone is enough.
    EXPECT_EQ(cache().getTextureForKey("b.png"), nullptr);
    for (const char* name : {"a.png", "c.png", "d.png"})
        EXPECT_NE(cache().getTextureForKey(name), nullptr) << name;
    EXPECT_EQ(cache().getCachedBytes(), 3 * kOne);
    // Looking up a key loads nothing, not even for the missing "b.png", so "d.png" is the only
    // load since the count was taken.
    EXPECT_EQ(cache().getLoadCount(), loads + 1);

    // A texture in use is never dropped, and counts as used at every trim: "c", last asked for
    // before "a" and "d", is held through a screen change's trim, then let go, and outlives them.
    Sprite* sprite = Sprite::createWithTexture(cache().getTextureForKey("c.png"));
    scene_->addChild(sprite);
    cache().addImage("a.png");
    frames(1);
    // Setting a budget trims at once. With nothing allowed, everything unheld goes, while the held
    // texture stays although it is over the budget.
    cache().setBudget(0);
    EXPECT_EQ(cache().getTextureCount(), 1u);  // "c": held
    cache().setBudget(3 * kOne);
    for (const char* name : {"a.png", "d.png"})
        cache().addImage(name);
    frames(1);
    // Three textures fit, so nothing is dropped here, but the trim marks "c" as just used while
    // the sprite still holds it. That puts it ahead of "a" and "d", which were asked for later.
    director_->purgeCachedData();
    sprite->removeFromParent();
    // Room for one texture only, and no texture is held any more: last use alone decides, so "a"
    // and "d" go.
    cache().setBudget(kOne);
    EXPECT_NE(cache().getTextureForKey("c.png"), nullptr);
    EXPECT_EQ(cache().getTextureCount(), 1u);
    cache().setBudget(TextureCache::kDefaultBudget);
}

// Memory grows with the images on screen, not with the sprites showing them: an image over the
// budget is one texture for every sprite that holds it, read again only after the last let go.
TEST_F(TextureCacheTest, ImageLargerThanTheBudgetIsSharedWhileShownWithOneLogLine) {
    Texture::createWithPixels(16, 16, std::vector<uint8_t>(16 * 16 * 4, 200))
        ->saveToPng(dir_ / "big.png");
    cache().setBudget(1000);
    LogCapture log;
    const uint64_t loads = cache().getLoadCount();
    Texture* first = cache().addImage("big.png");
    ASSERT_FALSE(first->isPlaceholder());
    EXPECT_EQ(first->getPixel(15, 15), (Color4B{200, 200, 200, 200}));
    EXPECT_EQ(cache().getTextureForKey("big.png"), nullptr);
    EXPECT_EQ(cache().getCachedBytes(), 0u);
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 8; ++i) {
        sprites.push_back(Sprite::create("big.png"));
        scene_->addChild(sprites.back());
        EXPECT_EQ(sprites.back()->getTexture(), first);
    }
    frames(1);
    director_->purgeCachedData();  // a screen change: still shown, still the one texture
    EXPECT_EQ(cache().addImage("big.png"), first);
    EXPECT_EQ(cache().getLoadCount(), loads + 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("big.png"), std::string::npos) << log.lines[0];

    for (Sprite* sprite : sprites)
        sprite->removeFromParent();
    frames(1);  // the last holder has let go: the texture is gone
    Texture* again = cache().addImage("big.png");
    EXPECT_FALSE(again->isPlaceholder());
    EXPECT_EQ(cache().getLoadCount(), loads + 2);
    EXPECT_EQ(log.lines.size(), 1u);
    cache().setBudget(TextureCache::kDefaultBudget);
}

// A PNG signature and an IHDR chunk (with its right CRC) claiming `width` x `height`, then the
// end chunk: the header of a huge picture in a few bytes.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    // The CRC-32 that PNG uses, one bit at a time: 0u - (c & 1u) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is mixed in only for a set bit. It runs over a
    // chunk's type and data, not over its length.
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xffffffffu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores numbers highest byte first: 30000 is 0x7530 and becomes 00 00 75 30.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xff),
                           static_cast<char>(v >> 8 & 0xff), static_cast<char>(v & 0xff)};
    };
    // The explicit length of 5 is needed because the literal contains zero bytes, at which a plain
    // C string would end. The bytes say 8 bits a sample and colour type 6, RGBA, then the default
    // compression and filter and no interlacing.
    std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length counts the data alone: 4 + 4 + 5 = 13, without the four letters of the type.
    png += be32(13) + ihdr + be32(crc(ihdr));
    png += be32(0) + "IEND" + be32(crc("IEND"));
    return png;
}

TEST_F(TextureCacheTest, ImagesOverTheLargestTextureAreRefusedFromTheirHeader) {
    Texture::createEmpty(Texture::kMaxSide, 1)->saveToPng(dir_ / "widest.png");
    Texture::createEmpty(1, Texture::kMaxSide + 1)->saveToPng(dir_ / "tall.png");
    std::ofstream(dir_ / "huge.png", std::ios::binary) << pngHeaderOnly(30000, 30000);
    // A JPEG whose first frame header (after an application segment) says 30000 x 30000.
    std::ofstream(dir_ / "huge.jpg", std::ios::binary) << std::string(
        "\xff\xd8\xff\xe0\x00\x04"
        "ab\xff\xc0\x00\x11\x08\x75\x30\x75\x30\x03"
        "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9",
        29);
    struct Case {
        const char* file;
        const char* size;  // in the log line; null: decoded
    };
    // Within each side, but more pixels than a device holds; and a header claiming a picture
    // that its few bytes of data cannot hold (refused before a buffer of its size is made).
    std::ofstream(dir_ / "square.png", std::ios::binary) << pngHeaderOnly(4096, 4096);
    std::ofstream(dir_ / "claims.png", std::ios::binary) << pngHeaderOnly(4096, 2048);
    for (const Case& c :
         {Case{"widest.png", nullptr}, Case{"tall.png", "1 x 4097"},
          Case{"huge.png", "30000 x 30000"}, Case{"huge.jpg", "30000 x 30000"},
          Case{"square.png", "4096 x 4096 pixels, more than 8388608 in all"},
          Case{"claims.png", "4096 x 2048 pixels in its header, but too little image data"}}) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        Texture* t = cache().addImage(c.file);
        cache().addImage(c.file);
        if (!c.size) {
            EXPECT_FALSE(t->isPlaceholder());
            EXPECT_EQ(t->getWidth(), Texture::kMaxSide);
            EXPECT_TRUE(log.lines.empty());
            continue;
        }
        EXPECT_TRUE(t->isPlaceholder());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.file), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.size), std::string::npos) << log.lines[0];
    }
}

// A file that does not decode is read once, logged once and shown as one small checker, however
// many sprites ask and however often the cache drops it, until the file changes.
TEST_F(TextureCacheTest, AnImageThatFailsIsRememberedUntilItsFileChanges) {
    const std::string path = dir_ / "bad.png";
    std::ofstream(path, std::ios::binary) << pngHeaderOnly(2048, 2048);
    LogCapture log;
    const uint64_t loads = cache().getLoadCount();
    for (int round = 0; round < 3; ++round) {
        std::vector<RefPtr<Sprite>> sprites;
        for (int i = 0; i < 20; ++i)
            sprites.emplace_back(Sprite::create("bad.png"));
        for (const auto& sprite : sprites) {
            EXPECT_TRUE(sprite->getTexture()->isPlaceholder());
            EXPECT_EQ(sprite->getTexture()->getWidth(), Texture::kPlaceholderSize);
            EXPECT_EQ(sprite->getTexture(), sprites[0]->getTexture());
        }
        sprites.clear();
        frames(1);
        cache().purgeUnused();  // dropped: asked for again, it is not read again
    }
    EXPECT_EQ(cache().getLoadCount(), loads + 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("bad.png"), std::string::npos) << log.lines[0];

    // Mended: read again, and shown.
    Texture::createWithPixels(2, 2, std::vector<uint8_t>(16, 77))->saveToPng(path);
    Texture* mended = cache().addImage("bad.png");
    EXPECT_FALSE(mended->isPlaceholder());
    EXPECT_EQ(mended->getWidth(), 2);
    EXPECT_EQ(cache().getLoadCount(), loads + 2);
}

TEST_F(TextureCacheTest, TexturesAndRenderersMayDieInEitherOrder) {
    for (bool rendererFirst : {true, false}) {
        SCOPED_TRACE(rendererFirst ? "renderer dies first" : "texture dies first");
        auto renderer = SoftwareRenderer::createHeadless({8, 8});
        ASSERT_NE(renderer, nullptr);
        RefPtr<Texture> texture(solidTexture(4, 4, kRed));
        Vertex v[3] = {
            {{0, 0}, kWhite, {0, 0}}, {{8, 0}, kWhite, {1, 0}}, {{0, 8}, kWhite, {0, 1}}};
        const int idx[3] = {0, 1, 2};
        renderer->beginFrame();
        renderer->drawTriangles(texture.get(), v, 3, idx, 3, BlendMode::Alpha);
        renderer->endFrame();
        ASSERT_NE(texture->getBackendCopy(renderer.get()), nullptr);
        if (rendererFirst) {
            const TextureBackend* gone = renderer.get();
            renderer.reset();
            EXPECT_EQ(texture->getBackendCopy(gone), nullptr);
            texture.reset();
        } else {
            texture.reset();
            AutoreleasePool::getInstance().clear();
            renderer->beginFrame();  // a renderer with a freed copy still draws
            renderer->endFrame();
        }
    }
}

}  // namespace
}  // namespace eng::test
