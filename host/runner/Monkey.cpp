/*
 * Drives the game with random events from a seeded generator and checks after each one that a list
 * of invariants still holds. An event is drawn by weight, unless the counters say that a screen
 * has lasted too long or that no mini-game has run for a while, in which case a change is forced.
 * Events step the director's frames so the game can react; then the current screen and mini-game
 * are noted and the invariants run. Failures are counted rather than ending the run, and they
 * decide the exit code and fill the report. The random choices share one generator, so adding,
 * removing or reordering a draw changes the rest of the run for a given seed.
 */
#include "host/runner/Monkey.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "host/runner/Dump.h"
#include "host/runner/JavaStandIn.h"
#include "host/runner/Runner.h"
#include "host/runner/Selector.h"
#include "host/runner/Signals.h"

namespace eng::host {
namespace {

// A screen that has kept the monkey this many events is left by force, so every screen gets
// its turn even when random taps rarely find the way out.
constexpr long kIdleEvents = 60;
// Mini-games start from the HUD at least this often, as random taps seldom open the hub.
constexpr long kMiniGameEvents = 400;
// Enough lines to find the first fault of each kind without drowning the summary.
constexpr std::size_t kMessages = 20;

// An id of its own keeps the second touch apart from the first while both are down.
constexpr int kSecondFinger = Runner::kFinger + 1;

// Frames a screen change takes from the request to the HUD being told (1.1 s), with a margin.
constexpr int kSceneFrames = 90;

// The "bg" layer is not listed, so its nodes are never picked as targets; a random point may still
// land on them.
const char* const kLayers[] = {"main", "hud", "ui", "minigame", "effect"};
const char* const kHudButtons[] = {
    "hud::mainbtn_set_on",   "hud::mainbtn_set_off",   "hud::mainbtn_home", "hud::mainbtn_map",
    "hud::mainbtn_music_on", "hud::mainbtn_music_off", "hud::mainbtn_save", "hud::mainbtn_common",
    "hud::mainbtn_collect",  "hud::mainbtn_next",      "hud::mainbtn_last", "hud::minigame"};
const char* const kScreenButtons[] = {"hud::mainbtn_map", "hud::mainbtn_home"};
const char* const kMiniGameChoices[] = {"ui::dadishu", "ui::jieshuiguo", "ui::rongpingzi"};
// Heads the effect layer keeps one of at most.
const char* const kSingleHeads[] = {"move_head", "click_head"};

// The first node of the subtree at a NaN or infinite position or scale, or null.
const Node* brokenNode(const Node& node) {
    // The node is tested before its children, so the one reported is the highest broken node on
    // its branch, not a descendant.
    Vec2 p = node.getPosition();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(node.getScaleX()) ||
        !std::isfinite(node.getScaleY()))
        return &node;
    for (const Node* child : node.getChildren())
        if (const Node* bad = brokenNode(*child)) return bad;
    return nullptr;
}

// Walks up to the root and puts each name in front, with "?" for a nameless node, giving for
// example "/root/hud/?".
std::string pathOf(const Node& node) {
    std::string path;
    for (const Node* n = &node; n; n = n->getParent())
        path = "/" + (n->getName().empty() ? std::string("?") : n->getName()) + path;
    return path;
}

void collectHittable(Node* node, const Rect& window, std::vector<Node*>& out) {
    // A hidden or zero-scaled node hides its whole subtree, so the walk stops here.
    if (!node->isVisible() || node->getScaleX() == 0 || node->getScaleY() == 0) return;
    if (isShown(node)) {
        Rect box = worldBox(*node);
        if (box.size.width > 0 && box.size.height > 0 &&
            window.containsPoint({box.getMidX(), box.getMidY()}))
            out.push_back(node);
    }
    // Children are visited even when the node itself was turned down: a container of zero size can
    // still hold nodes worth tapping.
    for (Node* child : node->getChildren())
        collectHittable(child, window, out);
}

}  // namespace

Monkey::Monkey(GameHooks hooks, uint64_t seed) : hooks_(std::move(hooks)), rng_(seed) {
    // An invariant returns an empty string when it holds, else the text of the failure. Those that
    // capture `this` rely on the object staying at its address, and a missing hook makes a check
    // pass rather than fail.
    invariants_.emplace_back("coins", [this]() -> std::string {
        int coins = hooks_.coins ? hooks_.coins() : 0;
        return coins < 0 ? "coins " + std::to_string(coins) : "";
    });
    invariants_.emplace_back("heads", [this]() -> std::string {
        Node* effect = hooks_.layer ? hooks_.layer("effect") : nullptr;
        if (!effect) return "";
        for (const char* name : kSingleHeads) {
            int n = 0;
            for (const Node* child : effect->getChildren())
                n += child->getName() == name;
            if (n > 1) return std::to_string(n) + " \"" + name + "\" on the effect layer";
        }
        return "";
    });
    invariants_.emplace_back("scene", [this]() -> std::string {
        if (hooks_.screens.empty()) return "";  // a game-less tree: any number goes
        int id = hooks_.currentScene ? hooks_.currentScene() : 0;
        for (const GameHooks::Screen& screen : hooks_.screens)
            if (screen.id == id) return "";
        return "current scene " + std::to_string(id);
    });
    invariants_.emplace_back("finite", []() -> std::string {
        Scene* scene = Director::getInstance()->getRunningScene();
        const Node* bad = scene ? brokenNode(*scene) : nullptr;
        if (!bad) return "";
        std::ostringstream s;
        s << pathOf(*bad) << " at (" << bad->getPosition().x << ", " << bad->getPosition().y
          << ") scale (" << bad->getScaleX() << ", " << bad->getScaleY() << ")";
        return s.str();
    });
    invariants_.emplace_back("saved", [this]() -> std::string {
        // Only right after a save: between saves memory may run ahead of the store.
        if (!saved_ || !hooks_.savedStateMismatch) return "";
        return hooks_.savedStateMismatch();
    });
}

void Monkey::addInvariant(std::string name, Invariant check) {
    invariants_.emplace_back(std::move(name), std::move(check));
}

int Monkey::run(long events) {
    // The flag only records that some write took place during the event; the "saved" invariant
    // reads it later in the same pass.
    SettingsStore::getInstance().setWriteObserver(
        [this](const std::string&, int) { saved_ = true; });
    // Takes the starting screen and mini-game as the baseline before the first event.
    observe();
    // A progress line at most once a second, so a long soak shows it is alive and where.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point nextLine = started + std::chrono::seconds(1);
    for (long i = 0; i < events && !stopSignal(); ++i) {
        // Cleared before the event, so a write from an earlier one cannot make the store
        // comparison run when memory may be ahead again.
        saved_ = false;
        event();
        ++summary_.events;
        observe();
        check();
        if (Clock::now() >= nextLine) {
            double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            std::fprintf(stderr, "monkey: %ld of %ld events, %.0f events/s, screen %d\n", i + 1,
                         events, double(i + 1) / seconds, scene_);
            nextLine = Clock::now() + std::chrono::seconds(1);
        }
    }
    // The observer captures `this` and the store is shared, so it must not stay installed after
    // the run.
    SettingsStore::getInstance().setWriteObserver({});
    // A signal takes precedence over failures: signal 2 returns kStoppedBySignal + 2 even if
    // invariants broke.
    if (int signal = stopSignal()) return Runner::kStoppedBySignal + signal;
    return summary_.failures.empty() ? kOk : kFailed;
}

void Monkey::event() {
    // The screen counter goes on rising during a mini-game but is only acted on once the game is
    // over. After a long game on one screen, the next event is therefore a forced change.
    if (sinceSceneChange_ >= kIdleEvents && miniGame_.empty()) {
        forceScreenChange();
        return;
    }
    if (sinceMiniGame_ >= kMiniGameEvents && miniGame_.empty()) {
        startMiniGame();
        return;
    }
    struct Weighted {
        int weight;
        Kind kind;
    };
    static const Weighted kTable[] = {
        {34, Kind::TapNode}, {14, Kind::DragNode},   {8, Kind::TapPoint},     {5, Kind::DragPoint},
        {3, Kind::Back},     {2, Kind::RewardReady}, {2, Kind::RewardClosed}, {8, Kind::HudButton},
        {1, Kind::MiniGame}, {6, Kind::Idle},        {2, Kind::Cancel},       {3, Kind::TwoFingers},
    };
    // The total is summed from the table, so weights can be edited freely and need not add up to
    // 100. They now make 88, which gives TapNode 34 chances in 88.
    int total = 0;
    for (const Weighted& w : kTable)
        total += w.weight;
    long pick = below(total);
    // Each weight passed over is subtracted from the pick. A pick of 50 becomes 16 after TapNode
    // and 2 after DragNode, and 2 is below 8, so TapPoint is sent.
    for (const Weighted& w : kTable) {
        if (pick < w.weight) {
            send(w.kind);
            return;
        }
        pick -= w.weight;
    }
}

void Monkey::send(Kind kind) {
    // Null when nothing can be hit; callers then fall back to a random point. The list is gathered
    // afresh for each pick, since frames stepped in between may have removed nodes.
    auto someNode = [this]() -> Node* {
        std::vector<Node*> nodes = hittableNodes();
        return nodes.empty() ? nullptr : nodes[std::size_t(below(long(nodes.size())))];
    };
    auto someIcon = [this]() -> Node* {
        std::vector<Node*> icons;
        for (Node* node : hittableNodes())
            if (node->getName().rfind("icon", 0) == 0 && node->getName().size() > 4)
                icons.push_back(node);
        return icons.empty() ? nullptr : icons[std::size_t(below(long(icons.size())))];
    };
    switch (kind) {
        case Kind::TapNode:
            if (Node* node = someNode()) {
                tap(pointIn(*node));
            } else {
                tap(randomPoint());
            }
            break;
        case Kind::DragNode: {
            Node* from = someNode();
            // About half the drags aim for a node, which exercises dropping one thing on another;
            // the rest end anywhere in the window.
            Node* to = below(2) ? someNode() : nullptr;
            Vec2 a = from ? pointIn(*from) : randomPoint();
            drag(a, to ? pointIn(*to) : randomPoint(), 1 + int(below(40)));
            break;
        }
        case Kind::TapPoint:
            tap(randomPoint());
            break;
        case Kind::DragPoint:
            drag(randomPoint(), randomPoint(), 1 + int(below(40)));
            break;
        case Kind::Back: {
            EventDispatcher* input = Director::getInstance()->getEventDispatcher();
            input->dispatchKey(kKeyBack, true);
            input->dispatchKey(kKeyBack, false);
            break;
        }
        case Kind::RewardReady:
            if (standIn_) {
                standIn_->forceRewardReady();
            } else if (hooks_.javaRewardReady) {
                Director::getInstance()->runOnMainThread(hooks_.javaRewardReady);
            }
            break;
        case Kind::RewardClosed:
            if (standIn_) {
                standIn_->forceRewardClosed();
            } else if (hooks_.javaRewardClosed) {
                Director::getInstance()->runOnMainThread(hooks_.javaRewardClosed);
            }
            break;
        case Kind::HudButton:
            tapNamed(kHudButtons[below(std::size(kHudButtons))]);
            break;
        case Kind::MiniGame:
            startMiniGame();
            break;
        case Kind::Idle:
            frames(1 + int(below(120)));
            // Returns rather than breaks, because the pause after the switch would only lengthen
            // the idling.
            return;
        case Kind::Cancel: {
            Node* node = someNode();
            Vec2 p = node ? pointIn(*node) : randomPoint();
            // If the press only closed an overlay, the game never saw a touch begin, so no cancel
            // may follow.
            if (!touch(int(TouchPhase::Began), p)) break;
            frames(1 + int(below(10)));
            touch(int(TouchPhase::Cancelled), p);
            break;
        }
        case Kind::TwoFingers: {
            // A second finger lands while the first drags, on another node or on a HUD button
            // (the map, home, ...: the screen may change under the drag), and lifts at some
            // step of the drag; the first goes on moving and lifts after it.
            Node* other = nullptr;
            if (below(2)) {
                // Half of those on the buttons that change the screen.
                other = shownNamed(below(2) ? kScreenButtons[below(std::size(kScreenButtons))]
                                            : kHudButtons[below(std::size(kHudButtons))]);
            } else {
                other = someNode();
            }
            Vec2 second = other ? pointIn(*other) : randomPoint();
            // Half the time the first finger pulls at an icon of a list ("icon" + number).
            Node* from = below(2) ? someIcon() : nullptr;
            if (!from) from = someNode();
            Vec2 a = from ? pointIn(*from) : randomPoint();
            Vec2 b = randomPoint();
            if (!touch(int(TouchPhase::Began), a)) break;
            touch(int(TouchPhase::Began), second, kSecondFinger);
            const int n = 1 + int(below(20));
            // Between 1 and n, so the second finger lifts within the loop and before the first one
            // does. With n = 4 and lift = 2, it lifts after the move to the halfway point, and two
            // more moves follow.
            const int lift = 1 + int(below(n));
            for (int i = 1; i <= n; ++i) {
                frames(1);
                touch(int(TouchPhase::Moved), a + (b - a) * (float(i) / float(n)));
                if (i == lift) touch(int(TouchPhase::Ended), second, kSecondFinger);
            }
            touch(int(TouchPhase::Ended), b);
            break;
        }
    }
    // A random pause of 0 to 19 frames lets the next event fall sometimes in the middle of an
    // animation and sometimes after it.
    frames(int(below(20)));
}

// One frame passes between press and release, so the game gets an update with the finger down.
void Monkey::tap(Vec2 p) {
    if (!touch(int(TouchPhase::Began), p)) return;
    frames(1);
    touch(int(TouchPhase::Ended), p);
}

void Monkey::drag(Vec2 from, Vec2 to, int n) {
    if (!touch(int(TouchPhase::Began), from)) return;
    for (int i = 1; i <= n; ++i) {
        frames(1);
        // Moves in equal steps that end on the target: with n = 4 and x going from 0 to 100, the
        // moves are at 25, 50, 75 and 100.
        touch(int(TouchPhase::Moved), from + (to - from) * (float(i) / float(n)));
    }
    touch(int(TouchPhase::Ended), to);
}

bool Monkey::touch(int phase, Vec2 p, int finger) {
    if (phase == int(TouchPhase::Began) && standIn_ && standIn_->dismissOverlay()) return false;
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase(phase), finger, p);
    return true;
}

Node* Monkey::shownNamed(const std::string& text) const {
    // Text that does not parse is treated like a node that is not found or not shown: the result
    // is null.
    std::optional<Selector> sel = Selector::parse(text);
    Node* node = sel ? sel->resolve(hooks_) : nullptr;
    return isShown(node) ? node : nullptr;
}

// True means the node was shown and its centre was tapped, not that the game reacted: the press
// may have gone to closing an overlay.
bool Monkey::tapNamed(const std::string& text) {
    Node* node = shownNamed(text);
    if (!node) return false;
    Rect box = worldBox(*node);
    tap({box.getMidX(), box.getMidY()});
    return true;
}

void Monkey::startMiniGame() {
    // Reset before trying, so a failed start waits for the full count again instead of repeating
    // at every event.
    sinceMiniGame_ = 0;
    if (!tapNamed("hud::minigame")) {
        // The hub's button is the HUD's: go to the first screen that shows it (the map).
        auto hud = std::find_if(hooks_.screens.begin(), hooks_.screens.end(),
                                [](const GameHooks::Screen& s) { return s.hud; });
        if (hooks_.changeScene && hud != hooks_.screens.end()) hooks_.changeScene(hud->id);
        // The loading transition must be over before the button is looked up again; the 30 frames
        // on top give the HUD time to settle.
        frames(kSceneFrames + 30);
        if (!tapNamed("hud::minigame")) return;
    }
    frames(30);
    // The result is not needed: if the choice is not shown, nothing is tapped and a later event
    // tries again.
    tapNamed(kMiniGameChoices[below(std::size(kMiniGameChoices))]);
    frames(10);
}

void Monkey::forceScreenChange() {
    // As with mini-games, the reset comes first, so a change that does not work out leaves the
    // monkey another kIdleEvents events here.
    sinceSceneChange_ = 0;
    // Half through the HUD as a child would, half straight to any screen through the router.
    if (below(2) && tapNamed(below(2) ? "hud::mainbtn_map" : "hud::mainbtn_home")) {
        frames(kSceneFrames);
        return;
    }
    // Reached when the first draw went the other way or its button was not shown. One time in
    // three it taps this button and gives the HUD 30 frames before looking for map or home; if
    // that fails too, the router is used.
    if (below(3) == 0 && tapNamed("hud::mainbtn_set_on")) {
        frames(30);
        if (tapNamed(below(2) ? "hud::mainbtn_map" : "hud::mainbtn_home")) {
            frames(kSceneFrames);
            return;
        }
    }
    if (hooks_.screens.empty()) return;
    // The draw covers the whole table, the current screen included, so now and then the request is
    // for the screen already up.
    const GameHooks::Screen& next = hooks_.screens[std::size_t(below(long(hooks_.screens.size())))];
    if (hooks_.changeScene) hooks_.changeScene(next.id);
    frames(kSceneFrames);
}

void Monkey::frames(int n) {
    Director* director = Director::getInstance();
    // The signal is tested before each step, so even a long wait ends within a frame of a stop
    // request.
    for (int i = 0; i < n && !stopSignal(); ++i) {
        director->step(Runner::kFrame);
        ++summary_.frames;
    }
}

void Monkey::observe() {
    // Runs once after each event, so a screen entered and left within one event is not counted.
    // Both counters therefore measure events, not frames or seconds.
    int scene = hooks_.currentScene ? hooks_.currentScene() : 0;
    if (scene != scene_) {
        scene_ = scene;
        ++summary_.screens[scene];
        sinceSceneChange_ = 0;
    } else {
        ++sinceSceneChange_;
    }
    std::string game = hooks_.miniGame ? hooks_.miniGame() : std::string();
    if (game != miniGame_) {
        miniGame_ = game;
        if (!game.empty()) ++summary_.miniGames[game];
    }
    // Held at 1 while a mini-game is being played, so the wait for the next forced one begins when
    // the game ends.
    if (!miniGame_.empty()) sinceMiniGame_ = 0;
    ++sinceMiniGame_;
}

void Monkey::check() {
    // One failure does not stop the others from being checked. An invariant that stays broken is
    // counted again after every event.
    for (const auto& [name, invariant] : invariants_) {
        std::string what = invariant();
        if (!what.empty()) fail(name, what);
    }
}

void Monkey::fail(const std::string& name, const std::string& what) {
    long& n = summary_.failures[name];
    ++n;
    // Counting goes on, but only the first three failures of a name are logged and kept, and no
    // more than kMessages in all. One noisy invariant thus cannot crowd out the rest: the fourth
    // "coins" failure only raises its count.
    if (n > 3 || summary_.messages.size() >= kMessages) return;
    std::string line = "monkey: event " + std::to_string(summary_.events) + " (scene " +
                       std::to_string(scene_) + "): " + name + ": " + what;
    logLine(line);
    summary_.messages.push_back(line);
}

std::vector<Node*> Monkey::hittableNodes() const {
    std::vector<Node*> out;
    Size win = Director::getInstance()->getWinSize();
    Rect window(0, 0, win.width, win.height);
    for (const char* name : kLayers) {
        Node* layer = hooks_.layer ? hooks_.layer(name) : nullptr;
        if (!layer) continue;
        // The layer itself is not a candidate, only what lies beneath it.
        for (Node* child : layer->getChildren())
            collectHittable(child, window, out);
    }
    return out;
}

long Monkey::below(long n) {
    // Gives 0 to n - 1. For n of zero or less it returns 0 without drawing, which is no valid
    // index into an empty list, so callers test for that first.
    return n <= 0 ? 0 : long(rng_() % uint64_t(n));
}

Vec2 Monkey::randomPoint() {
    Size win = Director::getInstance()->getWinSize();
    // Whole coordinates inside the window: a width of 800 gives 0 to 799.
    return {float(below(long(win.width))), float(below(long(win.height)))};
}

Vec2 Monkey::pointIn(const Node& node) {
    Rect box = worldBox(node);
    // Half the picks are the centre, the likeliest spot to hit. The others lie anywhere in the
    // bounding box, which for a rotated node includes corners outside its shape.
    if (below(2)) return {box.getMidX(), box.getMidY()};
    auto along = [this](float from, float size) {
        // A thousandth of the size per step, with the far edge left out: from 100 with size 50, a
        // draw of 500 gives 125 and the highest draw, 999, gives 149.95.
        return from + size * float(below(1000)) / 1000.0f;
    };
    return {along(box.getMinX(), box.size.width), along(box.getMinY(), box.size.height)};
}

// Counts are written as name, "x", number: "3x2" says screen 3 was entered twice, and "coinsx5"
// that the coins check failed five times. The kept messages follow, one to a line.
std::string Monkey::report() const {
    std::ostringstream s;
    s << "monkey: " << summary_.events << " events, " << summary_.frames << " frames\n";
    s << "screens:";
    for (const auto& [id, n] : summary_.screens)
        s << " " << id << "x" << n;
    s << "\nmini-games:";
    if (summary_.miniGames.empty()) s << " none";
    for (const auto& [name, n] : summary_.miniGames)
        s << " " << name << "x" << n;
    s << "\ninvariant failures:";
    if (summary_.failures.empty()) s << " none";
    for (const auto& [name, n] : summary_.failures)
        s << " " << name << "x" << n;
    s << "\n";
    for (const std::string& line : summary_.messages)
        s << line << "\n";
    return s.str();
}

}  // namespace eng::host
