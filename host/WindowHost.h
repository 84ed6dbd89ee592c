// The game in a window, on the desktop, in a browser and on Android (SDL's Android port): the
// window, its renderer and audio, the Java side's stand-in drawn in a strip below the game's
// picture and as pages over it (or the platform's own Java side), and the loop that feeds
// window events to the game and steps it in fixed 1/60 s frames against real time. The loop is
// one call a frame (`frame()`), so a platform that owns the loop (a browser's animation frame)
// drives the same code as the desktop's `while`.
//
// Input: every finger (SDL finger events, several at once) is a touch of its own; the mouse is
// one more finger. Esc (Android's back button, SDL's AC Back key) is the back key, F12 saves a
// screenshot. The app's lifecycle: going to
// the background (or the window minimised) and back calls the application's hooks; a reset of
// the graphics device uploads every texture and render target again.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/platform/JavaBridge.h"
#include "engine/render/SdlRenderer.h"
#include "host/runner/GameHooks.h"

namespace eng {
class EventDispatcher;
}  // namespace eng

namespace eng::host {

class JavaStandIn;
class Recorder;
class StandInOverlay;

class WindowHost {
public:
    struct Options {
        Size size{1024, 680};  // the game's picture, fixed for the run
        std::string record;    // when set, the session is written there as a script at close
        bool ads = true;       // false: the stand-in shows no banner, interstitial or page
        bool highDpi = false;  // a drawing buffer of the screen's pixels (the browser's canvas)
        /// True: steps follow real time. False: every frame() runs exactly one 1/60 s step
        /// (tests drive the loop frame by frame).
        bool realTime = true;
        /// OpenGL, or ours where the GL is software (SdlRenderer::createForWindow).
        SdlRenderer::WindowDrawing drawing = SdlRenderer::WindowDrawing::Auto;
    };
    /// Makes the Java side from the game's forwarding hooks.
    using JavaSideFactory = std::function<std::unique_ptr<JavaBridge>(const GameHooks& game)>;

    WindowHost();
    ~WindowHost();  // closes what is still open
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // ---- lifetime ---------------------------------------------------------------------------
    /// Before open(): the Java side to install instead of the desktop stand-in, for a platform
    /// that shows the banner and pages itself (then the window has no strip and draws no pages).
    void setJavaSide(JavaSideFactory factory) { javaSide_ = std::move(factory); }
    /// Opens the window (the picture and the stand-in's strip below it), its renderer and audio
    /// (silent, with one log line, when no audio device opens), installs the Java side's
    /// stand-in and starts the game. Returns false with one log line when there is no display
    /// or no renderer; then nothing stays open. Main thread.
    bool open(const Options& options);
    /// One pass of the loop: handles the pending window events, runs the fixed steps that real
    /// time asks for (at most five, so a stall does not race to catch up), follows the stand-in's
    /// overlay. Never blocks. Returns false once the player has quit; call `close()` then. Main
    /// thread.
    bool frame();
    /// Sleeps until real time asks for the next step (not at all when it does already, or when
    /// steps do not follow real time), so that `while (frame()) waitForNextStep();` spends no
    /// processor time between steps. Main thread.
    void waitForNextStep() const;
    /// Plays the runner script at `path` (docs/runner.md) in the window instead of the
    /// player's input: its frames in real time, one 1/60 s step each, so its sounds play when
    /// the game starts them; after a stall the late frames follow at once until the script is
    /// on time again, so the game's time stays the audio device's. The
    /// window's other events are read between frames; closing the window ends the script after
    /// the command under way. Returns the runner's exit code (Runner::kOk and so on).
    /// Between open() and close(); main thread.
    int playScript(const std::string& path);
    /// Stops the game, writes the recording, closes audio, renderer and window. Idempotent.
    /// Returns false when the recording could not be written (one log line).
    bool close();

    // ---- for tests and embedders -----------------------------------------------------------
    SDL_Window* getWindow() const { return window_; }
    SdlRenderer* getRenderer() const { return renderer_.get(); }
    /// The desktop stand-in; null while closed or when setJavaSide() gave another Java side.
    JavaStandIn* getJavaStandIn() const { return java_; }
    /// The running game's hooks (scene, layers, coins); empty functions while closed.
    const GameHooks& getGameHooks() const { return *game_; }
    /// Whether the app is in the background (the director stopped).
    bool isInBackground() const { return background_; }
    /// Sends the app to the background (true) or brings it back, as SDL's lifecycle and window
    /// events do; for a platform that learns of it outside the loop (a hidden page runs no
    /// frames). Nothing happens when the app is there already. Main thread.
    void setInBackground(bool on);
    /// Keeps the app in the background while `on`, whatever the window and the lifecycle say
    /// meanwhile; released, it comes back unless they left it away. For a platform that asks
    /// the player to do something first (the browser edition: to turn the phone). Main thread.
    void setHeldInBackground(bool on);
    /// The window's frame in its own logical pixels: the picture, and the strip below it.
    Size getFrameSize() const;

private:
    struct Finger {
        SDL_FingerID sdl;  // kMouse for the mouse
        int id;            // the engine's touch id
    };

    void handle(const SDL_Event& e);
    void handleWindow(const SDL_WindowEvent& e);
    void applyBackground();  // background_ from away_ and held_
    void press(SDL_FingerID sdl, Vec2 p);
    void movePointer(SDL_FingerID sdl, Vec2 p);
    void release(SDL_FingerID sdl, Vec2 p, bool cancelled);
    Finger* finger(SDL_FingerID sdl);
    void saveScreenshot();
    void back();
    /// A point in the logical frame (what SDL reports for the mouse) in world coordinates.
    Vec2 toWorld(float x, float y) const;
    /// A finger's place (0..1 across the frame: SDL maps it through the letterbox) in world
    /// coordinates.
    Vec2 fingerToWorld(float x, float y) const;

    Options options_;
    JavaSideFactory javaSide_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    JavaStandIn* java_ = nullptr;  // owned by the Java bridge while open
    std::shared_ptr<GameHooks> game_ = std::make_shared<GameHooks>();
    RefPtr<StandInOverlay> overlay_;
    std::unique_ptr<Recorder> recorder_;
    uint64_t last_ = 0;   // performance counter at the previous frame
    double pending_ = 0;  // real seconds not yet stepped
    bool running_ = false;
    bool background_ = false;  // away: held, or sent by the window or the lifecycle
    bool away_ = false;        // what the window and the lifecycle said last
    bool held_ = false;
    bool warnedStrayFinger_ = false;
    std::vector<Finger> fingers_;  // the fingers (and the mouse) now down
    int shots_ = 0;                // the last screenshot number used
};

}  // namespace eng::host
