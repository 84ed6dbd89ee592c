// Loads editor layouts and fits them to the window in one step: a screen-fit scale and a place
// on a side, corner or the centre. Stateless; the nodes returned are autoreleased, unparented.
#pragma once

#include <string>
#include <string_view>

namespace eng {
class Node;
}

/// Where the loaded root goes; used by number (0, 1 and 3 lower-left, 2 centre, 4 upper-left,
/// 5 left middle, 6 top centre, 7 lower-right, 8 upper-right, 9 right middle, 10 bottom centre).
enum ALIGNTYPE : int {
    ALIGN_NONE = 0,
    ALIGN_NONE_1 = 1,
    ALIGN_CENTER = 2,
    ALIGN_LEFT_BOTTOM = 3,
    ALIGN_LEFT_TOP = 4,
    ALIGN_LEFT_CENTER = 5,
    ALIGN_TOP_CENTER = 6,
    ALIGN_RIGHT_BOTTOM = 7,
    ALIGN_RIGHT_TOP = 8,
    ALIGN_RIGHT_CENTER = 9,
    ALIGN_BOTTOM_CENTER = 10,
};

/// How the loaded root is scaled; used by number (0, 1 as stored, 2 big, 3 small, 4 full X / Y,
/// 5 full X, 6 full Y).
enum SCALETYPE : int {
    SCALE_NONE = 0,
    SCALE_NONE_1 = 1,
    SCALE_BIG = 2,
    SCALE_SMALL = 3,
    SCALE_FULL = 4,
    SCALE_FULL_X = 5,
    SCALE_FULL_Y = 6,
};

class LumoReaderManager {
public:
    // ---- loading ---------------------------------------------------------------------------
    // `file` ("X.csb") is resolved through the search paths; a missing or broken file gives
    // the reader's one log line and an empty root, placed like any other. Main thread only.
    /// A landscape (1024 x 680) layout, scaled and placed.
    static eng::Node* getNodeFromStudio(std::string file, int align, int scale);
    /// A portrait (680 x 1024) layout; the anchor is never moved.
    static eng::Node* getNodeFromStudio680_1024(std::string file, int align, int scale);
    /// A landscape layout playing its timeline from frame 0; a one-shot (`loop` false) removes
    /// the node from its parent after the last frame.
    static eng::Node* getActionNodeFromStudio(std::string file, int align, int scale, bool loop);

    // ---- editor nodes ----------------------------------------------------------------------
    /// The editor node at `path` under `root`: child names joined by '/', looked up one level
    /// at a time (the first child of each name). Null when `root` is null or a name is missing;
    /// with `file` (the layout's name) a missing name gives one log line naming both, so a
    /// screen can leave that node out of play. Not owned: the node is the layout's.
    static eng::Node* getNode(eng::Node* root, std::string_view path, const char* file = nullptr);
};
