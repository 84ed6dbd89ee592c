// How the runner reaches the game without knowing its headers: a bundle of functions the host
// fills in. Owned by whoever builds the runner (copied into it); the nodes it returns are owned
// by the scene graph.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Node;
}

namespace eng::host {

struct GameHooks {
    // ---- nodes -----------------------------------------------------------------------------
    /// The layer called "bg", "main", "hud", "ui", "effect" or "minigame", or null.
    std::function<Node*(const std::string&)> layer;
    /// The current screen view, its UI node and its UI background node; null when none.
    std::function<Node*()> screenView;
    std::function<Node*()> screenNode;
    std::function<Node*()> screenBgNode;

    // ---- screens ---------------------------------------------------------------------------
    /// A screen of the game's table: its number, its one-word name, whether the HUD shows.
    struct Screen {
        int id = 0;
        std::string name;
        bool hud = false;
    };
    /// Every screen, in the table's order. Empty for a game-less tree: then any number goes.
    std::vector<Screen> screens;

    // ---- game state ------------------------------------------------------------------------
    /// Asks for screen `id` with the loading transition.
    std::function<void(int)> changeScene;
    std::function<int()> currentScene;
    /// Puts the framework's test screen on as the current screen, without the transition.
    std::function<void()> testScreen;
    std::function<int()> coins;
    /// Sets the coin count and saves it.
    std::function<void(int)> setCoins;
    /// The mini-game being played ("dadishu", "jieshuiguo", "rongpingzi"), empty when none.
    std::function<std::string()> miniGame;
    /// Empty when the settings store reads back what memory holds for every saved key; else
    /// the first key that differs with both values ("coin: memory 3, store 2").
    std::function<std::string()> savedStateMismatch;

    // ---- Java callbacks (run on the main thread) -------------------------------------------
    std::function<void()> javaRewardReady;
    std::function<void()> javaRewardClosed;

    /// Hooks for a game-less tree: layers are the running scene's children of that name, there
    /// is no screen view nor table of screens, and the scene id and coin count are plain numbers
    /// that changeScene / setCoins set (shared by copies of the returned hooks). No mini-game is
    /// ever played, the saved state always matches, and the Java callbacks do nothing.
    static GameHooks defaults();

    /// Hooks whose Java callbacks call those of `*game` when it has them. The game's hooks
    /// arrive after the Java side's stand-in exists (the game may call Java while it starts), so
    /// the stand-in is built with these and `*game` is filled in later.
    static GameHooks forwardingJava(const std::shared_ptr<GameHooks>& game);
};

}  // namespace eng::host
