// A runner script parsed into commands, one a line, each with its line number. Parsing checks
// every argument (numbers, selectors, states, properties) so that a bad script fails before a
// single frame runs. A parsed script is a plain value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "host/runner/Selector.h"

namespace eng::host {

// What a command does; each comment names the Command fields it uses.
enum class Op {
    Wait,              // seconds
    Frames,            // count
    Down,              // points[0]
    Move,              // points[0]
    Up,                // points[0] when hasPoint, else where the finger is
    Cancel,            // points[0]
    Tap,               // points[0]
    Drag,              // points[0] -> points[1] over seconds
    TapNode,           // nodes[0]
    DragNode,          // nodes[0] -> nodes[1] over seconds
    DownNode,          // nodes[0]
    MoveNode,          // nodes[0] over seconds
    WaitFor,           // nodes[0] reaches state within seconds
    Back,              //
    Scene,             // count
    TestScreen,        //
    Coins,             // count
    Seed,              // count
    JavaRewardReady,   //
    JavaRewardClosed,  //
    Screenshot,        // file
    ContactSheet,      // file: every screenshot of the run so far, in one labelled grid
    Dump,              // file
    ExpectScene,       // count
    ExpectCoins,       // count
    ExpectState,       // nodes[0] is in state
    ExpectProperty,    // nodes[0]'s property equals value
};

enum class NodeState { Visible, Hidden, Shown, Gone, Exists, Missing };
enum class Property { Opacity, Scale, ScaleX, ScaleY, X, Y, Rotation, Tag, Text, Image };

/// One script line. Which fields matter depends on `op`.
struct Command {
    int line = 0;
    Op op = Op::Wait;
    std::vector<Vec2> points;  // world coordinates
    bool hasPoint = false;
    float seconds = 0;
    int count = 0;
    std::vector<Selector> nodes;
    NodeState state = NodeState::Exists;
    Property property = Property::X;
    std::string value;  // the expected value as written (numbers are compared as numbers)
    std::string file;
    std::string source;  // the line as written, without its comment
};

/// The most frames one command may step (the runner counts them in an int), and the longest a
/// wait-for may wait (game seconds): larger numbers are bad scripts.
constexpr int kMaxFrames = 2147483647;
constexpr float kMaxWaitForSeconds = 3600;

struct Script {
    std::vector<Command> commands;

    /// Parses `text`. A `#` at the start of a line or after a blank starts a comment (a `#`
    /// inside a selector such as `main:btn#3` does not). On the first bad line returns nothing
    /// and sets `error` (when given) to "line N: <problem>".
    static std::optional<Script> parse(std::string_view text, std::string* error = nullptr);
};

/// The script words of a state and a property ("visible", "scalex", ...).
const char* toString(NodeState state);
const char* toString(Property property);

}  // namespace eng::host
