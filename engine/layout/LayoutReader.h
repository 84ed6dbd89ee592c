// Reads layout files, our JSON description of an editor scene (docs/layout-format.md), into node
// trees and timelines. Static functions over a process-wide parse cache; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/layout/TimelineData.h"

namespace eng {

class Node;
class Timeline;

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

class LayoutReader {
public:
    // ---- loading files ---------------------------------------------------------------------
    /// The node tree of `file` ("X.csb" reads "X.layout.json", resolved through FileUtils), as
    /// an autoreleased root that the caller adds to a parent. Never null: a missing or broken
    /// file gives one log line and an empty node; a bad field gives one log line and its
    /// default. Every node has opacity and colour cascading on. A file is parsed once while it
    /// stays unchanged on disk (same modification time and size); later loads only build nodes.
    static Node* load(const std::string& file);
    /// The timeline of `file` as an autoreleased action (not yet run), or null when the file has
    /// none or cannot be read. Shares the parse cache with load(), and its log lines: a missing
    /// file is reported once (until clearCache), a broken one once per version on disk.
    static Timeline* loadTimeline(const std::string& file);
    /// The name of the file the reader reads for `file`: "a/X.csb" -> "a/X.layout.json"; any
    /// other name stays as it is.
    static std::string layoutFileName(const std::string& file);

    // ---- parse cache -----------------------------------------------------------------------
    /// Forgets every parsed file and every missing file already reported (trees already built
    /// are not affected).
    static void clearCache();

    // ---- the two steps, for tools and fuzzing ----------------------------------------------
    /// Parses `text` as the contents of the layout `file` (used only in log lines). Never null;
    /// problems are logged as load() describes.
    static std::shared_ptr<const LayoutData> parse(std::string_view text, const std::string& file);
    /// Builds the autoreleased node tree of `data`.
    static Node* build(const LayoutData& data);
};

}  // namespace eng
