/*
 * Builds small node trees in the fixture's scene, dumps them to JSON and compares the fields with
 * values worked out by hand. The first two tests read the JSON in memory, one for geometry and one
 * for the keys that sprites and labels add. The last goes through writeDump to a real folder and
 * checks both ways in which a failure is reported.
 */
#include "host/runner/Dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "tests/engine/log_capture.h"
#include "tests/host/host_fixture.h"

namespace eng::host::test {
namespace {

using nlohmann::json;
using DumpTest = HostTest;

TEST_F(DumpTest, NodeFieldsAndWorldBox) {
    // Parent moved and doubled, child turned 90 degrees clockwise around its centre.
    Node* parent = add(main_, "parent", 4, 100, 50, 10, 10);
    parent->setScale(2);
    Node* child = add(parent, "child", -1, 10, 20, 40, 20);
    child->setAnchorPoint({0.5f, 0.5f});
    child->setRotation(90);
    child->setLocalZOrder(3);
    child->setVisible(false);
    child->setOpacity(128);

    json j = dumpNode(*parent);
    EXPECT_EQ(j["name"], "parent");
    EXPECT_EQ(j["tag"], 4);
    EXPECT_EQ(j["type"], "Node");
    EXPECT_EQ(j["pos"], json({100.0, 50.0}));
    // The box is in world units: the 10 x 10 size doubled by the node's own scale, with its corner
    // at the position.
    EXPECT_EQ(j["box"], json({100.0, 50.0, 20.0, 20.0}));
    EXPECT_FALSE(j.contains("image"));
    EXPECT_FALSE(j.contains("text"));
    ASSERT_EQ(j["children"].size(), 1u);

    json c = j["children"][0];
    EXPECT_EQ(c["visible"], false);
    EXPECT_EQ(c["opacity"], 128);
    EXPECT_EQ(c["z"], 3);
    EXPECT_EQ(c["rotation"], 90.0);
    EXPECT_EQ(c["size"], json({40.0, 20.0}));
    // Scale and size are the child's own values; the parent's doubling shows only in the box.
    EXPECT_EQ(c["scale"], json({1.0, 1.0}));
    // Centre at (100 + 2*10, 50 + 2*20) = (120, 90); turned, 40 x 80 world units become 40 x 80.
    std::vector<float> box = c["box"];
    ASSERT_EQ(box.size(), 4u);
    // The child's 40 x 20 doubles to 80 x 40 and the quarter turn swaps the sides. Around the
    // centre (120, 90) that puts the corner at (120 - 20, 90 - 40) = (100, 50). The rotation is
    // float arithmetic, hence the tolerance.
    EXPECT_NEAR(box[0], 100, 1e-3);
    EXPECT_NEAR(box[1], 50, 1e-3);
    EXPECT_NEAR(box[2], 40, 1e-3);
    EXPECT_NEAR(box[3], 80, 1e-3);
}

TEST_F(DumpTest, SpritesAndLabelsAddImageAndText) {
    eng::test::LogCapture log;  // the missing image's placeholder line
    Sprite* sprite = Sprite::create("no_such_picture.png");
    main_->addChild(sprite);
    main_->addChild(Sprite::create());
    main_->addChild(Label::create("hello", "", 12));

    json j = dumpScene();
    EXPECT_EQ(j["type"], "Scene");
    // Index 1 relies on the fixture adding "bg" first and "main" second.
    json kids = j["children"][1]["children"];  // the "main" layer's
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0]["type"], "Sprite");
    EXPECT_EQ(kids[0]["image"], "no_such_picture.png");
    EXPECT_FALSE(kids[1].contains("image"));
    EXPECT_EQ(kids[2]["type"], "Label");
    EXPECT_EQ(kids[2]["text"], "hello");
}

TEST_F(DumpTest, WritesTheFileOrLogsOneLine) {
    auto dir = std::filesystem::temp_directory_path() / "lumo_dump_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub");
    std::string path = (dir / "sub" / "tree.json").string();
    ASSERT_TRUE(writeDump(path));
    std::ifstream in(path);
    // Comparing parsed JSON ignores layout, and no frame is stepped between the two dumps, so the
    // trees must match.
    EXPECT_EQ(json::parse(in), dumpScene());

    eng::test::LogCapture log;
    EXPECT_FALSE(writeDump((dir / "sub").string()));  // a folder
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], (dir / "sub").string() + ": cannot write: it is a folder");

    std::string why;
    // Given a string, writeDump puts the message there and logs nothing, so the count below stays
    // at the one line from the folder case.
    EXPECT_FALSE(writeDump((dir / "none" / "tree.json").string(), &why));
    EXPECT_EQ(why, (dir / "none" / "tree.json").string() + ": cannot write: the folder " +
                       (dir / "none").string() + " does not exist");
    EXPECT_EQ(log.lines.size(), 1u) << "the caller reports it";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace eng::host::test
