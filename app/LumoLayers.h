// Four of the six layers of the one scene (the HUD and effect layers live in framework/):
// background with the back key, main with the current screen, popups, and the running mini-game.
// Each is a singleton made on first use; the singleton holds one reference, the scene another.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Layer.h"

namespace eng {
class Event;
class KeyListener;
}  // namespace eng

/// Bottom layer ("bg"): the back key. Nothing else is put on it.
class LumoBgLayer : public eng::Layer {
public:
    /// The layer, made on first call; null if it cannot be initialised. Main thread only.
    static LumoBgLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    /// Registers the back-key listener the first time the layer enters.
    void onEnter() override;
    /// Back key (6) released: first the "common" page, later the exit dialog. Others ignored.
    void onKeyReleased(int keyCode, eng::Event* event);

private:
    eng::RefPtr<eng::KeyListener> keyListener_;
};

/// The layer of the current screen view ("main").
class LumoMainLayer : public eng::Layer {
public:
    static LumoMainLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    /// Adds `view` as a child and records it as the current screen; null is ignored. The old
    /// view is not removed here (the router empties the layer first).
    void addUINode(eng::Node* view);
    /// The current screen view (not owned: a child of this layer), null at first.
    virtual eng::Node* getUINode() const { return uiNode_; }
    virtual void setUINode(eng::Node* node) { uiNode_ = node; }

private:
    eng::Node* uiNode_ = nullptr;
};

/// Popups ("ui").
class LumoUiLayer : public eng::Layer {
public:
    static LumoUiLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    /// Adds `popup` and hides the banner while it shows, remembering whether it was visible.
    void addHideBannerUI(eng::Node* popup);
    /// Removes `popup` (with cleanup); the banner comes back only if it was visible before.
    void removeHideBannerUI(eng::Node* popup);

private:
    bool bannerWasVisible_ = false;
};

/// The running mini-game ("minigame"); the five layers below are hidden while one runs.
class LumoMiniGameLayer : public eng::Layer {
public:
    static LumoMiniGameLayer* getInstance();
    /// Tests only: forgets the singleton; the next getInstance() makes a fresh one.
    static void resetForTest();

    /// Hides the banner (if visible, remembered) and the lower layers, then adds `game`.
    void addMiniGame(eng::Node* game);
    /// Shows the banner again if it was visible, shows the lower layers, removes `game` and
    /// the particles it left on this layer.
    void removeMiniGame(eng::Node* game);
    /// "Again": removes `finished` and adds `game` in its place, the lower layers still hidden
    /// and the banner kept as it was before the first game, so that leaving the replay restores
    /// it exactly as leaving the first game would have.
    void replaceMiniGame(eng::Node* finished, eng::Node* game);
    /// A particle system from `file` at `pos` (world), scaled by the small screen scale.
    void addParticle(const char* file, eng::Vec2 pos);
    /// The same at the world position of `at` (a node with a parent).
    void addParticle(const char* file, eng::Node* at);

private:
    void setLowerLayersVisible(bool visible);
    bool bannerWasVisible_ = false;
};

/// A burst from particle file `file` on `layer` at `pos` (world; the layers fill the window, so
/// layer space is world space), at the small screen scale, removing itself when it ends. A bad
/// file adds nothing (the reader logs it).
void lumoAddParticle(eng::Node* layer, const char* file, eng::Vec2 pos);

/// Shared by the six layers: makes `T` once, named `name`, holding one reference in `slot`.
template <typename T>
T* lumoLayerInstance(T*& slot, const char* name) {
    if (!slot) {
        T* layer = new T();
        if (!layer->init()) {
            layer->release();
            return nullptr;
        }
        layer->setName(name);
        slot = layer;
    }
    return slot;
}

/// Drops the reference held in `slot`.
template <typename T>
void lumoLayerReset(T*& slot) {
    if (slot) slot->release();
    slot = nullptr;
}
