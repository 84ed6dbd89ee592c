/*
 * Writes small JSON layouts into a temporary resource root, loads them by their editor name and
 * compares the resulting node trees, timelines and log lines with what the text asked for. The
 * fixture's loadText or put creates the file, LayoutReader turns it into nodes, and the fixture's
 * log sink gathers in logs_ what the engine complains about. The reader's parse cache and logs_
 * outlive a single load, so tests that loop over several contents under one file name clear both
 * before each round. One test calls the parser directly and looks at plain data instead of nodes.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/layout/LayoutParser.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/ParticleSystem.h"
#include "layout_fixture.h"

namespace {

using eng::Color3B;
using eng::LayoutReader;
using eng::Node;
using eng::Size;
using eng::Vec2;

// The node reached from `root` through children named `names`, or null.
Node* at(Node* root, std::initializer_list<const char*> names) {
    // A missing step turns n to null and the rest of the walk keeps it null, so a wrong path gives
    // null instead of a crash. An empty list gives back root itself.
    Node* n = root;
    for (const char* name : names)
        n = n ? n->getChildByName(name) : nullptr;
    return n;
}

// The text goes between the array brackets as it stands, so one call can hold several entries
// split by commas, such as a node followed by the number 7.
std::string withNodes(const std::string& nodes) {
    return R"({"nodes": [)" + nodes + "]}";
}

// One named group of expectations on a loaded tree. Each check is a void function of its own, so a
// failed ASSERT inside it leaves only that group and the groups after it still run.
struct Check {
    const char* what;
    std::function<void(Node* root)> check;
};

template <typename T>
T* as(Node* n) {
    // A null n is allowed here: dynamic_cast of a null pointer gives null, and the expectation
    // below then reports "null" as the type.
    T* t = dynamic_cast<T*>(n);
    // This has to be EXPECT, because GoogleTest's ASSERT macros return without a value and so work
    // only in void functions. The function may therefore return null, and a caller that wants to
    // stop at that must test the result itself.
    EXPECT_NE(t, nullptr) << (n ? n->getTypeName() : "null");
    return t;
}

class LayoutReaderTest : public eng::test::LayoutTest {
protected:
    // The files the widgets of a full layout load.
    void putWidgetFiles() {
        // The image is 4 x 2, a size unlike the ones the layouts ask for, so a test can tell
        // whether a node took its size from the layout or from the picture.
        putImage("pic.png");
        // The engine's own fallback font under another name gives a font that loads, while
        // getFontFile can still show that the layout's name was used. copy_file throws when the
        // target exists, so call this once per test; each test has a new folder.
        std::filesystem::copy_file(eng::Label::kFallbackFont, dir_ / "round.ttf");
        put("stars.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>maxParticles</key><integer>5</integer></dict></plist>)");
    }
};

// One layout sets the fields of each node type to values other than their defaults, so a field
// that is dropped on the way to the node shows up as a default in one of the checks.
TEST_F(LayoutReaderTest, EveryFieldReachesTheNode) {
    putWidgetFiles();
    Node* root = loadText(R"({
      // Files written by hand may carry comments.
      "designSize": [680, 1024], /* portrait */ "name": "scene",
      "nodes": [
        { "type": "node", "name": "group", "tag": 7, "position": [10, -20.5],
          "anchor": [0.25, 0.75], "size": [30, 40], "scale": [2, 3], "rotation": 45,
          "opacity": 128, "visible": false, "color": [10, 20, 30], "z": 5,
          "children": [ { "name": "inner", "scale": 1.5, "z": -1 }, { "name": "second" } ] },
        { "type": "sprite", "name": "pic", "image": "pic.png", "size": [8, 9] },
        { "type": "sprite", "name": "last", "z": 1 },
        { "type": "label", "name": "score", "text": "12", "font": "round.ttf", "fontSize": 32,
          "textColor": [255, 220, 0] },
        { "type": "loadingbar", "name": "bar", "image": "pic.png", "percent": 40,
          "direction": "right" },
        { "type": "particle", "name": "stars", "file": "stars.plist", "position": [3, 4] }
      ]
    })");
    // The checks below dereference root without looking, so the test has to stop here if nothing
    // was loaded.
    ASSERT_NE(root, nullptr);
    const Check checks[] = {
        {"root",
         [](Node* r) {
             EXPECT_EQ(r->getName(), "scene");
             EXPECT_EQ(r->getContentSize(), (Size{680, 1024}));
             EXPECT_EQ(r->getAnchorPoint(), (Vec2{0, 0}));
             EXPECT_EQ(r->getPosition(), (Vec2{0, 0}));
         }},
        {"order: file order, drawn by z",
         [](Node* r) {
             // ASSERT guards the indexing that follows: with fewer than six children,
             // getChildren()[2] or getSortedChildren()[5] would read past the end.
             ASSERT_EQ(r->getChildrenCount(), 6u);
             EXPECT_EQ(r->getChildren()[0]->getName(), "group");
             EXPECT_EQ(r->getChildren()[2]->getName(), "last");
             // Four children have z 0 (pic, score, bar, stars) and keep their file order, so pic
             // comes first. Then come last with z 1 at index 4 and group with z 5 at index 5,
             // although group is first in the file.
             EXPECT_EQ(r->getSortedChildren()[0]->getName(), "pic");
             EXPECT_EQ(r->getSortedChildren()[4]->getName(), "last");
             EXPECT_EQ(r->getSortedChildren()[5]->getName(), "group");
             // inner has z -1 and second has the default 0, so a negative z sorts in front of a
             // sibling that names none.
             EXPECT_EQ(at(r, {"group"})->getSortedChildren()[0]->getName(), "inner");
         }},
        {"identity",
         [](Node* r) {
             EXPECT_EQ(at(r, {"group"})->getTag(), 7);
             EXPECT_EQ(at(r, {"group"})->getLocalZOrder(), 5);
             EXPECT_EQ(at(r, {"group", "inner"})->getLocalZOrder(), -1);
         }},
        {"transform",
         [](Node* r) {
             Node* g = at(r, {"group"});
             EXPECT_EQ(g->getPosition(), (Vec2{10, -20.5f}));
             EXPECT_EQ(g->getAnchorPoint(), (Vec2{0.25f, 0.75f}));
             EXPECT_EQ(g->getContentSize(), (Size{30, 40}));
             EXPECT_FLOAT_EQ(g->getScaleX(), 2);
             EXPECT_FLOAT_EQ(g->getScaleY(), 3);
             EXPECT_FLOAT_EQ(g->getRotation(), 45);
             // A single number for scale sets both axes, unlike the pair [2, 3] on the group.
             EXPECT_FLOAT_EQ(at(r, {"group", "inner"})->getScaleX(), 1.5f);
             EXPECT_FLOAT_EQ(at(r, {"group", "inner"})->getScaleY(), 1.5f);
         }},
        {"look",
         [](Node* r) {
             Node* g = at(r, {"group"});
             EXPECT_EQ(g->getOpacity(), 128);
             EXPECT_FALSE(g->isVisible());
             EXPECT_EQ(g->getColor(), (Color3B{10, 20, 30}));
         }},
        {"sprite",
         [](Node* r) {
             auto* pic = as<eng::Sprite>(at(r, {"pic"}));
             ASSERT_NE(pic, nullptr);
             EXPECT_STREQ(pic->getTypeName(), "Sprite");
             EXPECT_EQ(pic->getImageFile(), "pic.png");
             EXPECT_EQ(pic->getContentSize(), (Size{8, 9}));  // the file's size wins
             EXPECT_EQ(pic->getAnchorPoint(), (Vec2{0.5f, 0.5f}));
             // This sprite names neither image nor size, so nothing gives it an extent and it
             // stays 0 x 0 without a log line.
             EXPECT_EQ(at(r, {"last"})->getContentSize(), (Size{0, 0}));
         }},
        {"label",
         [](Node* r) {
             auto* label = as<eng::Label>(at(r, {"score"}));
             ASSERT_NE(label, nullptr);
             EXPECT_STREQ(label->getTypeName(), "Label");
             EXPECT_EQ(label->getString(), "12");
             EXPECT_EQ(label->getFontFile(), "round.ttf");
             EXPECT_EQ(label->getFontSize(), 32);
             EXPECT_EQ(label->getTextColor(), (Color3B{255, 220, 0}));
             // The exact width depends on the font, so the test asks only that the text was
             // measured at all.
             EXPECT_GT(label->getContentSize().width, 0);  // the text's size
         }},
        {"loading bar",
         [](Node* r) {
             auto* bar = as<eng::LoadingBar>(at(r, {"bar"}));
             ASSERT_NE(bar, nullptr);
             EXPECT_EQ(bar->getImageFile(), "pic.png");
             EXPECT_EQ(bar->getContentSize(), (Size{4, 2}));  // the image's size
             EXPECT_EQ(bar->getPercent(), 40);
             // The layout's word "right" stands for RightToLeft; the default, tested further down,
             // is LeftToRight.
             EXPECT_EQ(bar->getDirection(), eng::LoadingBar::Direction::RightToLeft);
         }},
        {"particle",
         [](Node* r) {
             auto* stars = as<eng::ParticleSystem>(at(r, {"stars"}));
             ASSERT_NE(stars, nullptr);
             EXPECT_EQ(stars->getFile(), "stars.plist");
             EXPECT_EQ(stars->getPosition(), (Vec2{3, 4}));
         }},
    };
    // The trace adds the group's name to any failure inside the lambda, where the line alone would
    // not tell which group was running.
    for (const Check& c : checks) {
        SCOPED_TRACE(c.what);
        c.check(root);
    }
    // The streamed part runs only when the expectation fails, which means logs_ has a line, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// Five nodes say nothing beyond their type, and the first not even that. The rows below stand in
// the same order as the nodes in the text, since they are matched by index.
TEST_F(LayoutReaderTest, AbsentFieldsTakeTheirDefaults) {
    Node* root = loadText(R"({ "nodes": [ {}, { "type": "sprite" }, { "type": "label" },
                                          { "type": "loadingbar" }, { "type": "particle" } ] })");
    // Without designSize the root is 1024 x 680, the same size a refused designSize falls back to.
    EXPECT_EQ(root->getContentSize(), (Size{1024, 680}));
    EXPECT_EQ(root->getName(), "");
    const struct {
        const char* type;
        Vec2 anchor;
        std::function<void(Node*)> check;
    } rows[] = {
        {"Node", {0, 0}, [](Node*) {}},
        {"Sprite",
         {0.5f, 0.5f},
         [](Node* n) { EXPECT_EQ(as<eng::Sprite>(n)->getImageFile(), ""); }},
        {"Label",
         {0.5f, 0.5f},
         [](Node* n) {
             auto* label = as<eng::Label>(n);
             EXPECT_EQ(label->getString(), "");
             EXPECT_EQ(label->getFontFile(), eng::Label::kFallbackFont);
             EXPECT_EQ(label->getFontSize(), 24);
             EXPECT_EQ(label->getTextColor(), Color3B::white());
         }},
        {"LoadingBar",
         {0.5f, 0.5f},
         [](Node* n) {
             auto* bar = as<eng::LoadingBar>(n);
             EXPECT_EQ(bar->getImageFile(), "");
             EXPECT_EQ(bar->getPercent(), 100);
             EXPECT_EQ(bar->getDirection(), eng::LoadingBar::Direction::LeftToRight);
         }},
        {"Node", {0.5f, 0.5f}, [](Node*) {}},  // a particle without a file
    };
    // The row count and the child count must agree before the loop uses one index for both. It
    // also shows that the particle without a file still takes its place among the children rather
    // than being left out.
    ASSERT_EQ(root->getChildrenCount(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        Node* n = root->getChildren()[i];
        // For the last row this expects a plain "Node": with no file to play, no particle system
        // is made. Its anchor is still the middle, as for the other drawn types, and not the {0,
        // 0} of an untyped node.
        EXPECT_STREQ(n->getTypeName(), rows[i].type);
        EXPECT_EQ(n->getAnchorPoint(), rows[i].anchor);
        rows[i].check(n);
        EXPECT_EQ(n->getName(), "");
        EXPECT_EQ(n->getTag(), Node::kInvalidTag);
        EXPECT_EQ(n->getPosition(), (Vec2{0, 0}));
        EXPECT_EQ(n->getContentSize(), (Size{0, 0}));
        EXPECT_EQ(n->getScaleX(), 1);
        EXPECT_EQ(n->getScaleY(), 1);
        EXPECT_EQ(n->getRotation(), 0);
        EXPECT_EQ(n->getOpacity(), 255);
        EXPECT_TRUE(n->isVisible());
        EXPECT_EQ(n->getColor(), Color3B::white());
        EXPECT_EQ(n->getLocalZOrder(), 0);
        EXPECT_EQ(n->getChildrenCount(), 0u);
    }
    // A layout without a timeline is a normal case, so this gives null and must not add a log
    // line, which the next expectation checks.
    EXPECT_EQ(LayoutReader::loadTimeline("t.csb"), nullptr);  // no timeline in the file
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// Only a name that ends in ".csb" with something before it is changed. "a.csb.bak" has the letters
// in the middle and ".csb" has no stem, so both come back as they are, and so do names that
// already end in ".json".
TEST_F(LayoutReaderTest, EditorNamesMapToLayoutFilesInTheSameFolder) {
    const struct {
        const char* asked;
        const char* read;
    } names[] = {
        {"kaichang.csb", "kaichang.layout.json"},
        {"minigame/dishu/dadishu.csb", "minigame/dishu/dadishu.layout.json"},
        {"scene.layout.json", "scene.layout.json"},
        {"notes.json", "notes.json"},
        {"a.csb.bak", "a.csb.bak"},
        {".csb", ".csb"},
    };
    for (const auto& n : names)
        EXPECT_EQ(LayoutReader::layoutFileName(n.asked), n.read) << n.asked;

    // Resolved through the search paths like any game file.
    put("common/moregames/panel.layout.json", R"({"nodes": [{"name": "flag"}]})");
    // The file lies under "common", but the name asked for leaves that out. The load succeeds only
    // if the reader first turns "moregames/panel.csb" into "moregames/panel.layout.json" and then
    // looks for that name along the search paths.
    eng::FileUtils::getInstance().addSearchPath("common");
    Node* root = LayoutReader::load("moregames/panel.csb");
    EXPECT_NE(at(root, {"flag"}), nullptr);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// Each case is a file that gives no layout at all. The caller still gets a node it can add to a
// scene, and the log gets one line however often the file is asked for.
TEST_F(LayoutReaderTest, BrokenFilesGiveOneLineAndAnEmptyNode) {
    const struct {
        const char* what;
        const char* content;  // null: no file
        const char* line;     // the start of the one log line
    } cases[] = {
        {"missing", nullptr, R"(layout "t.layout.json": file not found)"},
        {"invalid JSON", R"({"nodes": [ })",
         R"(layout "t.layout.json": invalid JSON: line 1, column 13)"},
        {"empty", "", R"(layout "t.layout.json": invalid JSON)"},
        {"not text", "\xff\xfe\x01", R"(layout "t.layout.json": invalid JSON)"},
        {"array at the top", R"([{"name": "a"}])",
         R"(layout "t.layout.json": expected a JSON object at the top)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, so the result of the last case must be forgotten, its
        // file removed and its log lines dropped. Otherwise the missing file or the line count
        // would be judged by leftovers.
        LayoutReader::clearCache();
        std::filesystem::remove(dir_ / "t.layout.json");
        // A null content leaves the file missing, while "" writes an empty file; the two give
        // different log lines.
        if (c.content) put("t.layout.json", c.content);
        logs_.clear();
        Node* root = LayoutReader::load("t.csb");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getChildrenCount(), 0u);
        EXPECT_EQ(root->getContentSize(), (Size{0, 0}));
        EXPECT_TRUE(root->isCascadeOpacityEnabled());
        // Asking for the timeline of the same broken file gives null and must not log again: the
        // count below covers this call and both loads.
        EXPECT_EQ(LayoutReader::loadTimeline("t.csb"), nullptr);
        LayoutReader::load("t.csb");  // the screen's next visit
        ASSERT_EQ(logs_.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test. Some
        // expected lines stop before the JSON library's own wording, which the test does not pin
        // down.
        EXPECT_EQ(logs_[0].rfind(c.line, 0), 0u) << logs_[0];
    }
}

// The parser alone, as a tool reads a layout: plain values and the same log lines.
TEST_F(LayoutReaderTest, TheParserReadsAFileIntoPlainData) {
    // The second argument is only the name put into log lines; no file called tool.layout.json is
    // written. The text holds one bad field, fontSize 0, and timeline keys out of order.
    auto data = eng::parseLayout(R"({"designSize": [800, 600], "name": "root", "nodes": [
        {"type": "sprite", "name": "pic", "image": "pic.png", "position": [3, 4],
         "children": [{"type": "label", "name": "title", "text": "hi", "fontSize": 0}]}],
      "timeline": {"tracks": [{"node": "pic", "opacity": [{"frame": 9, "value": 20},
                                                          {"frame": 2, "value": 10}]}]}})",
                                 "tool.layout.json");
    ASSERT_FALSE(data->broken);
    EXPECT_EQ(data->designSize, (Size{800, 600}));
    EXPECT_EQ(data->rootName, "root");
    ASSERT_EQ(data->nodes.size(), 1u);
    const eng::LayoutNodeData& pic = data->nodes[0];
    EXPECT_EQ(pic.type, eng::LayoutNodeType::Sprite);
    EXPECT_EQ(pic.image, "pic.png");
    EXPECT_EQ(pic.position, (Vec2{3, 4}));
    // The text gives no anchor, so the middle must come from the parser: defaults that depend on
    // the node type are already filled in at this stage.
    EXPECT_EQ(pic.anchor, (Vec2{0.5f, 0.5f}));
    ASSERT_EQ(pic.children.size(), 1u);
    EXPECT_EQ(pic.children[0].text, "hi");
    EXPECT_EQ(pic.children[0].fontSize, 24);  // the bad size keeps the default
    ASSERT_NE(data->timeline, nullptr);
    ASSERT_EQ(data->timeline->tracks.size(), 1u);
    // The keys are written as frame 9, then frame 2, and must come out as 2, 9. The duration is 9
    // because the timeline gives none and the last key then sets it.
    const auto& keys = data->timeline->tracks[0].keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].frame, 2);  // sorted
    EXPECT_EQ(data->timeline->duration, 9);
    ASSERT_EQ(logs_.size(), 1u);
    // The path in the message counts from 0 at each level, so this is the first child of the first
    // node.
    EXPECT_EQ(logs_[0], R"(layout "tool.layout.json": nodes/0/children/0/fontSize: )"
                        "expected number > 0 and <= 1000");
}

// Each case has exactly one fault. The check proves that only the faulty field fell back to its
// default and that the node still loaded, and the log must name the field by its path and say what
// was expected.
TEST_F(LayoutReaderTest, BadFieldsGiveOneLineAndTheirDefault) {
    const struct {
        std::string file;
        const char* line;                    // after `layout "t.layout.json": `
        std::function<void(Node* n)> check;  // on the node named "n"; the rest of it loaded
    } cases[] = {
        {withNodes(R"({"name": "n", "scale": "big"})"), "nodes/0/scale: expected number or [x, y]",
         [](Node* n) { EXPECT_EQ(n->getScaleX(), 1); }},
        {withNodes(R"({"name": "n", "scale": [2], "tag": 3})"),
         "nodes/0/scale: expected number or [x, y]",
         [](Node* n) {
             // A list with one number is refused as a whole. The 2 is not used for x, and the tag
             // written after it still arrives.
             EXPECT_EQ(n->getScaleY(), 1);
             EXPECT_EQ(n->getTag(), 3);
         }},
        {withNodes(R"({"name": "n", "position": [1, "2"]})"), "nodes/0/position: expected [x, y]",
         [](Node* n) {
             // One bad element drops the pair: x does not become 1 while y stays 0.
             EXPECT_EQ(n->getPosition(), (Vec2{0, 0}));
         }},
        {withNodes(R"({"name": "n", "size": [-1, 2]})"),
         "nodes/0/size: expected [w, h] with w, h >= 0",
         [](Node* n) {
             EXPECT_EQ(n->getContentSize(), (Size{0, 0}));
         }},
        {withNodes(R"({"name": "n", "opacity": 300})"), "nodes/0/opacity: expected number 0 to 255",
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        {withNodes(R"({"name": "n", "tag": 1.5})"), "nodes/0/tag: expected integer",
         [](Node* n) { EXPECT_EQ(n->getTag(), Node::kInvalidTag); }},
        {withNodes(R"({"name": "n", "z": 99999999999})"), "nodes/0/z: expected integer",
         [](Node* n) { EXPECT_EQ(n->getLocalZOrder(), 0); }},
        {withNodes(R"({"name": "n", "rotation": 1e300})"), "nodes/0/rotation: expected number",
         [](Node* n) { EXPECT_EQ(n->getRotation(), 0); }},
        {withNodes(R"({"name": "n", "color": [256, 0, 0]})"),
         "nodes/0/color: expected [r, g, b] with integers 0 to 255",
         [](Node* n) { EXPECT_EQ(n->getColor(), Color3B::white()); }},
        {withNodes(R"({"name": "n", "visible": "yes"})"), "nodes/0/visible: expected true or false",
         [](Node* n) { EXPECT_TRUE(n->isVisible()); }},
        {withNodes(R"({"name": "n", "type": "button", "image": "b.png", "z": 2})"),
         R"(nodes/0/type: unknown type "button")",
         [](Node* n) {
             // An unknown type becomes a plain node that keeps the common fields. The image field
             // does not get a line of its own, or the count of one below would fail.
             EXPECT_STREQ(n->getTypeName(), "Node");
             EXPECT_EQ(n->getLocalZOrder(), 2);
         }},
        {withNodes(R"({"name": "n", "type": 3})"), "nodes/0/type: expected string",
         [](Node* n) { EXPECT_STREQ(n->getTypeName(), "Node"); }},
        {withNodes(R"({"name": "n", "postion": [1, 2]})"), "nodes/0/postion: unknown field",
         [](Node* n) {
             EXPECT_EQ(n->getPosition(), (Vec2{0, 0}));
         }},
        {withNodes(R"({"name": "n", "type": "sprite", "text": "hi"})"),
         "nodes/0/text: does not apply to a sprite",
         [](Node* n) { EXPECT_STREQ(n->getTypeName(), "Sprite"); }},
        {withNodes(R"({"name": "n", "type": "label", "fontSize": -3})"),
         "nodes/0/fontSize: expected number > 0 and <= 1000",
         [](Node* n) { EXPECT_EQ(as<eng::Label>(n)->getFontSize(), 24); }},
        {withNodes(R"({"name": "n", "type": "loadingbar", "direction": "up", "percent": 5})"),
         R"(nodes/0/direction: expected "left" or "right")",
         [](Node* n) {
             EXPECT_EQ(as<eng::LoadingBar>(n)->getDirection(),
                       eng::LoadingBar::Direction::LeftToRight);
             EXPECT_EQ(as<eng::LoadingBar>(n)->getPercent(), 5);
         }},
        {withNodes(R"({"name": "n", "children": {"name": "c"}})"),
         "nodes/0/children: expected array of nodes",
         [](Node* n) { EXPECT_EQ(n->getChildrenCount(), 0u); }},
        {withNodes(R"({"name": "n", "children": [{"name": "c"}, {"name": "d", "rotation": "x"}]})"),
         "nodes/0/children/1/rotation: expected number",
         [](Node* n) { EXPECT_EQ(n->getChildByName("d")->getRotation(), 0); }},
        {withNodes(R"({"name": "n"}, 7)"), "nodes/1: expected node object",
         [](Node* n) { EXPECT_EQ(n->getParent()->getChildrenCount(), 1u); }},
        {R"({"designSize": [0, 5], "nodes": [{"name": "n"}]})",
         "designSize: expected [w, h] with w, h > 0",
         [](Node* n) {
             // The height 5 would be valid alone, but the width 0 rejects the pair, so both
             // numbers come from the default.
             EXPECT_EQ(n->getParent()->getContentSize(), (Size{1024, 680}));
         }},
        {R"({"nodes": [{"name": "n"}], "timeline": 5})", "timeline: expected timeline object",
         [](Node*) { EXPECT_EQ(LayoutReader::loadTimeline("t.csb"), nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this a case of the same length as the one before, written within the same clock
        // tick, could be answered from the cached parse.
        LayoutReader::clearCache();
        logs_.clear();
        Node* root = loadText(c.file);
        Node* n = at(root, {"n"});
        ASSERT_NE(n, nullptr);
        // The check runs before the lines are counted, so anything it loads is counted too. The
        // timeline case relies on this: its loadTimeline call must give null without a second
        // line.
        c.check(n);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_EQ(logs_[0], std::string(R"(layout "t.layout.json": )") + c.line);
    }
}

TEST_F(LayoutReaderTest, NestingBeyondTheLimitIsCut) {
    // The loop wraps the innermost node 100 times, so the text holds a chain of 101 nodes, well
    // past the limit of 64.
    std::string deep = R"({"name": "x"})";
    for (int i = 0; i < 100; ++i)
        deep = R"({"name": "x", "children": [)" + deep + "]}";
    Node* root = loadText(withNodes(deep));
    int levels = 0;
    // Each step goes down to the first child and counts one level, so the root itself is not
    // counted: 64 means 64 nodes in a chain below it. The other 37 are dropped with a single log
    // line, not one for each.
    for (Node* n = root; n->getChildrenCount() > 0; n = n->getChildren()[0])
        ++levels;
    EXPECT_EQ(levels, 64);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("deeper than 64 levels"), std::string::npos) << logs_[0];
}

TEST_F(LayoutReaderTest, EveryLoadedNodeCascadesOpacityAndColour) {
    putImage("pic.png");
    Node* root = loadText(withNodes(
        R"({"name": "body", "opacity": 1, "children": [{"type": "sprite", "name": "face",
            "image": "pic.png", "children": [{"name": "eye"}]}]})"));
    // The lambda calls itself, so it needs a named type declared before its body; a plain auto
    // variable could not be used in its own initializer. It is captured by reference and used only
    // while this test runs.
    std::function<void(Node*)> expectCascade = [&](Node* n) {
        EXPECT_TRUE(n->isCascadeOpacityEnabled()) << n->getName();
        EXPECT_TRUE(n->isCascadeColorEnabled()) << n->getName();
        for (Node* c : n->getChildren())
            expectCascade(c);
    };
    expectCascade(root);
    // A character at opacity 1 takes its face down to 1 too.
    EXPECT_EQ(at(root, {"body", "face", "eye"})->getDisplayedOpacity(), 1);
    // Colour is set after loading here, so this also shows that a later change on a parent reaches
    // the loaded children.
    at(root, {"body"})->setColor({0, 0, 0});
    EXPECT_EQ(at(root, {"body", "face"})->getDisplayedColor().color, Color3B::black());
}

// The reader knows a file by its size and modification time. The test swaps the content behind an
// unchanged pair of these to tell a cached parse from a new one, then changes the file openly,
// then clears the cache.
TEST_F(LayoutReaderTest, AFileIsParsedOnceWhileItStaysTheSame) {
    const std::string path = put("t.layout.json", R"({"nodes": [{"name": "aaa"}], "oops": 1})");
    Node* first = LayoutReader::load("t.csb");
    ASSERT_EQ(logs_.size(), 1u);  // the unknown field, reported at the one parse

    // Same size and modification time: the cached parse is used, and the bad field is not
    // reported again.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // "bbb" is as long as "aaa", so the size stays the same; only the time has to be put back by
    // hand.
    put("t.layout.json", R"({"nodes": [{"name": "bbb"}], "oops": 1})");
    // utimensat takes the access time first and the modification time second. With the two
    // swapped, the file could look changed and the cached parse would not be used.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Node* second = LayoutReader::load("t.csb");
    EXPECT_NE(second, first);  // a new tree every time
    // Finding the old name "aaa" is the proof that the new content was not read.
    EXPECT_NE(at(second, {"aaa"}), nullptr);
    EXPECT_EQ(logs_.size(), 1u);

    // A new version on disk is read again.
    put("t.layout.json", R"({"nodes": [{"name": "cccc"}]})");
    // This text is shorter than the last one because "oops" is gone, so the size alone gives the
    // change away, even if both writes fall within one tick of the clock.
    EXPECT_NE(at(LayoutReader::load("t.csb"), {"cccc"}), nullptr);

    // clearCache forgets even an unchanged file.
    put("t.layout.json", R"({"nodes": [{"name": "dddd"}]})");
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // This load only makes sure the cache holds an entry for the file's present size and time. Its
    // result is not checked.
    LayoutReader::load("t.csb");
    put("t.layout.json", R"({"nodes": [{"name": "eeee"}]})");
    const struct timespec same[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), same, 0), 0);
    // "eeee" has the length of "dddd" and the same time stamp, so without this call the load below
    // would still be answered from the old parse.
    LayoutReader::clearCache();
    EXPECT_NE(at(LayoutReader::load("t.csb"), {"eeee"}), nullptr);
}

// The timeline is read by its own call from the file that also holds the nodes, and the editor
// name is mapped in the same way as for load.
TEST_F(LayoutReaderTest, TimelinesComeFromTheSameFile) {
    put("anim.layout.json", R"({
      "nodes": [{"name": "a"}],
      "timeline": {"tracks": [{"node": "a", "rotation": [{"frame": 0, "value": 0},
                                                        {"frame": 45, "value": 90}]}]}
    })");
    eng::Timeline* timeline = LayoutReader::loadTimeline("anim.csb");
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->getDuration(), 45);                       // no duration given: the last key
    EXPECT_NE(LayoutReader::loadTimeline("anim.csb"), timeline);  // a fresh action each time
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

}  // namespace
