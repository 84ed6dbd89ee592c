/*
 * Turns parsed layout data into a live node tree, depth first. buildLayout makes the root, and
 * buildNode gets each widget from createWidget, applies the fields common to all types and
 * recurses into the children. Values are applied as they come, so their ranges and the nesting
 * depth are the parser's to limit.
 */
#include "engine/layout/LayoutBuilder.h"

#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/ParticleSystem.h"

namespace eng {
namespace {

// Cascading lets a parent's opacity and colour act on its whole subtree, so fading the root fades
// the screen.
void makeLayoutNode(Node* n) {
    n->setCascadeOpacityEnabled(true);
    n->setCascadeColorEnabled(true);
}

Node* createWidget(const LayoutNodeData& d) {
    switch (d.type) {
        case LayoutNodeType::Node:
            return Node::create();
        case LayoutNodeType::Sprite:
            return d.image.empty() ? Sprite::create() : Sprite::create(d.image);
        case LayoutNodeType::Label: {
            Label* label =
                Label::create(d.text, d.font.empty() ? Label::kFallbackFont : d.font, d.fontSize);
            if (label) label->setTextColor(d.textColor);
            return label;
        }
        case LayoutNodeType::LoadingBar: {
            LoadingBar* bar = d.image.empty() ? LoadingBar::create() : LoadingBar::create(d.image);
            if (bar) {
                bar->setPercent(d.percent);
                bar->setDirection(d.fillFromRight ? LoadingBar::Direction::RightToLeft
                                                  : LoadingBar::Direction::LeftToRight);
            }
            return bar;
        }
        case LayoutNodeType::Particle:
            // Without a file there is nothing to load, so a plain node is made directly.
            return d.file.empty() ? Node::create() : ParticleSystem::create(d.file);
    }
    // Reached only by a value outside the enum; buildNode treats it like a widget that failed to
    // load.
    return nullptr;
}

Node* buildNode(const LayoutNodeData& d) {
    Node* n = createWidget(d);
    // A widget that could not be made leaves a plain node in its place, so paths still resolve.
    if (!n) n = Node::create();
    makeLayoutNode(n);
    n->setName(d.name);
    n->setTag(d.tag);
    n->setAnchorPoint(d.anchor);
    if (d.hasSize) n->setContentSize(d.size);
    n->setPosition(d.position);
    n->setScale(d.scaleX, d.scaleY);
    n->setRotation(d.rotation);
    n->setOpacity(d.opacity);
    n->setColor(d.color);
    n->setVisible(d.visible);
    // Siblings are added in file order, each with its own z.
    for (const LayoutNodeData& c : d.children)
        n->addChild(buildNode(c), c.z);
    return n;
}

}  // namespace

Node* buildLayout(const LayoutData& data) {
    Node* root = Node::create();
    makeLayoutNode(root);
    // A broken layout's root keeps its default name and size.
    if (data.broken) return root;
    root->setName(data.rootName);
    root->setContentSize(data.designSize);
    for (const LayoutNodeData& c : data.nodes)
        root->addChild(buildNode(c), c.z);
    return root;
}

}  // namespace eng
