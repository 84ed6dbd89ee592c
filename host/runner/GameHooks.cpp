/*
 * Makes two kinds of hook bundle: one that answers without a game, and one that only relays the
 * Java callbacks. A hook that is not set stays an empty std::function, and calling that throws, so
 * test it first.
 */
#include "host/runner/GameHooks.h"

#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace eng::host {

GameHooks GameHooks::defaults() {
    struct State {
        int scene = 0;
        int coins = 0;
    };
    // The lambdas outlive this call, so each holds the state by shared pointer.
    auto state = std::make_shared<State>();
    GameHooks h;
    h.layer = [](const std::string& name) -> Node* {
        Director* director = Director::instanceIfAny();
        Scene* scene = director ? director->getRunningScene() : nullptr;
        return scene ? scene->getChildByName(name) : nullptr;
    };
    h.screenView = [] { return static_cast<Node*>(nullptr); };
    h.screenNode = h.screenView;
    h.screenBgNode = h.screenView;
    h.changeScene = [state](int id) { state->scene = id; };
    h.currentScene = [state] { return state->scene; };
    h.coins = [state] { return state->coins; };
    h.setCoins = [state](int n) { state->coins = n; };
    h.miniGame = [] { return std::string(); };
    h.savedStateMismatch = h.miniGame;
    h.javaRewardReady = [] {};
    h.javaRewardClosed = [] {};
    return h;
}

GameHooks GameHooks::forwardingJava(const std::shared_ptr<GameHooks>& game) {
    GameHooks h;
    // Captures the bundle, not its current function, and looks the hook up at each call; a hook
    // assigned later therefore takes effect. `game` itself must not be null.
    h.javaRewardReady = [game] {
        if (game->javaRewardReady) game->javaRewardReady();
    };
    h.javaRewardClosed = [game] {
        if (game->javaRewardClosed) game->javaRewardClosed();
    };
    return h;
}

}  // namespace eng::host
