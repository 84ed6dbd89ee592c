// Plays a parsed script against the running game in fixed 1/60 s frames of the director: the
// fingers, the back key, the game hooks, screenshots, dumps and the expectations. Owned by the
// host for one run; the director must exist while it runs. Main thread only.
//
// How commands meet frames (all touches are finger 0, dispatched between frames):
//  - down / move / up / cancel take no frame; `up` alone ends where the finger last was.
//  - tap and tap-node: down, one frame, up at the same point.
//  - drag, drag-node and move-node over S seconds: N = max(1, round(S * 60)) frames, each
//    followed by a move of 1/N of the way; drags then end at once where they arrived.
//  - wait-for checks before each frame, so a condition that holds already costs no frame, and
//    one that first holds after frame K is seen with K frames stepped.
//  - back: the back key's press, then its release, in the same gap between frames.
//  - java reward-ready / reward-closed: queued for the main thread like the Java side's
//    callbacks, so the game sees them at the start of the next frame.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "host/runner/GameHooks.h"
#include "host/runner/Script.h"

namespace eng {
class Node;
}

namespace eng::host {

class FrameStats;
class JavaStandIn;

class Runner {
public:
    /// Exit codes of a run.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kBadScript = 2;
    /// A run ended by SIGTERM or SIGINT (see Signals.h) exits with this plus the signal.
    static constexpr int kStoppedBySignal = 128;
    /// One frame, in seconds.
    static constexpr float kFrame = 1.0f / 60;
    /// The finger id the script's touches use.
    static constexpr int kFinger = 0;

    /// `hooks` is copied. Relative screenshot and dump paths are taken inside `outputDir`
    /// (empty: the working folder).
    Runner(GameHooks hooks, std::string outputDir);

    // ---- setup -----------------------------------------------------------------------------
    /// Not owned; when set, `java reward-ready` / `reward-closed` go through it, so its video
    /// state follows. Null: the hooks are queued directly.
    void setJavaStandIn(JavaStandIn* standIn) { standIn_ = standIn; }
    /// Not owned; when set, every frame stepped adds its wall time (step and drawing) under
    /// the screen current before it, marked as a mini-game's while the "minigame" layer is
    /// visible with children.
    void setFrameStats(FrameStats* stats) { stats_ = stats; }
    /// Called after each timed frame's step, before its time is taken: waits until the drawing
    /// backend has finished the frame (a GL pipeline queues its work). Null: none.
    void setFrameSync(std::function<void()> sync) { frameSync_ = std::move(sync); }
    /// Called after every frame (its step, and its timing when timed): a window host waits
    /// there for the frame's turn in real time and reads the window's events. Returning false
    /// ends the run after the command under way, with kOk (the player closed the window).
    /// Null: none.
    void setAfterFrame(std::function<bool()> after) { afterFrame_ = std::move(after); }

    // ---- running ---------------------------------------------------------------------------
    /// Runs every command in order. Returns kOk when the script ends, kFailed at the first
    /// failed expect, wait-for or node command (a node that does not resolve), or screenshot or
    /// dump that cannot be written (its folder must exist), with one log
    /// line naming the line, what was expected and what was seen (also in getMessage()). A stop
    /// signal ends it after the frame it came in: kStoppedBySignal + the signal.
    int run(const Script& script);
    /// Parses `text` and runs it; a bad script (also a `scene N` with N none of the hooks'
    /// screens) gives kBadScript and one log line "<name>:<line>: <problem>", before any frame
    /// runs.
    int runText(std::string_view text, const std::string& name);
    /// As runText with the contents of `path`; a path that is not a readable regular file (none,
    /// a folder, no permission) is a bad script, with one line naming the path and why.
    int runFile(const std::string& path);
    /// The message of the last failure, empty after a run that passed.
    const std::string& getMessage() const { return message_; }

private:
    int execute(const Command& c);
    int fail(const Command& c, const std::string& what);
    void frame();
    void timedFrame();  // a frame whose wall time goes to stats_
    void frames(int n);
    /// A stop signal came, or the frame hook ended the run.
    bool stopping() const;
    void touch(int phase, Vec2 p);
    // Moves the finger to `to` in even steps, one a frame, over `seconds`.
    void glide(Vec2 to, float seconds);
    Node* resolve(const Command& c, std::size_t which, Vec2* centre);
    bool holds(const Selector& sel, NodeState state);
    std::string outPath(const std::string& file) const;

    GameHooks hooks_;
    std::string outputDir_;
    JavaStandIn* standIn_ = nullptr;
    FrameStats* stats_ = nullptr;
    std::function<void()> frameSync_;
    std::function<bool()> afterFrame_;
    bool ended_ = false;  // afterFrame_ said to end the run
    Vec2 finger_;
    std::string message_;
    std::vector<std::string> screenshots_;  // the pictures taken so far, for the contact sheet
};

/// Frames covering `seconds` (rounded to the nearest frame).
int framesFor(float seconds);

}  // namespace eng::host
