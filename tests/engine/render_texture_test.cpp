/*
 * Checks pictures drawn off screen and the PNG files made from them, on both backends. The fixture
 * sets up one small tree; tests draw it into a RenderTexture between begin() and end(), or onto
 * the screen, then look at the pixels directly, through a sprite or after decoding a saved file.
 * When a file appears depends on the call: a save is written at once or with the next frame,
 * according to the director's drawEveryFrame setting, and a screenshot when its frame ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/io/FileUtils.h"
#include "engine/platform/Trace.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "render_fixture.h"

namespace eng::test {
namespace {

// Binary mode keeps PNG bytes unchanged on platforms that translate line ends. A file that can't
// be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Traces to a file for the life of the object.
class TraceFile {
public:
    explicit TraceFile(std::string path) : path_(std::move(path)) {
        Trace::getInstance().open(path_);
    }
    ~TraceFile() { Trace::getInstance().close(); }
    // Returns the whole text, read while the trace is still open, so it finds only what has
    // already reached the file.
    std::string lines() const { return readAll(path_); }

private:
    std::string path_;
};

class RenderTextureTest : public RenderTest {
protected:
    // A red 8 x 8 sprite at (20, 12) in a parent placed at (10, 6): on screen its centre is at
    // (30, 18). Beside it a half-transparent green one centred at (46, 40).
    void SetUp() override {
        RenderTest::SetUp();
        // A skip inside the base SetUp() returns only from that function; without this check the
        // tree would be built for a test that isn't going to run.
        if (IsSkipped()) return;
        parent_ = Node::create();
        parent_->setPosition(10, 6);
        scene_->addChild(parent_);
        addSprite(parent_, 8, 8, kRed, {20, 12});
        addSprite(parent_, 8, 8, {0, 255, 0, 128}, {36, 34});
    }

    // Checks the picture has the dish at its on-screen place over transparency.
    static void expectPicture(const Texture* t) {
        // Takes screen coordinates, y upward, and turns them into texture rows, which start at the
        // top: y = 0 is row kSide - 1.
        auto at = [t](int x, int y) { return t->getPixel(x, RenderTest::kSide - 1 - y); };
        EXPECT_TRUE(near(at(30, 18), kRed)) << describe(at(30, 18));
        // Straight alpha means green stays 255 beside alpha 128; premultiplied pixels would have
        // green near 128.
        EXPECT_TRUE(near(at(46, 40), {0, 255, 0, 128}, 6))
            << "straight alpha kept" << describe(at(46, 40));
        EXPECT_EQ(at(5, 5).a, 0) << "background stays transparent";
        EXPECT_EQ(at(60, 60).a, 0);
    }

    Node* parent_ = nullptr;
};

TEST_P(RenderTextureTest, HoldsNodesAtTheirOnScreenPlaceAndSavesThemAsPng) {
    RefPtr<RenderTexture> picture(RenderTexture::create(kSide, kSide));
    ASSERT_NE(picture->begin(), nullptr);
    picture->draw(parent_);
    picture->end();
    expectPicture(picture->getTexture());

    TempFolder dir;
    TraceFile trace(dir / "trace.jsonl");
    // Nothing here creates the shots folder, so the save has to.
    const std::string path = dir / "shots/dish.png";
    ASSERT_TRUE(picture->saveToFile(path)) << "no frame is coming: written at once";
    std::string error;
    RefPtr<Texture> decoded(Texture::createFromEncoded(readAll(path), &error));
    ASSERT_TRUE(decoded) << error;
    // PNG is lossless, so the pixels must match exactly, without a tolerance.
    EXPECT_EQ(decoded->getPixels(), picture->getTexture()->getPixels());
    // The path is searched for as it stands, so this relies on it holding no character that JSON
    // would escape.
    EXPECT_NE(trace.lines().find(R"("ev":"png","path":")" + path + "\""), std::string::npos)
        << trace.lines();
}

TEST_P(RenderTextureTest, ItsSpriteShowsThePictureInTheTree) {
    RefPtr<RenderTexture> picture(RenderTexture::create(kSide, kSide));
    picture->beginWithClear({0, 0, 255, 255});
    picture->draw(parent_);
    picture->end();
    // With the original hidden, red at (30, 18) can only come from the picture.
    parent_->setVisible(false);
    Sprite* shown = picture->getSprite();
    EXPECT_EQ(shown->getContentSize(), Size(kSide, kSide));
    shown->setPosition(kSide / 2, kSide / 2);
    scene_->addChild(shown);
    draw();
    EXPECT_TRUE(near(pixel(30, 18), kRed)) << describe(pixel(30, 18));
    EXPECT_TRUE(near(pixel(5, 5), kBlue)) << describe(pixel(5, 5));
}

TEST_P(RenderTextureTest, SaveWaitsForTheNextFrameWhenFramesAreDrawn) {
    RefPtr<RenderTexture> picture(RenderTexture::create(kSide, kSide));
    picture->begin();
    picture->draw(parent_);
    picture->end();
    TempFolder dir;
    const std::string path = dir / "later.png";
    director_->setDrawEveryFrame(true);
    // True here means the save was accepted; the file doesn't exist until the next frame.
    ASSERT_TRUE(picture->saveToFile(path));
    picture->clear({0, 0, 0, 0});  // what is saved is the picture as it was
    EXPECT_FALSE(std::filesystem::exists(path));
    frames(1);
    ASSERT_TRUE(std::filesystem::exists(path));
    RefPtr<Texture> decoded(Texture::createFromEncoded(readAll(path)));
    ASSERT_TRUE(decoded);
    expectPicture(decoded.get());
}

TEST_P(RenderTextureTest, NestedTargetsEachKeepTheirOwnDrawing) {
    RefPtr<RenderTexture> outer(RenderTexture::create(kSide, kSide));
    RefPtr<RenderTexture> inner(RenderTexture::create(32, 32));
    outer->beginWithClear({0, 0, 255, 255});
    // Begun while outer is still active. Its end() must hand drawing back to outer, or the green
    // clear below would miss it.
    inner->begin();
    inner->draw(parent_);  // only the red sprite falls inside 32 x 32
    inner->end();
    renderer_->pushClip({0, 0, 16, 16});
    // (40, 40) is outside the 16 x 16 clip and was blue, so green there shows that the clip didn't
    // limit the clear.
    outer->clear(kGreen);  // clears ignore clips
    renderer_->popClip();
    outer->end();
    EXPECT_TRUE(near(outer->getTexture()->getPixel(40, 40), kGreen));
    // The same flip as in expectPicture(), for a height of 32: screen y 18 is row 13.
    EXPECT_TRUE(near(inner->getTexture()->getPixel(30, 31 - 18), kRed))
        << describe(inner->getTexture()->getPixel(30, 31 - 18));
    EXPECT_EQ(inner->getTexture()->getPixel(5, 5).a, 0);
}

TEST_P(RenderTextureTest, ScreenshotWritesTheFrameWhenItEnds) {
    TempFolder dir;
    TraceFile trace(dir / "trace.jsonl");
    const std::string path = dir / "screen.png";
    renderer_->requestScreenshot(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    draw();
    RefPtr<Texture> decoded(Texture::createFromEncoded(readAll(path)));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(near(decoded->getPixel(30, kSide - 1 - 18), kRed));
    EXPECT_TRUE(near(decoded->getPixel(5, 5), kBlack)) << "the frame is opaque";
    EXPECT_NE(trace.lines().find(R"("ev":"png")"), std::string::npos);

    // Removed so that a second write would be noticed.
    std::filesystem::remove(path);
    draw();
    EXPECT_FALSE(std::filesystem::exists(path)) << "one request, one picture";
}

INSTANTIATE_TEST_SUITE_P(Backends, RenderTextureTest,
                         ::testing::Values(Backend::Gl, Backend::Software), backendName);

}  // namespace
}  // namespace eng::test
