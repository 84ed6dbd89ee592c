/*
 * Draws small scene trees and checks single pixels read back from the result, once on the GL
 * backend and once on the software one. Most tests build sprites under scene_, call draw() and
 * compare pixel() with an expected colour within a tolerance; the clip test opens and closes the
 * frame itself so that it can change clips between visits. Screen y runs upward while texture rows
 * run top-down, which decides what counts as top in the expected colours. Tests that loop over
 * cases empty the scene first, so that no earlier sprite can answer for a later one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

// Left half red, right half blue, so that orientation shows.
Texture* leftRedRightBlue(int w, int h) {
    // Four bytes per pixel, so 20 x 10 takes 800. The cast comes first so that the whole product
    // is computed in std::size_t rather than int.
    std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            // Integer division: for w = 20, columns 0 to 9 are red and 10 to 19 blue. An odd width
            // gives its middle column to blue.
            bool left = x < w / 2;
            p[0] = left ? 255 : 0, p[1] = 0, p[2] = left ? 0 : 255, p[3] = 255;
        }
    return Texture::createWithPixels(w, h, std::move(px));
}

// Quadrants of the image (rows top-down): red top-left, green top-right, blue bottom-left,
// white bottom-right.
Texture* quadrants(int side) {
    std::vector<uint8_t> px(static_cast<std::size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Color4B c =
                y < side / 2 ? (x < side / 2 ? kRed : kGreen) : (x < side / 2 ? kBlue : kWhite);
            uint8_t* p = &px[(static_cast<std::size_t>(y) * side + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return Texture::createWithPixels(side, side, std::move(px));
}

using SpriteDrawTest = RenderTest;

// The parent's uneven scale acts on an already rotated child, which skews the box into a
// parallelogram. No single rotation and scale describes that shape, so a renderer that reduces the
// transform to an angle and two factors misses some probes.
TEST_P(SpriteDrawTest, RotatedUnevenlyScaledNestedSpriteCoversItsTransformedBox) {
    Node* parent = Node::create();
    parent->setPosition(32, 32);
    parent->setRotation(20);
    parent->setScale(1.1f, 0.8f);
    scene_->addChild(parent);
    Sprite* sprite = Sprite::createWithTexture(leftRedRightBlue(20, 10));
    sprite->setPosition(2, -1);
    sprite->setRotation(25);
    sprite->setScale(1.4f, 2.2f);
    parent->addChild(sprite);
    draw();

    // The expected places come from the node's own transform, so this checks that drawing agrees
    // with nodeToWorldTransform(), not that the matrix itself has particular values.
    const AffineTransform toWorld = sprite->nodeToWorldTransform();
    struct Probe {
        float u, v;  // fractions of the content box
        Color4B expected;
    };
    // Probes stay away from the edges and from the colour seam at u = 0.5, where filtering may mix
    // colours. {0.3, 0.5} is content point (6, 5), 4 units left of the seam at x = 10; {-0.3, 0.5}
    // is 6 units outside the left edge.
    const Probe probes[] = {
        {0.2f, 0.2f, kRed},     {0.25f, 0.8f, kRed},   {0.3f, 0.5f, kRed},     {0.7f, 0.5f, kBlue},
        {0.8f, 0.2f, kBlue},    {0.75f, 0.8f, kBlue},  {-0.3f, 0.5f, kBlack},  {1.3f, 0.5f, kBlack},
        {0.5f, -0.35f, kBlack}, {0.5f, 1.35f, kBlack}, {-0.2f, -0.3f, kBlack}, {1.2f, 1.3f, kBlack},
    };
    for (const Probe& p : probes) {
        Vec2 w = toWorld.apply(Vec2{p.u * 20, p.v * 10});
        // An assertion that stops the test, because a probe off the canvas has no pixel to
        // compare.
        ASSERT_TRUE(w.x >= 0 && w.x < kSide && w.y >= 0 && w.y < kSide);
        EXPECT_TRUE(near(pixel(w.x, w.y), p.expected, 8))
            << "at (" << p.u << ", " << p.v << ") -> world (" << w.x << ", " << w.y
            << "): " << describe(pixel(w.x, w.y));
    }
}

TEST_P(SpriteDrawTest, TextureRectAndFlipsChooseWhatFillsTheBox) {
    struct Case {
        const char* name;
        Rect rect;  // empty: whole texture
        bool flipX, flipY;
        Color4B topLeft, topRight, bottomLeft, bottomRight;  // on screen
    };
    const Case cases[] = {
        {"plain", {}, false, false, kRed, kGreen, kBlue, kWhite},
        {"flipX", {}, true, false, kGreen, kRed, kWhite, kBlue},
        {"flipY", {}, false, true, kBlue, kWhite, kRed, kGreen},
        {"both", {}, true, true, kWhite, kBlue, kGreen, kRed},
        {"topRightRect", {16, 0, 16, 16}, false, false, kGreen, kGreen, kGreen, kGreen},
        {"bottomHalfRect", {0, 16, 32, 16}, false, false, kBlue, kWhite, kBlue, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene_->removeAllChildren();
        Sprite* sprite = Sprite::createWithTexture(quadrants(32));
        // A default Rect has zero width, so those cases leave the sprite with the rectangle it got
        // from its texture.
        if (c.rect.size.width > 0) sprite->setTextureRect(c.rect);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        sprite->setPosition(32, 32);
        scene_->addChild(sprite);
        // The content box follows the rectangle; scale it back to 32 x 32 on screen.
        Size size = sprite->getContentSize();
        EXPECT_EQ(size, c.rect.size.width > 0 ? c.rect.size : Size(32, 32));
        // Brings each case to the same 32 x 32 box, x and y from 16 to 48, so one set of probes
        // serves all. A 16 x 16 rectangle is scaled by (2, 2), the 32 x 16 one by (1, 2).
        sprite->setScale(32 / size.width, 32 / size.height);
        draw();
        // The probes are the centres of the box's quadrants. With y upward, 40 is the upper half
        // and 24 the lower one.
        EXPECT_TRUE(near(pixel(24, 40), c.topLeft)) << describe(pixel(24, 40));
        EXPECT_TRUE(near(pixel(40, 40), c.topRight)) << describe(pixel(40, 40));
        EXPECT_TRUE(near(pixel(24, 24), c.bottomLeft)) << describe(pixel(24, 24));
        EXPECT_TRUE(near(pixel(40, 24), c.bottomRight)) << describe(pixel(40, 24));
        EXPECT_TRUE(near(pixel(12, 32), kBlack)) << "outside the box";
    }
}

TEST_P(SpriteDrawTest, OpacityAndColourCascadeIntoVertexColour) {
    struct Case {
        const char* name;
        uint8_t parentOpacity;
        bool cascadeOpacity;
        Color3B parentColor;
        bool cascadeColor;
        uint8_t childOpacity;
        Color3B childColor;
        Color4B expected;  // a white sprite over black
    };
    // Over black, the expected value is the product of the factors that apply. An opacity of 128
    // alone gives grey 128; two of them give 128 * 128 / 255, about 64. Tints multiply by channel:
    // {0, 255, 255} times {255, 255, 0} leaves only green. With a cascade flag off, the parent's
    // value must not reach the child.
    const Case cases[] = {
        {"parentHalvesChild",
         128,
         true,
         Color3B::white(),
         false,
         255,
         Color3B::white(),
         {128, 128, 128, 255}},
        {"noCascadeNoEffect", 128, false, Color3B::white(), false, 255, Color3B::white(), kWhite},
        {"opacitiesMultiply",
         128,
         true,
         Color3B::white(),
         false,
         128,
         Color3B::white(),
         {64, 64, 64, 255}},
        {"childTint", 255, false, Color3B::white(), false, 255, {255, 0, 0}, kRed},
        {"parentTintCascades", 255, false, {0, 255, 255}, true, 255, {255, 255, 0}, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene_->removeAllChildren();
        Node* parent = Node::create();
        parent->setOpacity(c.parentOpacity);
        parent->setCascadeOpacityEnabled(c.cascadeOpacity);
        parent->setColor(c.parentColor);
        parent->setCascadeColorEnabled(c.cascadeColor);
        scene_->addChild(parent);
        Sprite* child = addSprite(parent, 16, 16, kWhite, {32, 32});
        child->setOpacity(c.childOpacity);
        child->setColor(c.childColor);
        draw();
        EXPECT_TRUE(near(pixel(32, 32), c.expected)) << describe(pixel(32, 32));
    }
}

TEST_P(SpriteDrawTest, ZOrderThenOrderOfArrivalDecideWhichColourWins) {
    // All three overlap in the middle; red and blue share z 1, green sits below at z 0, and a
    // child at negative z goes under its own parent.
    addSprite(scene_, 30, 30, kRed, {26, 32}, 1);
    // Along x, red covers 11 to 41, green 17 to 47 and blue 23 to 53; all three cover y 17 to 47.
    // So x = 32 lies in all of them, and x = 20 in red and green only.
    addSprite(scene_, 30, 30, kGreen, {32, 32}, 0);
    Sprite* blue = addSprite(scene_, 30, 30, kBlue, {38, 32}, 1);
    // Blue's lower left corner is at (23, 17), which puts this strip's centre at (38, 19) on
    // screen. It covers x 18 to 58, so it shows past blue's right edge at 53.
    Sprite* under = Sprite::createWithTexture(solidTexture(40, 4, kWhite));
    under->setPosition(15, 2);  // in blue's space: across its bottom edge and beyond
    blue->addChild(under, -1);
    draw();
    EXPECT_TRUE(near(pixel(32, 32), kBlue)) << "same z: the later one draws last";
    EXPECT_TRUE(near(pixel(20, 32), kRed)) << "z 1 over z 0";
    EXPECT_TRUE(near(pixel(32, 45), kBlue));
    EXPECT_TRUE(near(pixel(38, 19), kBlue)) << "a negative-z child is under its parent";
    EXPECT_TRUE(near(pixel(55, 19), kWhite)) << "and shows beyond it";

    // Reordering after a draw must take effect in the next one. At x = 45 red has ended and green
    // still covers blue, so green there shows that blue went below z 0 as well.
    blue->setLocalZOrder(-1);
    draw();
    EXPECT_TRUE(near(pixel(32, 32), kRed)) << "after blue goes to the back";
    EXPECT_TRUE(near(pixel(45, 32), kGreen));
}

TEST_P(SpriteDrawTest, NestedClipsIntersectAndPopRestores) {
    Sprite* background = Sprite::create();
    background->setTextureRect({0, 0, 64, 64});  // no texture: drawn in its colour
    background->setAnchorPoint({0, 0});
    scene_->addChild(background);

    // Visits the tree without starting or ending a frame, so that several visits with different
    // clips land in the same one.
    auto visit = [this] {
        scene_->visit(renderer_.get(), AffineTransform::identity(), DisplayedColor{});
    };
    renderer_->beginFrame();
    renderer_->pushClip({8, 8, 32, 32});
    // The clips span 8 to 40 and 24 to 56 on both axes, so only 24 to 40 is left. A push that
    // replaced the outer clip instead of narrowing it would light (50, 50).
    renderer_->pushClip({24, 24, 32, 32});
    visit();
    EXPECT_TRUE(near(pixel(30, 30), kWhite)) << "inside both clips";
    EXPECT_TRUE(near(pixel(20, 20), kBlack)) << "inside the outer clip only";
    EXPECT_TRUE(near(pixel(50, 50), kBlack)) << "inside the inner rectangle only";

    renderer_->popClip();
    // A new colour for each visit tells its pixels from those of the visit before, since nothing
    // is cleared in between.
    background->setColor({255, 0, 0});
    visit();
    EXPECT_TRUE(near(pixel(20, 20), kRed)) << "the outer clip alone again";
    EXPECT_TRUE(near(pixel(50, 50), kBlack));
    renderer_->popClip();
    background->setColor({0, 0, 255});
    visit();
    renderer_->endFrame();
    EXPECT_TRUE(near(pixel(4, 60), kBlue)) << "no clip left";
}

TEST_P(SpriteDrawTest, AdditiveBlendAddsOntoWhatIsBelow) {
    addSprite(scene_, 20, 20, {200, 0, 0, 255}, {32, 32});
    Sprite* glow = addSprite(scene_, 20, 20, {100, 100, 0, 128}, {32, 32});
    // The source is weighted by its alpha and then added: 100 * 128 / 255 is about 50, so red
    // becomes 200 + 50 = 250 and green 0 + 50 = 50.
    glow->setBlendMode(BlendMode::Additive);
    draw();
    EXPECT_TRUE(near(pixel(32, 32), {250, 50, 0, 255}, 6)) << describe(pixel(32, 32));
}

TEST_P(SpriteDrawTest, SpriteFrameSwitchesTheShownTexture) {
    Texture* red = solidTexture(8, 8, kRed);
    Texture* green = solidTexture(8, 8, kGreen);
    Sprite* sprite = Sprite::createWithTexture(red);
    sprite->setPosition(32, 32);
    scene_->addChild(sprite);
    sprite->setSpriteFrame(SpriteFrame::createWithTexture(green, {}));
    draw();
    EXPECT_EQ(sprite->getTexture(), green);
    EXPECT_TRUE(near(pixel(32, 32), kGreen)) << describe(pixel(32, 32));

    // A changed texture is uploaded again before it is drawn.
    std::vector<uint8_t> blue(8 * 8 * 4);
    for (std::size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = 255, blue[i + 3] = 255;
    // The draw above has already used green's old pixels, so a copy kept by the renderer would
    // still show green here if the change went unnoticed.
    green->setPixels(blue);
    draw();
    EXPECT_TRUE(near(pixel(32, 32), kBlue)) << describe(pixel(32, 32));
}

INSTANTIATE_TEST_SUITE_P(Backends, SpriteDrawTest,
                         ::testing::Values(Backend::Gl, Backend::Software), backendName);

}  // namespace
}  // namespace eng::test
