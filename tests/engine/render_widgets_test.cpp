/*
 * Checks the size, clamping and drawing of the Label and LoadingBar widgets. Tests that only ask a
 * widget for its values run once, without a renderer backend; those that draw run on both GL and
 * software and read pixels back. Text is checked by ratios, thresholds and comparison with a
 * reference label rather than exact sizes, so the checks don't depend on precise font metrics.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/render/Texture.h"
#include "engine/widgets/Label.h"
#include "engine/widgets/LoadingBar.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

using WidgetTest = EngineTest;

TEST_F(WidgetTest, LabelContentSizeFollowsTheText) {
    // Captures from before the first label, so the count at the end covers every text change in
    // the test.
    LogCapture log;
    Label* label = Label::create("a", "", 20);
    Size one = label->getContentSize();
    EXPECT_GT(one.width, 0);
    EXPECT_GE(one.height, 20);
    EXPECT_LT(one.height, 40);

    label->setString("abc abc");
    EXPECT_GT(label->getContentSize().width, 3 * one.width);
    // Height belongs to the line, not to the glyphs in it: the taller b must not change what a
    // alone gave.
    EXPECT_EQ(label->getContentSize().height, one.height);
    EXPECT_EQ(label->getString(), "abc abc");

    label->setString("abc\nabc");
    // A little under double, which leaves room for line spacing that doesn't add up to exactly two
    // single heights.
    EXPECT_GT(label->getContentSize().height, 1.8f * one.height) << "a second line";

    label->setString("");
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_EQ(log.lines.size(), 0u);
    EXPECT_STREQ(label->getTypeName(), "Label");
}

TEST_F(WidgetTest, LabelWithMissingFontLogsOnceAndFallsBackToDejaVu) {
    LogCapture log;
    Label* a = Label::create("hello", "fonts/nowhere.ttf", 24);
    Label* b = Label::create("hello", "fonts/nowhere.ttf", 24);
    Label* reference = Label::create("hello", Label::kFallbackFont, 24);
    // Two labels ask for the missing font but only one line is logged. It's an assertion because
    // the next check reads lines[0].
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("fonts/nowhere.ttf"), std::string::npos) << log.lines[0];
    // Equal sizes for the same text and point size stand for the same font having been used.
    EXPECT_EQ(a->getContentSize(), reference->getContentSize());
    EXPECT_EQ(b->getContentSize(), reference->getContentSize());
}

TEST_F(WidgetTest, LoadingBarPercentIsClampedToZeroToHundred) {
    // NaN compares false with everything, so a plain min and max clamp can let it through; it has
    // to come out as 0. Infinity clamps like any other large value.
    const struct {
        float in, out;
    } cases[] = {{-5, 0},
                 {0, 0},
                 {42.5f, 42.5f},
                 {100, 100},
                 {150, 100},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 100}};
    LoadingBar* bar = LoadingBar::create();
    for (const auto& c : cases) {
        bar->setPercent(c.in);
        EXPECT_EQ(bar->getPercent(), c.out) << "in " << c.in;
    }
    EXPECT_STREQ(bar->getTypeName(), "LoadingBar");
}

using WidgetDrawTest = RenderTest;

TEST_P(WidgetDrawTest, LoadingBarDrawsOnlyItsPercentFromTheChosenSide) {
    LoadingBar* bar = LoadingBar::create();
    bar->setTexture(solidTexture(40, 10, kWhite));
    bar->setPosition(32, 32);  // spans x 12..52
    scene_->addChild(bar);
    // The lit part is 40 units times the percentage, measured from the starting side. LeftToRight
    // at 25 lights x 12 to 22, so 14 is lit and 30 dark; RightToLeft at 75 lights 22 to 52, so 24
    // is lit and 16 dark.
    const struct {
        LoadingBar::Direction direction;
        float percent;
        float litX, darkX;
    } cases[] = {
        {LoadingBar::Direction::LeftToRight, 25, 14, 30},
        {LoadingBar::Direction::LeftToRight, 75, 40, 48},
        {LoadingBar::Direction::RightToLeft, 25, 50, 34},
        {LoadingBar::Direction::RightToLeft, 75, 24, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        bar->setDirection(c.direction);
        bar->setPercent(c.percent);
        draw();
        EXPECT_TRUE(near(pixel(c.litX, 32), kWhite)) << describe(pixel(c.litX, 32));
        EXPECT_TRUE(near(pixel(c.darkX, 32), kBlack)) << describe(pixel(c.darkX, 32));
    }
    bar->setPercent(0);
    draw();
    EXPECT_TRUE(near(pixel(14, 32), kBlack));
}

TEST_P(WidgetDrawTest, LabelDrawsItsGlyphsInTheTextColour) {
    Label* label = Label::create("MMMM", "", 24);
    label->setTextColor({255, 0, 0});
    label->setPosition(32, 32);
    scene_->addChild(label);
    draw();
    Size size = label->getContentSize();
    // Four bytes per pixel. Row order doesn't matter, since the pixels are only counted.
    auto box =
        renderer_->readPixels({32 - size.width / 2, 32 - size.height / 2, size.width, size.height});
    int red = 0, other = 0;
    for (std::size_t i = 0; i < box.size(); i += 4) {
        // Smoothed glyph edges are dark red, such as {120, 0, 0}, and count as neither red nor
        // other. Only green or blue above 20 means that a wrong colour was drawn.
        if (box[i] > 200 && box[i + 1] < 20 && box[i + 2] < 20) ++red;
        if (box[i + 1] > 20 || box[i + 2] > 20) ++other;
    }
    EXPECT_GT(red, 40) << "glyph pixels";
    EXPECT_EQ(other, 0) << "nothing but red and black";
    EXPECT_TRUE(near(pixel(2, 2), kBlack));
}

INSTANTIATE_TEST_SUITE_P(Backends, WidgetDrawTest,
                         ::testing::Values(Backend::Gl, Backend::Software), backendName);

}  // namespace
}  // namespace eng::test
