#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/io/FileUtils.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

class TextureCacheTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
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

    TempFolder dir_;
};

TEST_F(TextureCacheTest, DecodesPngWithStraightAlphaAndCachesByName) {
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
        auto put = [&bmp](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                bmp += static_cast<char>(value >> (8 * i) & 0xff);
        };
        bmp += "BM";
        put(58, 4), put(0, 4), put(54, 4);
        put(40, 4), put(1, 4), put(1, 4), put(1, 2), put(24, 2);
        put(0, 4), put(4, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
        put(0x0000ff, 4);
        std::ofstream(dir_ / "bitmap.png", std::ios::binary) << bmp;
    }
    for (const char* name :
         {"missing.png", "broken.png", "empty.jpg", "drawing.png", "bitmap.png"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        Texture* t = cache().addImage(name);
        cache().addImage(name);
        Sprite::create(name);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(name), std::string::npos) << log.lines[0];
        ASSERT_TRUE(t->isPlaceholder());
        EXPECT_EQ(t->getWidth(), Texture::kPlaceholderSize);
        EXPECT_EQ(t->getHeight(), Texture::kPlaceholderSize);
        EXPECT_EQ(t->getPixel(0, 0), (Color4B{255, 0, 255, 255}));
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
    frame->getTexture();
    cache().addImage("dropped.png");
    frames(1);  // the autorelease pool lets go

    director_->purgeCachedData();
    EXPECT_EQ(cache().getTextureForKey("dropped.png"), nullptr);
    EXPECT_EQ(cache().getTextureForKey("kept.png"), sprite->getTexture());
    EXPECT_NE(cache().getTextureForKey("framed.png"), nullptr);
    EXPECT_EQ(cache().getTextureCount(), 2u);

    sprite->removeFromParent();
    frame.reset();
    EXPECT_EQ(cache().purgeUnused(), 2u);
    EXPECT_EQ(cache().getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, TexturesAndRenderersMayDieInEitherOrder) {
    for (bool rendererFirst : {true, false}) {
        SCOPED_TRACE(rendererFirst ? "renderer dies first" : "texture dies first");
        auto renderer = SdlRenderer::createHeadless({8, 8}, false);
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
