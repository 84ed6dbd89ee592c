// The key frames of a layout's timeline, as the layout reader parses them and a Timeline plays
// them. Plain values, immutable once built and shared (shared_ptr) by every Timeline made from
// the same file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace eng {

/// One step of a node path: the first child with this name (when not empty) and this tag (when
/// given).
struct TimelinePathStep {
    std::string name;
    std::optional<int> tag;
};

enum class TimelineProperty { Position, Scale, Rotation, Opacity, Visible, Image };

/// A key frame. Linear properties use x (and y for position and scale); visibility is x != 0;
/// an image key names its file.
struct TimelineKey {
    int frame = 0;
    float x = 0;
    float y = 0;
    std::string image;
};

/// One property of one node. Keys are sorted by frame (stable: equal frames keep file order).
struct TimelineTrack {
    std::string nodePath;  // as written, for log lines
    std::vector<TimelinePathStep> path;
    TimelineProperty property = TimelineProperty::Position;
    std::vector<TimelineKey> keys;
};

struct TimelineData {
    /// The layout file it came from, as named in log lines.
    std::string file;
    /// Frames at 60 fps; frames run from 0 to duration.
    int duration = 0;
    std::vector<TimelineTrack> tracks;
};

}  // namespace eng
