/*
 * Turns each script command into touches, keys, hook calls and director frames, and its outcome
 * into an exit code. runFile reads the text, runText parses it and checks its screens, and run
 * hands the commands one by one to execute until one fails, a stop signal comes or the frame hook
 * ends the run. Whatever takes time goes through frame(), which is where the optional timing and
 * the hook come in. The finger's last position and the list of pictures taken carry over from
 * command to command, so a glide starts where the previous touch left off.
 */
#include "host/runner/Runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "host/runner/ContactSheet.h"
#include "host/runner/Dump.h"
#include "host/runner/FrameStats.h"
#include "host/runner/JavaStandIn.h"
#include "host/runner/Signals.h"

namespace eng::host {

namespace {

// Numbers match within 0.01; the slack keeps a written 0.01 apart from float error.
constexpr double kTolerance = 0.01 + 1e-5;

// For messages only: %g keeps six significant digits, so a value printed here may be rounded while
// the comparison used the full one.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The first `scene` line asking for a screen the game lacks; null when none does or when
// there is no table of screens to hold the script to.
const Command* unknownScreen(const Script& script, const std::vector<GameHooks::Screen>& screens) {
    // For a Scene command `count` holds the screen's id. The result points into `script`, so it is
    // good only while the script lives.
    for (const Command& c : script.commands) {
        auto known = [&c](const GameHooks::Screen& s) { return s.id == c.count; };
        if (c.op == Op::Scene && !screens.empty() &&
            std::none_of(screens.begin(), screens.end(), known))
            return &c;
    }
    return nullptr;
}

}  // namespace

// lround takes halves away from zero: 0.5 s gives 30 frames, 0.02 s (1.2) gives 1 and 0.008 s
// (0.48) gives 0, so a very short wait may run no frame at all.
int framesFor(float seconds) {
    return static_cast<int>(std::lround(seconds * 60.0));
}

Runner::Runner(GameHooks hooks, std::string outputDir)
    : hooks_(std::move(hooks)), outputDir_(std::move(outputDir)) {}

int Runner::runFile(const std::string& path) {
    std::error_code ec;
    // The overload with an error code is used so that a bad path yields a status to report instead
    // of an exception. Binary mode below keeps the bytes as they are in the file.
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    std::ifstream in;
    if (std::filesystem::is_regular_file(status)) in.open(path, std::ios::binary);
    if (!in.is_open() || !in) {
        // A folder opens as an empty stream on some systems: it would run as an empty script.
        const char* why = !std::filesystem::exists(status)            ? "no such file"
                          : std::filesystem::is_directory(status)     ? "it is a folder"
                          : !std::filesystem::is_regular_file(status) ? "not a regular file"
                                                                      : std::strerror(errno);
        message_ = path + ": cannot read the script: " + why;
        logLine(message_);
        return kBadScript;
    }
    std::stringstream text;
    text << in.rdbuf();
    return runText(text.str(), path);
}

int Runner::runText(std::string_view text, const std::string& name) {
    std::string error;
    auto script = Script::parse(text, &error);
    if (!script) {
        // "line N: ..." becomes "name:N: ...", the form editors jump to.
        message_ = name + ":" + error.substr(5);
        logLine(message_);
        return kBadScript;
    }
    // Done for the whole script before anything runs, so a wrong id near the end is reported at
    // once and not after minutes of play. The message lists the ids the game does have.
    if (const Command* c = unknownScreen(*script, hooks_.screens)) {
        std::string all;
        for (const GameHooks::Screen& s : hooks_.screens)
            all += (all.empty() ? "" : ", ") + std::to_string(s.id) + " " + s.name;
        message_ = name + ":" + std::to_string(c->line) + ": " + c->source + ": no such screen (" +
                   all + ")";
        logLine(message_);
        return kBadScript;
    }
    return run(*script);
}

// Clears the message and the ended flag, so a Runner can run again after a failure or an ended
// run. The finger position and the screenshot list are kept.
int Runner::run(const Script& script) {
    message_.clear();
    ended_ = false;
    for (const Command& c : script.commands) {
        int rc = execute(c);
        // The order of these three checks sets which result wins. An ended run comes first, then a
        // signal, then the command's own code, so a command cut short by a signal is reported as
        // stopped and not as a failed expectation. SIGTERM, number 15, gives 143.
        if (ended_) return kOk;
        if (int signal = stopSignal()) {
            message_ = "line " + std::to_string(c.line) + ": " + clipForLog(c.source) +
                       ": stopped by signal " + std::to_string(signal);
            logLine(message_);
            return kStoppedBySignal + signal;
        }
        if (rc != kOk) return rc;
    }
    return kOk;
}

int Runner::fail(const Command& c, const std::string& what) {
    message_ =
        "line " + std::to_string(c.line) + ": " + clipForLog(c.source) + ": " + clipForLog(what);
    logLine(message_);
    return kFailed;
}

// Polled by the loops between frames: they leave early and the commands still return normally,
// because run() alone turns a stop into an exit code.
bool Runner::stopping() const {
    return ended_ || stopSignal();
}

void Runner::frame() {
    if (!stats_) {
        Director::getInstance()->step(kFrame);
    } else {
        timedFrame();
    }
    // ended_ is only set here and stays set until the next run(), so a later frame whose hook
    // returns true cannot revive a run that was told to end.
    if (afterFrame_ && !afterFrame_()) ended_ = true;
}

void Runner::timedFrame() {
    // Screen and mini-game state are read before the step because the step may change them; the
    // cost then counts for the screen the frame started on. A game without these hooks is recorded
    // as screen 0 and no mini-game.
    int scene = hooks_.currentScene ? hooks_.currentScene() : 0;
    Node* mini = hooks_.layer ? hooks_.layer("minigame") : nullptr;
    bool minigame = mini && mini->isVisible() && !mini->getChildren().empty();
    auto start = std::chrono::steady_clock::now();
    Director::getInstance()->step(kFrame);
    // Must come before the second clock reading, or work the drawing backend has only queued would
    // be missing from the time. The result is in microseconds.
    if (frameSync_) frameSync_();
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    stats_->add(scene, minigame, took.count());
}

void Runner::frames(int n) {
    for (int i = 0; i < n && !stopping(); ++i)
        frame();
}

// Every touch of the script passes here, so finger_ follows downs, moves, lifts and cancels alike;
// a bare `up` and glide() depend on that. The phase is an int so that the header needs no
// TouchPhase.
void Runner::touch(int phase, Vec2 p) {
    finger_ = p;
    Director::getInstance()->getEventDispatcher()->dispatchTouch(static_cast<TouchPhase>(phase),
                                                                 kFinger, p);
}

void Runner::glide(Vec2 to, float seconds) {
    // Copied first, because each touch() below overwrites finger_. Every position is worked out
    // from this start and not from the previous step, so rounding does not add up.
    Vec2 from = finger_;
    int n = std::max(1, framesFor(seconds));
    // Over 0.05 s, n is 3 and the moves land at 1/3, 2/3 and the full way. The frame comes before
    // its move, so the first one still runs with the finger at the start. If the run stops
    // halfway, finger_ stays at the last point reached.
    for (int i = 1; i <= n && !stopping(); ++i) {
        frame();
        touch(static_cast<int>(TouchPhase::Moved), from + (to - from) * (float(i) / float(n)));
    }
}

// Looks the node up afresh for each command, since the tree may have changed in between. `which`
// picks the command's first or second selector, and `centre` is written only when the node is
// found.
Node* Runner::resolve(const Command& c, std::size_t which, Vec2* centre) {
    Node* node = c.nodes[which].resolve(hooks_);
    if (node && centre) {
        Rect box = worldBox(*node);
        *centre = {box.getMidX(), box.getMidY()};
    }
    return node;
}

// Visible and Hidden read the node's own flag and both need it to exist, so a missing node is
// neither. Shown and Gone are exact opposites through isShown, so one of them holds at any moment.
bool Runner::holds(const Selector& sel, NodeState state) {
    Node* node = sel.resolve(hooks_);
    switch (state) {
        case NodeState::Visible:
            return node && node->isVisible();
        case NodeState::Hidden:
            return node && !node->isVisible();
        case NodeState::Shown:
            return isShown(node);
        case NodeState::Gone:
            return !isShown(node);
        case NodeState::Exists:
            return node != nullptr;
        case NodeState::Missing:
            return node == nullptr;
    }
    return false;
}

// With outputDir_ "out", "a.png" becomes "out/a.png", while an absolute path is left alone.
std::string Runner::outPath(const std::string& file) const {
    std::filesystem::path p(file);
    if (p.is_absolute() || outputDir_.empty()) return file;
    return (std::filesystem::path(outputDir_) / p).string();
}

namespace {

// Reports the node's own flag and isShown separately. "visible, not shown" tells the reader of a
// failed `shown` expectation that the node's own flag is not the cause.
std::string describe(const Node* node) {
    if (!node) return "missing";
    std::string s = node->isVisible() ? "visible" : "hidden";
    if (!isShown(node)) s += ", not shown";
    return s;
}

}  // namespace

// Most cases finish by returning. Only Tap and TapNode leave the switch with `break`, having put
// their point in `a`, to share the press and release at the bottom. Failures of the command itself
// go through fail(), which also sets the message.
int Runner::execute(const Command& c) {
    using P = TouchPhase;
    Vec2 a, b;
    auto noNode = [&](std::size_t which) {
        return fail(c, "no node '" + c.nodes[which].text + "'");
    };
    // A lambda and not a value, so points[0] is read only by the cases that have a point; `up` may
    // come without one.
    auto p0 = [&] { return c.points[0]; };
    switch (c.op) {
        case Op::Wait:
            frames(framesFor(c.seconds));
            return kOk;
        case Op::Frames:
            frames(c.count);
            return kOk;
        case Op::Down:
            touch(int(P::Began), p0());
            return kOk;
        case Op::Move:
            touch(int(P::Moved), p0());
            return kOk;
        case Op::Up:
            touch(int(P::Ended), c.hasPoint ? p0() : finger_);
            return kOk;
        case Op::Cancel:
            touch(int(P::Cancelled), p0());
            return kOk;
        case Op::Tap:
            a = p0();
            break;
        case Op::Drag:
            touch(int(P::Began), p0());
            glide(c.points[1], c.seconds);
            // Lifts at finger_ and not at the target: after a full glide they agree, and after a
            // stopped one the finger comes up where it really is instead of jumping.
            touch(int(P::Ended), finger_);
            return kOk;
        case Op::TapNode:
            if (!resolve(c, 0, &a)) return noNode(0);
            break;
        case Op::DragNode:
            // Both ends are resolved before the finger goes down, so a missing target fails
            // without leaving a press behind. The target's centre is fixed here too; if that node
            // moves during the drag, the finger does not follow it.
            if (!resolve(c, 0, &a)) return noNode(0);
            if (!resolve(c, 1, &b)) return noNode(1);
            touch(int(P::Began), a);
            glide(b, c.seconds);
            touch(int(P::Ended), finger_);
            return kOk;
        case Op::DownNode:
            if (!resolve(c, 0, &a)) return noNode(0);
            touch(int(P::Began), a);
            return kOk;
        case Op::MoveNode:
            if (!resolve(c, 0, &a)) return noNode(0);
            glide(a, c.seconds);
            return kOk;
        case Op::WaitFor: {
            int limit = framesFor(c.seconds);
            // `i` counts the frames already stepped. With 0.05 s the limit is 3, which allows four
            // checks and three frames, so a condition that comes true in the last frame still
            // passes. With 0 s there is one check and no frame.
            for (int i = 0; !holds(c.nodes[0], c.state); ++i) {
                if (i == limit)
                    return fail(c, std::string("expected ") + toString(c.state) + " within " +
                                       number(c.seconds) + " s, saw " +
                                       describe(c.nodes[0].resolve(hooks_)));
                frame();
                if (stopping()) return kOk;  // the run ends after this command
            }
            return kOk;
        }
        case Op::Back: {
            // The window sends the press too; listeners that act on the press must see it.
            EventDispatcher* input = Director::getInstance()->getEventDispatcher();
            input->dispatchKey(kKeyBack, true);
            input->dispatchKey(kKeyBack, false);
            return kOk;
        }
        case Op::Scene:
            // Hooks are optional and calling an empty std::function throws, so this and the next
            // two commands test theirs first and fail with a readable line. The hook is called
            // directly, between frames.
            if (!hooks_.changeScene) return fail(c, "the game has no changeScene hook");
            hooks_.changeScene(c.count);
            return kOk;
        case Op::TestScreen:
            if (!hooks_.testScreen) return fail(c, "the game has no testScreen hook");
            hooks_.testScreen();
            return kOk;
        case Op::Coins:
            if (!hooks_.setCoins) return fail(c, "the game has no setCoins hook");
            hooks_.setCoins(c.count);
            return kOk;
        case Op::Seed:
            // The game draws from lrand48(), as --seed seeds it; a script can fix the draws of
            // the screen it is about to play, whatever ran before.
            srand48(c.count);
            return kOk;
        case Op::JavaRewardReady:
            if (standIn_) {
                standIn_->forceRewardReady();
            } else if (hooks_.javaRewardReady) {
                Director::getInstance()->runOnMainThread(hooks_.javaRewardReady);
            }
            return kOk;
        case Op::JavaRewardClosed:
            if (standIn_) {
                standIn_->forceRewardClosed();
            } else if (hooks_.javaRewardClosed) {
                Director::getInstance()->runOnMainThread(hooks_.javaRewardClosed);
            }
            return kOk;
        case Op::Screenshot: {
            Director* director = Director::getInstance();
            Renderer* renderer = director->getRenderer();
            std::string path = outPath(c.file);
            // Checked first, so a script with a bad path fails whether this run draws or not.
            if (std::string why = whyCannotWrite(path); !why.empty()) return fail(c, why);
            // Counts as a pass, so the same script can run with or without drawing. The path is
            // not added to screenshots_, as no picture exists.
            if (!renderer) {
                logf("line %d: screenshot %s skipped: nothing draws in this run", c.line,
                     c.file.c_str());
                return kOk;
            }
            // The renderer writes the picture as the frame ends, whole or not at all.
            // Shared: a frame that does not end now still finds it later.
            auto outcome = std::make_shared<std::pair<bool, std::string>>(
                false, path + ": cannot write the screenshot: no frame ended");
            renderer->requestScreenshot(path, [outcome](bool ok, const std::string& why) {
                *outcome = {ok, ok ? std::string() : why};
            });
            director->drawScene();
            if (!outcome->first) return fail(c, outcome->second);
            // Reached only after the renderer reported success, so the contact sheet is built from
            // pictures that were written.
            screenshots_.push_back(path);
            return kOk;
        }
        case Op::ContactSheet: {
            std::string path = outPath(c.file);
            std::string why;
            // A failure with no pictures is let through: in a run that draws nothing every
            // screenshot was skipped, and the sheet then has nothing to hold.
            if (!writeContactSheet(screenshots_, path, &why) && !screenshots_.empty())
                return fail(c, why);
            return kOk;
        }
        case Op::Dump: {
            std::string why;
            if (!writeDump(outPath(c.file), &why)) return fail(c, why);
            return kOk;
        }
        case Op::ExpectScene:
        case Op::ExpectCoins: {
            bool scene = c.op == Op::ExpectScene;
            const std::function<int()>& get = scene ? hooks_.currentScene : hooks_.coins;
            if (!get)
                return fail(c, std::string("the game has no ") +
                                   (scene ? "currentScene" : "coins") + " hook");
            int seen = get();
            if (seen == c.count) return kOk;
            return fail(c, "expected " + std::to_string(c.count) + ", saw " + std::to_string(seen));
        }
        case Op::ExpectState:
            // No frame runs between this check and the second lookup for the message, so both look
            // at the same moment of the game.
            if (holds(c.nodes[0], c.state)) return kOk;
            return fail(c, std::string("expected ") + toString(c.state) + ", saw " +
                               describe(c.nodes[0].resolve(hooks_)));
        case Op::ExpectProperty: {
            Node* node = resolve(c, 0, nullptr);
            if (!node) return noNode(0);
            std::string seen;
            double value = 0;
            // The numeric properties only fill `value` and meet at the comparison below. Text and
            // Image compare whole strings exactly and return from inside the switch.
            switch (c.property) {
                case Property::Opacity:
                    value = node->getOpacity();
                    break;
                case Property::Scale:
                    value = node->getScale();
                    break;
                case Property::ScaleX:
                    value = node->getScaleX();
                    break;
                case Property::ScaleY:
                    value = node->getScaleY();
                    break;
                case Property::X:
                    value = node->getPositionX();
                    break;
                case Property::Y:
                    value = node->getPositionY();
                    break;
                case Property::Rotation:
                    value = node->getRotation();
                    break;
                case Property::Tag:
                    value = node->getTag();
                    break;
                case Property::Text:
                case Property::Image: {
                    bool text = c.property == Property::Text;
                    if (text) {
                        // dynamic_cast also accepts classes derived from Label. Any other node
                        // fails with its type name, which points to a selector that found the
                        // wrong node.
                        auto* label = dynamic_cast<Label*>(node);
                        if (!label)
                            return fail(c, "expected text '" + c.value + "', saw a " +
                                               node->getTypeName() + ", not a label");
                        seen = label->getString();
                    } else {
                        auto* sprite = dynamic_cast<Sprite*>(node);
                        if (!sprite)
                            return fail(c, "expected image '" + c.value + "', saw a " +
                                               node->getTypeName() + ", not a sprite");
                        seen = sprite->getImageFile();
                    }
                    if (seen == c.value) return kOk;
                    return fail(c, std::string("expected ") + toString(c.property) + " '" +
                                       c.value + "', saw '" + seen + "'");
                }
            }
            double want = std::strtod(c.value.c_str(), nullptr);
            // For an expected 100 and a float set to 100.01, the stored value is about 100.010002.
            // The difference of 0.010002 is over 0.01 but within the tolerance of 0.01001, so it
            // passes.
            if (std::fabs(value - want) <= kTolerance) return kOk;
            return fail(c, std::string("expected ") + toString(c.property) + " " + c.value +
                               ", saw " + number(value));
        }
    }
    // Taps: the finger goes down, one frame passes, and it comes up where it went down.
    touch(int(P::Began), a);
    // Gives the game one step with the finger down. The release below is sent even if this frame
    // ended the run, so a tap leaves no finger pressed.
    frame();
    touch(int(P::Ended), a);
    return kOk;
}

}  // namespace eng::host
