/*
 * Builds a small tree with repeated names and checks which node a selector finds in it, when a
 * node counts as shown, and how bad selectors are reported. `find` parses and resolves in one go
 * for the tree tests; the parse test needs no tree. The order in which children are added matters,
 * because the first match wins among nodes of the same name.
 */
#include "host/runner/Selector.h"

#include <gtest/gtest.h>

#include "tests/host/host_fixture.h"

namespace eng::host::test {
namespace {

// main
//  ├ box            (tag 1)
//  │  ├ label
//  │  └ btn         (tag 7)
//  ├ box            (tag 2)
//  │  └ inner
//  │     └ btn      (tag 9)
//  └ tail
class SelectorTest : public HostTest {
protected:
    // Also called again in the middle of a test to get an unchanged tree; the node pointers are
    // then set to the new nodes.
    void SetUp() override {
        HostTest::SetUp();
        box1_ = add(main_, "box", 1);
        label_ = add(box1_, "label");
        btn7_ = add(box1_, "btn", 7);
        box2_ = add(main_, "box", 2);
        inner_ = add(box2_, "inner");
        btn9_ = add(inner_, "btn", 9);
        tail_ = add(main_, "tail");
    }
    // Null stands for a selector that names nothing. A selector that does not parse gives null
    // too, but also records a failure, so the two are not confused.
    Node* find(const std::string& text) {
        std::string error;
        auto sel = Selector::parse(text, &error);
        EXPECT_TRUE(sel) << text << ": " << error;
        return sel ? sel->resolve(hooks_) : nullptr;
    }

    Node *box1_, *label_, *btn7_, *box2_, *inner_, *btn9_, *tail_;
};

TEST_F(SelectorTest, EachFormResolvesToItsNode) {
    struct Case {
        const char* text;
        Node** want;  // null: the selector names nothing
    };
    const Case cases[] = {
        {"main:box", &box1_},        // first match in child order
        {"main:box#2", &box2_},      // name and tag
        {"main:#2/inner", &inner_},  // tag alone
        {"main:[2]", &tail_},        // index from 0
        {"main:box/[1]", &btn7_},    //
        {"main:box#2/inner/btn/..", &inner_},
        {"main::btn", &btn7_},        // depth first: box 1's subtree first
        {"main::btn#9", &btn9_},      //
        {"main::inner/btn", &btn9_},  // going on from the descendant
        {"main::#9/..", &inner_},     //
        {"main:box/nope", nullptr},   //
        {"main:[3]", nullptr},        //
        {"main:box#5", nullptr},      //
        {"hud:box", nullptr},         // a layer without it
        {"screen:box", nullptr},      // no screen view in these hooks
    };
    for (const Case& c : cases) {
        Node* want = c.want ? *c.want : nullptr;
        EXPECT_EQ(find(c.text), want) << c.text;
    }
    // An empty path names the layer itself, and `..` from there reaches the scene above it.
    EXPECT_EQ(find("main:"), main_);
    EXPECT_EQ(find("main:.."), scene_);
}

TEST_F(SelectorTest, AlternativesPreferShownThenExisting) {
    box1_->setVisible(false);  // hides btn 7 too
    // A shown node beats an earlier hidden one: `box` still resolves to the first box, whose `btn`
    // is now hidden, so the second alternative is taken. Once the box is visible again, the first
    // alternative wins.
    EXPECT_EQ(find("main:box/btn|main::btn#9"), btn9_);
    EXPECT_EQ(find("main:missing|main:box/btn|main:box/label"), btn7_);  // none shown: first found
    EXPECT_EQ(find("main:missing|hud:missing"), nullptr);
    box1_->setVisible(true);
    EXPECT_EQ(find("main:box/btn|main::btn#9"), btn7_);
}

TEST_F(SelectorTest, ShownNeedsVisibleChainOpacityAndScale) {
    EXPECT_TRUE(isShown(btn9_));
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes read the node pointers when they are called, not when the table is built, so
    // they act on the tree made by the `SetUp` just before.
    const Case cases[] = {
        {"own flag", [&] { btn9_->setVisible(false); }},
        {"ancestor flag", [&] { box2_->setVisible(false); }},
        {"opacity 0", [&] { btn9_->setOpacity(0); }},
        {"cascaded opacity 0",
         [&] { inner_->setCascadeOpacityEnabled(true), inner_->setOpacity(0); }},
        {"scale x 0", [&] { btn9_->setScaleX(0); }},
        {"ancestor scale 0", [&] { inner_->setScale(0); }},
    };
    for (const Case& c : cases) {
        // Without a new tree, the node hidden by the first case would stay hidden and the later
        // cases would pass whatever their change did.
        SetUp();
        c.change();
        EXPECT_FALSE(isShown(btn9_)) << c.what;
    }
    EXPECT_FALSE(isShown(nullptr));
}

TEST(SelectorParse, BadSelectorsNameTheProblem) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // Alternatives are parsed one by one, so the empty one after the bar in `main:a|` is reported
    // as lacking its `:`.
    const Case cases[] = {
        {"main", "no ':'"},
        {"stage:x", "unknown root 'stage'"},
        {"main:a//b", "empty path step"},
        {"main:a/", "empty path step"},
        {"main:#x", "bad tag"},
        {"main:a#", "bad tag"},
        {"main:[x]", "bad index"},
        {"main:[-1]", "bad index"},
        {"main:[1", "bad index"},
        {"main::", "empty name"},
        {"main:a|", "no ':'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Selector::parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.text << " -> " << error;
        // The error must also quote the selector as it was written, so that a script's author can
        // find it.
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace eng::host::test
