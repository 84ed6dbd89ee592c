// The game in a desktop window: the window, its renderer and audio, the Java side's stand-in
// drawn over the game, and the loop that feeds window events to the game and steps it in fixed
// 1/60 s frames against real time. The loop is one call a frame (`frame()`), so a platform that
// owns the loop (a browser's animation frame) drives the same code as the desktop's `while`.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace eng {
class SdlRenderer;
class EventDispatcher;
class JavaBridge;
}  // namespace eng

namespace eng::host {

struct GameHooks;

class JavaStandIn;
class Recorder;
class StandInOverlay;

class WindowHost {
public:
    struct Options {
        Size size{1024, 680};  // the game's window size, fixed for the run
        std::string record;    // when set, the session is written there as a script at close
    };
    /// Makes the Java side from the game's forwarding hooks.
    using JavaSideFactory = std::function<std::unique_ptr<JavaBridge>(const GameHooks& game)>;

    WindowHost();
    ~WindowHost();  // closes what is still open
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // ---- lifetime ---------------------------------------------------------------------------
    /// Before open(): the Java side to install instead of the desktop stand-in (whose banner
    /// and pages the window draws over the game), for a platform that shows them itself.
    void setJavaSide(JavaSideFactory factory) { javaSide_ = std::move(factory); }
    /// Opens the window, its renderer and audio (silent, with one log line, when no audio device
    /// opens), installs the Java side's stand-in and starts the game. Returns false with one log
    /// line when there is no display or no renderer; then nothing stays open. Main thread.
    bool open(const Options& options);
    /// One pass of the loop: handles the pending window events, runs the fixed steps that real
    /// time asks for (at most five, so a stall does not race to catch up), follows the stand-in's
    /// overlay. Returns false once the player has quit; call `close()` then. Main thread.
    bool frame();
    /// Stops the game, writes the recording, closes audio, renderer and window. Idempotent.
    void close();
    /// The game's hooks while open (null otherwise): what a platform's own checks read.
    const GameHooks* getGameHooks() const { return game_.get(); }

private:
    void handle(const SDL_Event& e);
    Vec2 toWorld(int x, int y) const;
    void handleFinger(const SDL_TouchFingerEvent& e);

    Options options_;
    JavaSideFactory javaSide_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    JavaStandIn* java_ = nullptr;  // owned by the Java bridge while open
    RefPtr<StandInOverlay> overlay_;
    std::unique_ptr<Recorder> recorder_;
    std::shared_ptr<GameHooks> game_;
    uint64_t last_ = 0;   // performance counter at the previous frame
    double pending_ = 0;  // real seconds not yet stepped
    bool running_ = false;
    bool fingerDown_ = false;
    // Touch fingers down, by slot: the touch id of the slot + 1 is the finger's id for the game
    // (the mouse is finger 0). 0: a free slot.
    std::array<SDL_FingerID, 10> fingers_{};
    int shots_ = 0;
};

}  // namespace eng::host
