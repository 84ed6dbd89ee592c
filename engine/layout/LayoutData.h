// A layout file read into plain values: what the layout parser gives and the node builder
// builds from. Nothing here knows a node or a scene, so a tool can read a layout with it alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/layout/TimelineData.h"

namespace eng {

enum class LayoutNodeType { Node, Sprite, Label, LoadingBar, Particle };

/// One node of a parsed layout: every field already checked and defaulted.
struct LayoutNodeData {
    LayoutNodeType type = LayoutNodeType::Node;
    std::string name;
    int tag = -1;
    Vec2 position;
    Vec2 anchor;
    bool hasSize = false;  // absent: the widget's own size stays
    Size size;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;
    uint8_t opacity = 255;
    bool visible = true;
    Color3B color;
    int z = 0;
    std::string image;       // sprite, loading bar
    std::string text, font;  // label
    float fontSize = 24;
    Color3B textColor;
    float percent = 100;  // loading bar
    bool fillFromRight = false;
    std::string file;  // particle
    std::vector<LayoutNodeData> children;
};

/// A parsed layout file, shared by every tree built from it.
struct LayoutData {
    /// The file as named in log lines ("kaichang.layout.json").
    std::string file;
    /// True when the file could not be read as a layout at all: it builds an empty node.
    bool broken = false;
    Size designSize{1024, 680};
    std::string rootName;
    std::vector<LayoutNodeData> nodes;
    /// Null when the file has no timeline.
    std::shared_ptr<const TimelineData> timeline;
};

}  // namespace eng
