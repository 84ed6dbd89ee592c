// Random play against the running game through GameHooks: taps, drags, cancelled touches and a
// second finger (on any node or a HUD button, lifting during the first's drag), mostly on nodes
// a finger can hit, back keys, the Java side's callbacks, HUD
// buttons and mini-game starts, with the game's invariants checked after every event. Owned by the
// host for one run; the director must exist while it runs. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "host/runner/GameHooks.h"
#include "host/runner/Runner.h"

namespace eng {
class Node;
}

namespace eng::host {

class JavaStandIn;

class Monkey {
public:
    /// Exit codes of a run.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;

    /// A check run after every event: empty when it holds, else what was seen.
    using Invariant = std::function<std::string()>;

    /// What a run did and found.
    struct Summary {
        long events = 0;
        uint64_t frames = 0;
        std::map<int, long> screens;            // scene id -> times it became current
        std::map<std::string, long> miniGames;  // name -> times it started
        std::map<std::string, long> failures;   // invariant -> events it failed after
        std::vector<std::string> messages;      // the first few failures, one line each
    };

    /// `hooks` is copied; `seed` fixes the monkey's own draws (the game's are its own).
    Monkey(GameHooks hooks, uint64_t seed);

    // ---- setup -----------------------------------------------------------------------------
    /// Not owned; when set, the Java callbacks go through it (so its video state follows) and
    /// its pages are dismissed by a touch, as on a phone. Null: the hooks are queued directly.
    void setJavaStandIn(JavaStandIn* standIn) { standIn_ = standIn; }
    /// Adds a check next to the built-in ones, reported under `name`.
    void addInvariant(std::string name, Invariant check);

    // ---- running ---------------------------------------------------------------------------
    /// Sends `events` random events, checking after each. kFailed when any check failed; a stop
    /// signal ends the run after its frame with Runner::kStoppedBySignal + the signal. Holds
    /// the settings store's write observer while it runs, to see saves.
    int run(long events);
    const Summary& getSummary() const { return summary_; }
    /// The summary as text: events, screens with counts, mini-games, failures.
    std::string report() const;

    /// Every shown node of the game's layers with a non-empty box whose centre is inside the
    /// window, in tree order. Main thread.
    std::vector<Node*> hittableNodes() const;

private:
    enum class Kind {
        TapNode,
        DragNode,
        TapPoint,
        DragPoint,
        Back,
        RewardReady,
        RewardClosed,
        HudButton,
        MiniGame,
        Idle,
        Cancel,
        TwoFingers
    };

    void event();
    void send(Kind kind);
    void tap(Vec2 p);
    void drag(Vec2 from, Vec2 to, int frames);
    // Touches the game as a finger would: a page of the Java side eats the touch instead.
    bool touch(int phase, Vec2 p, int finger = Runner::kFinger);
    // The node of `selector` when a finger can hit it, else null.
    Node* shownNamed(const std::string& selector) const;
    bool tapNamed(const std::string& selector);
    void startMiniGame();
    void forceScreenChange();
    void frames(int n);
    void observe();
    void check();
    void fail(const std::string& name, const std::string& what);
    long below(long n);
    Vec2 randomPoint();
    Vec2 pointIn(const Node& node);

    GameHooks hooks_;
    JavaStandIn* standIn_ = nullptr;
    std::mt19937_64 rng_;
    std::vector<std::pair<std::string, Invariant>> invariants_;
    Summary summary_;
    int scene_ = 0;
    std::string miniGame_;
    long sinceSceneChange_ = 0;
    long sinceMiniGame_ = 0;
    bool saved_ = false;
};

}  // namespace eng::host
