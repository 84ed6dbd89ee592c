// SDL's software renderer: sprite quads drawn through the shortcuts (blits for square quads, our
// own sampling for turned ones and tinted ones shown pixel for texel) must give the picture SDL's
// triangles give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

constexpr Color4B kGround{70, 110, 150, 255};

struct Pose {
    Vec2 position{32, 32};
    float rotation = 0;
    Vec2 scale{1, 1};
    bool flipX = false, flipY = false;
    Rect rect{};  // empty: the whole texture
    uint8_t opacity = 255;
    Color3B color{255, 255, 255};
    BlendMode blend = BlendMode::Alpha;
    bool skewed = false;  // under a turned, unevenly scaled parent
};

class QuadShortcutTest : public RenderTest {
protected:
    /// The frame with `poses` drawn over a plain background, through the shortcuts or not.
    std::vector<uint8_t> frame(Texture* texture, const std::vector<Pose>& poses, bool shortcuts,
                               const Rect* clip = nullptr, Node* over = nullptr) {
        if (software_) software_->setQuadShortcuts(shortcuts);  // GL has none
        scene_->removeAllChildren();
        Sprite* ground = Sprite::createWithTexture(solidTexture(kSide, kSide, kGround));
        ground->setAnchorPoint({0, 0});
        scene_->addChild(ground);
        Node* parent = Node::create();
        parent->setScale(1.3f, 0.7f);  // with a turn below: a skewed quad
        parent->setPosition(4, 10);
        parent->setRotation(10);
        scene_->addChild(parent);
        for (const Pose& p : poses) {
            Sprite* s = Sprite::createWithTexture(texture);
            if (p.rect.size.width > 0) s->setTextureRect(p.rect);
            s->setPosition(p.position);
            s->setRotation(p.rotation);
            s->setScale(p.scale.x, p.scale.y);
            s->setFlippedX(p.flipX);
            s->setFlippedY(p.flipY);
            s->setOpacity(p.opacity);
            s->setColor(p.color);
            s->setBlendMode(p.blend);
            (p.skewed ? parent : scene_)->addChild(s);
        }
        if (over) scene_->addChild(over);
        renderer_->beginFrame();
        if (clip) renderer_->pushClip(*clip);
        scene_->visit(renderer_.get(), AffineTransform::identity(), DisplayedColor{});
        if (clip) renderer_->popClip();
        renderer_->endFrame();
        return renderer_->readPixels({0, 0, kSide, kSide});
    }

    static Color4B at(const std::vector<uint8_t>& px, int x, int y) {
        const uint8_t* p = &px[(static_cast<std::size_t>(y) * kSide + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    /// Pixels of `got` unlike `want`, the first one reported when `report`. With `awayFromEdges`,
    /// only pixels whose neighbours up to two pixels away share their colour in both pictures
    /// count: samplers may put a texel boundary or a sprite's edge a pixel or so to either side.
    static int mismatches(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                          bool awayFromEdges, bool report = true) {
        if (got.size() != want.size()) return kSide * kSide;
        int differ = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                if (awayFromEdges && !awayFromEdge(got, want, x, y)) continue;
                if (near(at(got, x, y), at(want, x, y))) continue;
                if (differ++ == 0 && report)
                    ADD_FAILURE() << "first at (" << x << ", " << y
                                  << "): " << describe(at(got, x, y)) << " instead of "
                                  << describe(at(want, x, y));
            }
        return differ;
    }

    static bool awayFromEdge(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x,
                             int y) {
        return uniformAround(a, x, y) && uniformAround(b, x, y);
    }

    static bool uniformAround(const std::vector<uint8_t>& px, int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                int nx = std::clamp(x + dx, 0, kSide - 1), ny = std::clamp(y + dy, 0, kSide - 1);
                if (!near(at(px, nx, ny), at(px, x, y), 0)) return false;
            }
        return true;
    }
};

TEST_P(QuadShortcutTest, SquareQuadsDrawWhatTrianglesDraw) {
    // A quad stretched or off the pixel grid, not yet held still, is our sampler's: its nearest
    // texels may put an edge a pixel away from SDL's filtered stretch.
    enum Match { Exact, AwayFromEdges };
    struct Case {
        const char* name;
        uint8_t textureAlpha;  // 255: an opaque image
        std::vector<Pose> poses;
        Match match = Exact;
    };
    const Case cases[] = {
        {"opaque", 255, {{}}},
        {"translucent", 120, {{}}},
        {"halfPixel", 255, {{.position = {31.5f, 32.5f}}}, AwayFromEdges},
        {"fractional", 120, {{.position = {30.3f, 33.7f}}}, AwayFromEdges},
        {"enlarged", 255, {{.scale = {2.25f, 1.5f}}}, AwayFromEdges},
        {"shrunk", 120, {{.position = {20, 40}, .scale = {0.5f, 0.6f}}}, AwayFromEdges},
        {"flipX", 255, {{.flipX = true}}},
        {"flipY", 120, {{.scale = {1.5f, 1}, .flipY = true}}, AwayFromEdges},
        {"textureRect", 255, {{.scale = {2, 1.5f}, .rect = {10, 5, 20, 24}}}, AwayFromEdges},
        // Pixel for texel a tinted or faded quad goes to our sampler, else it is a blit.
        {"faded", 255, {{.opacity = 128}}},
        {"tinted", 120, {{.opacity = 200, .color = {255, 128, 0}}}},
        {"fadedEnlarged", 255, {{.scale = {1.5f, 1.5f}, .opacity = 128}}, AwayFromEdges},
        {"tintedFractional",
         120,
         {{.position = {30.3f, 33.7f}, .color = {255, 128, 0}}},
         AwayFromEdges},
        {"additive", 255, {{.flipX = true, .opacity = 160, .blend = BlendMode::Additive}}},
        {"overwrite", 120, {{.blend = BlendMode::None}}},
        {"offTheEdge", 255, {{.position = {4, 60}, .scale = {1.5f, 1.5f}}}, AwayFromEdges},
        // A part between texels, overwriting, goes to SDL, which leaves its colour behind.
        {"afterTrianglesOfTheSameImage",
         255,
         {{.position = {20, 32},
           .rect = {0.5f, 0, 24, 20},
           .opacity = 100,
           .blend = BlendMode::None},
          {.position = {44, 32}, .rect = {0, 0, 24, 20}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way with its own image, so that no state left on one reaches the other.
        const std::vector<uint8_t> triangles =
            frame(blocks(48, 40, c.textureAlpha), c.poses, false);
        const std::vector<uint8_t> blits = frame(blocks(48, 40, c.textureAlpha), c.poses, true);
        EXPECT_EQ(mismatches(blits, triangles, c.match == AwayFromEdges), 0);
    }
}

TEST_P(QuadShortcutTest, TurnedQuadsSampledByUsMatchTrianglesAwayFromEdges) {
    static constexpr Rect kLeftPart{0, 0, 40, 64};
    struct Case {
        const char* name;
        uint8_t textureAlpha;
        std::vector<Pose> poses;
        const Rect* clip;
    };
    const Case cases[] = {
        {"turned", 255, {{.rotation = 20}}, nullptr},
        {"quarterTurn", 120, {{.rotation = 90, .scale = {1.2f, 1}}}, nullptr},
        {"enlargedFlipped",
         255,
         {{.rotation = -33, .scale = {1.3f, 1.2f}, .flipX = true}},
         nullptr},
        // Square, so a blit here, but SDL rasterises mirrored quads as triangles.
        {"mirroredByScale", 255, {{.scale = {-1, 1}, .flipY = true}}, nullptr},
        {"skewed", 120, {{.position = {20, 20}, .rotation = 25, .skewed = true}}, nullptr},
        {"textureRect",
         255,
         {{.rotation = 50, .scale = {1.5f, 1.2f}, .rect = {10, 5, 20, 24}}},
         nullptr},
        {"fadedTinted", 120, {{.rotation = 15, .opacity = 150, .color = {255, 100, 0}}}, nullptr},
        {"additive",
         255,
         {{.rotation = 70, .opacity = 180, .blend = BlendMode::Additive}},
         nullptr},
        {"twoOverlapping",
         120,
         {{.position = {26, 30}, .rotation = 30}, {.position = {38, 34}, .rotation = -40}},
         nullptr},
        {"clippedAndOffTheEdge",
         255,
         {{.position = {36, 58}, .rotation = 35, .scale = {1.5f, 1.5f}}},
         &kLeftPart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* texture = blocks(48, 40, c.textureAlpha);
        const std::vector<uint8_t> triangles = frame(texture, c.poses, false, c.clip);
        const std::vector<uint8_t> ours = frame(texture, c.poses, true, c.clip);
        EXPECT_EQ(mismatches(ours, triangles, true), 0);
        // Edges may differ, the sprite may not: a good part of it must be compared at all.
        const std::vector<uint8_t> bare = frame(texture, {}, false, c.clip);
        int covered = 0, compared = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (!near(at(triangles, x, y), at(bare, x, y), 0)) {
                    ++covered;
                    compared += awayFromEdge(ours, triangles, x, y);
                }
        EXPECT_GT(compared, covered / 10) << "of " << covered;
    }
}

// Draws one batch of triangles, as a particle system does.
class Batch : public Node {
public:
    static Batch* create(Texture* texture, std::vector<Vertex> vertices, std::vector<int> indices,
                         BlendMode blend) {
        auto* b = new Batch;
        b->texture_ = texture;
        b->vertices_ = std::move(vertices);
        b->indices_ = std::move(indices);
        b->blend_ = blend;
        b->autorelease();
        return b;
    }
    void draw(Renderer* renderer, const AffineTransform&, const DisplayedColor&) override {
        renderer->drawTriangles(texture_.get(), vertices_.data(),
                                static_cast<int>(vertices_.size()), indices_.data(),
                                static_cast<int>(indices_.size()), blend_);
    }

private:
    RefPtr<Texture> texture_;
    std::vector<Vertex> vertices_;
    std::vector<int> indices_;
    BlendMode blend_ = BlendMode::Alpha;
};

// A square of side 2h around `centre`, turned by `turn` radians, showing the whole texture.
void addQuad(std::vector<Vertex>& v, std::vector<int>& idx, Vec2 centre, float h, float turn,
             Color4B color) {
    const Vec2 right{std::cos(turn) * h, -std::sin(turn) * h},
        up{std::sin(turn) * h, std::cos(turn) * h};
    const int base = static_cast<int>(v.size());
    v.push_back({centre - right + up, color, {0, 0}});
    v.push_back({centre + right + up, color, {1, 0}});
    v.push_back({centre + right - up, color, {1, 1}});
    v.push_back({centre - right - up, color, {0, 1}});
    for (int k : {0, 1, 2, 0, 2, 3})
        idx.push_back(base + k);
}

TEST_P(QuadShortcutTest, BatchesOfQuadsDrawWhatTrianglesDraw) {
    Texture* texture = blocks(24, 20, 120);
    for (BlendMode blend : {BlendMode::Alpha, BlendMode::Additive}) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE(testing::Message() << (blend == BlendMode::Alpha ? "alpha" : "additive")
                                            << (shared ? ", a shared vertex" : ""));
            std::vector<Vertex> v;
            std::vector<int> idx;
            addQuad(v, idx, {20, 24}, 12, 0.4f, {255, 255, 255, 255});
            addQuad(v, idx, {32, 32}, 12, 0, {255, 200, 90, 180});  // straight, overlapping
            addQuad(v, idx, {42, 38}, 10, -0.9f, {255, 255, 255, 140});
            // Not a batch of quads: the last triangle borrows the first quad's corner.
            if (shared) idx.back() = 0;
            auto draw = [&](bool shortcuts) {
                return frame(texture, {}, shortcuts, nullptr,
                             Batch::create(texture, v, idx, blend));
            };
            const std::vector<uint8_t> triangles = draw(false);
            EXPECT_EQ(mismatches(draw(true), triangles, true), 0);
            EXPECT_GT(mismatches(triangles, frame(texture, {}, false), false, false), 400)
                << "the quads were drawn";
        }
    }
}

// The frame's clear waits for the first draw and is skipped under an opaque quad covering the
// whole frame; whatever else comes first must find the frame cleared.
TEST_P(QuadShortcutTest, EachFrameStartsClearedUnlessCoveredWhole) {
    Texture* cover = solidTexture(kSide, kSide, kRed);
    EXPECT_EQ(at(frame(cover, {{}}, true), 1, 1), kRed);
    struct Case {
        const char* name;
        std::vector<Pose> poses;
        uint8_t red;  // at the corner, over black
    };
    const Case cases[] = {
        {"nothing drawn", {}, 0},
        {"a small sprite", {{.position = {50, 50}, .scale = {0.1f, 0.1f}}}, 0},
        {"faded cover", {{.opacity = 128}}, 128},
        {"cover one pixel short", {{.position = {33, 32}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame(cover, {{}}, true);  // red everywhere before
        scene_->removeAllChildren();
        for (const Pose& p : c.poses) {
            Sprite* s = Sprite::createWithTexture(cover);
            s->setPosition(p.position);
            s->setScale(p.scale.x, p.scale.y);
            s->setOpacity(p.opacity);
            scene_->addChild(s);
        }
        renderer_->beginFrame();
        scene_->visit(renderer_.get(), AffineTransform::identity(), DisplayedColor{});
        renderer_->endFrame();
        const Color4B corner = at(renderer_->readPixels({0, 0, kSide, kSide}), 0, 0);
        EXPECT_TRUE(near(corner, {c.red, 0, 0, 255})) << describe(corner);
    }
}

TEST_P(QuadShortcutTest, AnImageThatStopsBeingOpaqueIsBlendedAgain) {
    Texture* texture = blocks(48, 40, 255);
    const std::vector<uint8_t> opaque = frame(texture, {{}}, true);
    texture->setPixels(blocks(48, 40, 60)->getPixels());
    const std::vector<uint8_t> triangles = frame(texture, {{}}, false);
    const std::vector<uint8_t> blits = frame(texture, {{}}, true);
    EXPECT_EQ(mismatches(blits, triangles, false), 0);
    EXPECT_GT(mismatches(opaque, triangles, false, false), 0) << "the ground shows through now";
}

// A stretched image that stays put is drawn from a kept copy of what the sampler drew, from its
// second frame on: held, moved, clipped, past the edge or inside, and after its pixels change,
// every frame shows exactly what the first (sampled) one showed, which is SDL's picture away
// from the edges.
TEST_P(QuadShortcutTest, HeldStretchedBlitsKeepTheirFirstFramesPicture) {
    static constexpr Rect kMiddle{10, 12, 40, 30};
    const Pose cover{.position = {32, 30}, .scale = {2.7f, 3.1f}};
    const Pose moved{.position = {29.6f, 41.3f}, .scale = {2.7f, 3.1f}};
    struct Case {
        const char* name;
        uint8_t textureAlpha;
        std::vector<Pose> poses;  // drawn three frames each, in turn
        const Rect* clip;
    };
    const Case cases[] = {
        {"opaque", 255, {cover}, nullptr},
        {"translucent", 120, {cover}, nullptr},
        {"movedAndBack", 255, {cover, moved, cover}, nullptr},
        {"flipped", 120, {{.position = {20, 44}, .scale = {2, 2.5f}, .flipX = true}}, nullptr},
        {"clipped", 255, {cover}, &kMiddle},
        {"additive",
         255,
         {{.position = {10, 50}, .scale = {2, 2}, .blend = BlendMode::Additive}},
         nullptr},
        {"inside", 255, {{.position = {32.3f, 31.6f}, .scale = {1.2f, 1.15f}}}, nullptr},
        {"shrunkInside", 120, {{.position = {20.5f, 40.2f}, .scale = {0.55f, 0.6f}}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* texture = blocks(48, 40, c.textureAlpha);
        for (int round = 0; round < 2; ++round) {
            for (const Pose& pose : c.poses) {
                const std::vector<uint8_t> triangles = frame(texture, {pose}, false, c.clip);
                const std::vector<uint8_t> first = frame(texture, {pose}, true, c.clip);
                EXPECT_EQ(mismatches(first, triangles, true), 0) << "round " << round;
                for (int held = 1; held < 3; ++held)
                    EXPECT_EQ(mismatches(frame(texture, {pose}, true, c.clip), first, false), 0)
                        << "round " << round << ", frame " << held;
            }
            // New pixels in the same image: the kept copy must not outlive them.
            texture->setPixels(blocks(48, 40, c.textureAlpha == 255 ? 90 : 255)->getPixels());
        }
    }
}

// A veil scaled far beyond the target (SDL cannot stretch it whole) still dims every pixel, as
// one scaled just to cover the target does.
TEST_P(QuadShortcutTest, AVeilScaledFarPastTheTargetStillCoversIt) {
    Texture* veil = solidTexture(16, 16, {0, 0, 0, 153});
    const std::vector<uint8_t> covering = frame(veil, {{.scale = {4.5f, 4.5f}}}, true);
    const std::vector<uint8_t> bare = frame(veil, {}, true);
    ASSERT_GT(mismatches(covering, bare, false, false), kSide * kSide - 1);
    for (float scale : {500.0f, 10000.0f}) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(mismatches(frame(veil, {{.scale = {scale, scale}}}, true), covering, false), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Software, QuadShortcutTest, ::testing::Values(Backend::Software),
                         backendName);

// Scaled and turned sprites are filtered as GL filters them: the software picture is closer to
// GL's than SDL's own (nearest-texel) triangles are, and within a few levels of it away from
// the sprites' edges.
TEST_P(QuadShortcutTest, ScaledAndTurnedSpritesAreFilteredLikeGl) {
    std::unique_ptr<SdlRenderer> gl = SdlRenderer::createHeadless({kSide, kSide});
    if (!gl || !gl->isGl()) GTEST_SKIP() << "no OpenGL context on this machine";
    struct Case {
        const char* name;
        std::vector<Pose> poses;
    };
    const Case cases[] = {
        {"enlarged", {{.position = {30.3f, 31.6f}, .scale = {2.25f, 1.5f}}}},
        {"shrunk", {{.position = {20, 40}, .scale = {0.55f, 0.6f}}}},
        {"turned", {{.rotation = 20}}},
        {"turnedEnlarged", {{.rotation = -33, .scale = {1.3f, 1.7f}, .flipX = true}}},
        {"skewed", {{.position = {20, 20}, .rotation = 25, .skewed = true}}},
        {"fadedTinted", {{.rotation = 15, .opacity = 150, .color = {255, 100, 0}}}},
    };
    // Summed channel distance from GL's picture `b`; `far` counts the pixels more than 4 levels
    // off inside the sprite (every neighbour drawn over the bare ground too).
    const std::vector<uint8_t> bare = frame(blocks(48, 40, 160), {}, true);
    auto inside = [&](const std::vector<uint8_t>& px, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = std::clamp(x + dx, 0, kSide - 1),
                          ny = std::clamp(y + dy, 0, kSide - 1);
                if (near(at(px, nx, ny), at(bare, nx, ny), 0)) return false;
            }
        return true;
    };
    auto distance = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int& far) {
        long sum = 0;
        far = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const Color4B p = at(a, x, y), q = at(b, x, y);
                const int d =
                    std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                sum += d;
                far += d > 4 && inside(b, x, y);
            }
        return sum;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* texture = blocks(48, 40, 160);
        const std::vector<uint8_t> ours = frame(texture, c.poses, true);
        const std::vector<uint8_t> triangles = frame(texture, c.poses, false);
        std::swap(renderer_, gl);
        const std::vector<uint8_t> wanted = frame(texture, c.poses, true);
        std::swap(renderer_, gl);
        int oursFar = 0, trianglesFar = 0;
        const long oursOff = distance(ours, wanted, oursFar);
        const long trianglesOff = distance(triangles, wanted, trianglesFar);
        EXPECT_LT(oursOff, trianglesOff);
        EXPECT_EQ(oursFar, 0) << "SDL's triangles: " << trianglesFar;
    }
}

// Quads far larger than the target (a particle of size 1,000,000, or a billion) are cut to the
// target on every path: SDL's own triangles, the shortcuts, single quads and batches, straight
// and turned, textured and plain colour. They cover the target as one just larger would.
using HugeQuadTest = QuadShortcutTest;

TEST_P(HugeQuadTest, IsClippedToTheTarget) {
    Texture* red = solidTexture(8, 8, kRed);
    for (float half : {5e5f, 5e8f}) {
        for (float turn : {0.0f, 0.4f}) {
            for (bool shortcuts : {false, true}) {
                for (int quads : {1, 2}) {
                    for (Texture* texture : {red, static_cast<Texture*>(nullptr)}) {
                        SCOPED_TRACE(testing::Message()
                                     << "half side " << half << ", turn " << turn
                                     << (shortcuts ? ", shortcuts" : "") << ", " << quads
                                     << " quad(s)" << (texture ? "" : ", plain colour"));
                        std::vector<Vertex> v;
                        std::vector<int> idx;
                        for (int q = 0; q < quads; ++q)
                            addQuad(v, idx, {32.0f + static_cast<float>(q) * 3, 30}, half, turn,
                                    kRed);
                        const std::vector<uint8_t> px =
                            frame(red, {}, shortcuts, nullptr,
                                  Batch::create(texture, v, idx, BlendMode::Alpha));
                        ASSERT_EQ(px.size(), std::size_t{kSide} * kSide * 4);
                        int notRed = 0;
                        for (int y = 0; y < kSide; ++y)
                            for (int x = 0; x < kSide; ++x)
                                notRed += !near(at(px, x, y), kRed, 0);
                        EXPECT_EQ(notRed, 0);
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HugeQuadTest, ::testing::Values(Backend::Gl, Backend::Software),
                         backendName);

}  // namespace
}  // namespace eng::test
