// Pixel tests: a fresh engine per test drawing into a small headless frame, once through OpenGL
// (Mesa's llvmpipe here) and once through SDL's software renderer.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "engine/scene/Sprite.h"
#include "engine_fixture.h"
#include "log_capture.h"

namespace eng::test {

enum class Backend { Gl, Software };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Gl ? "Gl" : "Software";
}

inline void PrintTo(Backend b, std::ostream* os) {
    *os << (b == Backend::Gl ? "Gl" : "Software");
}

inline bool near(Color4B a, Color4B b, int tolerance = 4) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline std::string describe(Color4B c) {
    return "rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
           "," + std::to_string(c.a) + ")";
}

constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};

/// A texture of one colour. Autoreleased.
inline Texture* solidTexture(int w, int h, Color4B c) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4)
        px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    return Texture::createWithPixels(w, h, std::move(px));
}

/// The pixel whose lower-left corner is world (x, y), floored, of what `r` holds now;
/// rgba(1,2,3,4) when it cannot be read.
inline Color4B readPixel(SdlRenderer& r, float x, float y) {
    auto px = r.readPixels(Rect{std::floor(x), std::floor(y), 1, 1});
    if (px.size() != 4) return {1, 2, 3, 4};
    return {px[0], px[1], px[2], px[3]};
}

/// Makes `director` draw a `size` game with `r`, only when asked (drawScene).
inline void drawWith(Director* director, SdlRenderer* r, Size size) {
    director->setWinSize(size);
    director->setRenderer(r);
    director->setDrawEveryFrame(false);
}

/// Blocks of `bw` x `bh` texels of distinct colours; `alpha` 255 gives an opaque image, else
/// every other block has that alpha. Autoreleased.
inline Texture* blocks(int w, int h, uint8_t alpha, int bw = 12, int bh = 10) {
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            int bx = x / bw, by = y / bh;
            p[0] = static_cast<uint8_t>(40 + 60 * bx);
            p[1] = static_cast<uint8_t>(30 + 55 * by);
            p[2] = static_cast<uint8_t>(220 - 40 * ((bx + by) % 5));
            p[3] = (bx + by) % 2 ? alpha : 255;
        }
    return Texture::createWithPixels(w, h, std::move(px));
}

/// A temporary folder, removed with its contents at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "eng-render-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string str() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

class RenderTest : public EngineTest, public ::testing::WithParamInterface<Backend> {
protected:
    static constexpr int kSide = 64;

    void SetUp() override {
        EngineTest::SetUp();
        TextureCache::getInstance().removeAll();
        FileUtils::getInstance().reset();
        // LUMO_TEST_GL_DRIVER names the SDL render driver of the GL runs (ctest runs them once
        // on "opengles2", the phones' and browsers' API); then it must be the one drawing.
        const char* driver = std::getenv("LUMO_TEST_GL_DRIVER");
        if (driver && GetParam() == Backend::Gl)
            SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, driver, SDL_HINT_OVERRIDE);
        if (GetParam() == Backend::Gl) {
            renderer_ = SdlRenderer::createHeadless({kSide, kSide});
        } else {
            auto software = SoftwareRenderer::createHeadless({kSide, kSide});
            software_ = software.get();
            renderer_ = std::move(software);
        }
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ASSERT_NE(renderer_, nullptr);
        if (driver && GetParam() == Backend::Gl) {
            ASSERT_EQ(renderer_->getBackendName(), driver);
        }
        if (GetParam() == Backend::Gl && !renderer_->isGl())
            GTEST_SKIP() << "no OpenGL context on this machine (got " << renderer_->getBackendName()
                         << ")";
        drawWith(director_, renderer_.get(), {kSide, kSide});
    }
    void TearDown() override {
        // The director goes first so that no frame reaches a dead renderer.
        EngineTest::TearDown();
        TextureCache::getInstance().removeAll();
        renderer_.reset();
        software_ = nullptr;
        FileUtils::getInstance().reset();
    }

    /// Draws the running scene once.
    void draw() { director_->drawScene(); }

    /// The pixel whose lower-left corner is world (x, y), floored, of what is drawn now.
    Color4B pixel(float x, float y) { return readPixel(*renderer_, x, y); }

    /// Adds a `w` x `h` sprite of colour `c` to `parent` at `pos`. Not owned by the caller.
    Sprite* addSprite(Node* parent, int w, int h, Color4B c, Vec2 pos, int z = 0) {
        Sprite* s = Sprite::createWithTexture(solidTexture(w, h, c));
        s->setPosition(pos);
        parent->addChild(s, z);
        return s;
    }

    std::unique_ptr<SdlRenderer> renderer_;
    SoftwareRenderer* software_ = nullptr;  // renderer_, when it is the software renderer
};

}  // namespace eng::test
