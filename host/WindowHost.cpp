#include "host/WindowHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlMixerAudio.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Application.h"
#include "engine/platform/JavaBridge.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "host/GameEntry.h"
#include "host/StandInOverlay.h"
#include "host/runner/JavaStandIn.h"
#include "host/runner/Recorder.h"
#include "host/runner/Runner.h"

namespace eng::host {
namespace {

// The mouse's place among the fingers: no SDL finger id of a real touch device is this.
constexpr SDL_FingerID kMouse = -1;
// The touch id of a finger whose touch closed a page of the stand-in: the game never sees it.
constexpr int kSwallowed = -1;

// Where no sound server runs and no sound card exists, SDL's ALSA backend makes libasound print
// its own error lines before SDL gives up. Unless the player chose a driver, ask the sound
// servers first and ALSA only when the kernel lists a card. Elsewhere (a browser) SDL's own
// choice stands.
void chooseAudioDriver() {
#if !defined(__linux__) || defined(__ANDROID__)  // Android's kernel is Linux, its sound is not
    return;
#endif
    if (std::getenv("SDL_AUDIODRIVER")) return;
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    std::getline(cards, first);
    bool card = cards && first.find("no soundcards") == std::string::npos && !first.empty();
    SDL_SetHint(SDL_HINT_AUDIODRIVER, card ? "pipewire,pulseaudio,alsa" : "pipewire,pulseaudio");
}

// Sounds are found where images are: through the resource root and its search paths.
std::string resolveSound(const std::string& file) {
    FileUtils& files = FileUtils::getInstance();
    return files.isFileExist(file) ? files.fullPathForFilename(file) : std::string();
}

}  // namespace

WindowHost::WindowHost() = default;

WindowHost::~WindowHost() {
    close();
}

Size WindowHost::getFrameSize() const {
    float strip = javaSide_ ? 0 : StandInOverlay::kStripHeight;  // a platform's own Java side
    return {options_.size.width, options_.size.height + strip};
}

bool WindowHost::open(const Options& options) {
    options_ = options;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    // Touches arrive as finger events and the mouse as mouse events, each once.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logf("lumo: no display (%s)", SDL_GetError());
        return false;
    }
    Size frame = getFrameSize();
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow("lumo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               int(frame.width), int(frame.height), flags);
    if (window_) renderer_ = SdlRenderer::createForWindow(window_, options.size, options.drawing);
    if (!renderer_) {
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
        return false;
    }
    chooseAudioDriver();
    // Without a device the silent backend stays; the backend's one line says why.
    if (auto audio = SdlMixerAudio::create(resolveSound)) AudioEngine::install(std::move(audio));

    Director* director = Director::getInstance();
    director->setWinSize(options.size);
    director->setRenderer(renderer_.get());
    game_ = std::make_shared<GameHooks>();
    if (javaSide_) {
        JavaBridge::install(javaSide_(GameHooks::forwardingJava(game_)));
    } else {
        auto standIn = std::make_unique<JavaStandIn>(GameHooks::forwardingJava(game_));
        java_ = standIn.get();
        java_->setAdsShown(options.ads);
        JavaBridge::install(std::move(standIn));
    }
    *game_ = startGame();
    // The desktop stand-in's banner and pages, drawn over the game; window only, so dumps of
    // headless runs never see them.
    if (java_) {
        overlay_ = RefPtr<StandInOverlay>(StandInOverlay::create(java_));
        director->getRunningScene()->addChild(overlay_.get(), 1 << 30);
    }

    if (!options.record.empty()) recorder_ = std::make_unique<Recorder>(director->getFrameCount());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // what an earlier window left queued
    last_ = SDL_GetPerformanceCounter();
    pending_ = 0;
    running_ = true;
    background_ = away_ = held_ = false;
    fingers_.clear();
    return true;
}

bool WindowHost::frame() {
    if (!window_) return false;
    SDL_Event e;
    while (running_ && SDL_PollEvent(&e))
        handle(e);
    if (!running_) return false;

    // Fixed steps against real time, so a recorded session replays frame for frame.
    constexpr float kStep = Runner::kFrame;
    Director* director = Director::getInstance();
    uint64_t now = SDL_GetPerformanceCounter();
    pending_ += double(now - last_) / double(SDL_GetPerformanceFrequency());
    last_ = now;
    if (!options_.realTime) pending_ = kStep;
    for (int guard = 0; pending_ >= kStep && guard < 5; ++guard) {
        pending_ -= kStep;
        director->step(kStep);
    }
    if (pending_ > kStep) pending_ = 0;  // after a stall, do not race to catch up
    if (overlay_) overlay_->refresh();
    return true;
}

void WindowHost::waitForNextStep() const {
    if (!window_ || !options_.realTime) return;
    const double elapsed =
        double(SDL_GetPerformanceCounter() - last_) / double(SDL_GetPerformanceFrequency());
    const double wait = Runner::kFrame - pending_ - elapsed;
    // To the nearest millisecond: what is left over or short is stepped with the next frame.
    if (wait > 0) SDL_Delay(Uint32(std::max(1L, std::lround(wait * 1000))));
}

void WindowHost::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            running_ = false;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            setInBackground(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setInBackground(false);
            break;
        case SDL_WINDOWEVENT:
            handleWindow(e.window);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: {
            int n = renderer_->reloadTextures();
            logf("lumo: graphics %s reset; %d textures are uploaded again",
                 e.type == SDL_RENDER_DEVICE_RESET ? "device" : "targets", n);
            break;
        }
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_F12) saveScreenshot();
            // Android's back button arrives as the AC Back key.
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) back();
            break;
        // A touch also reported as a mouse event (or the reverse) is taken once, as what it is.
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                press(kMouse, toWorld(float(e.button.x), float(e.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                movePointer(kMouse, toWorld(float(e.motion.x), float(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                release(kMouse, toWorld(float(e.button.x), float(e.button.y)), false);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            SDL_FingerID id = e.tfinger.fingerId;
            if (id == kMouse) id = kMouse - 1;  // keep the mouse's key to the mouse
            Vec2 p = fingerToWorld(e.tfinger.x, e.tfinger.y);
            if (e.type == SDL_FINGERDOWN) {
                press(id, p);
            } else if (!finger(id)) {
                // An end or a move without a begin (a touch that began before the window had
                // it): nothing to deliver.
                if (!warnedStrayFinger_)
                    logf("lumo: finger %lld moved or lifted without touching down; ignored",
                         static_cast<long long>(id));
                warnedStrayFinger_ = true;
            } else if (e.type == SDL_FINGERMOTION) {
                movePointer(id, p);
            } else {
                release(id, p, false);
            }
            break;
        }
        default:
            break;
    }
}

void WindowHost::handleWindow(const SDL_WindowEvent& e) {
    if (e.windowID != SDL_GetWindowID(window_)) return;  // an earlier window's last words
    // The desktop's background: a minimised (or hidden) window, until it is shown again.
    if (e.event == SDL_WINDOWEVENT_MINIMIZED || e.event == SDL_WINDOWEVENT_HIDDEN)
        setInBackground(true);
    if (e.event == SDL_WINDOWEVENT_RESTORED || e.event == SDL_WINDOWEVENT_SHOWN)
        setInBackground(false);
    if (e.event == SDL_WINDOWEVENT_EXPOSED || e.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        renderer_->showAgain();
}

void WindowHost::setHeldInBackground(bool on) {
    held_ = on;
    applyBackground();
}

void WindowHost::setInBackground(bool on) {
    away_ = on;
    applyBackground();
}

void WindowHost::applyBackground() {
    const bool on = away_ || held_;
    if (on == background_) return;
    background_ = on;
    Application* app = Application::getInstance();
    if (on) {
        // Fingers down when the app leaves are cancelled: their ends never come.
        while (!fingers_.empty())
            release(fingers_.back().sdl, Vec2{}, true);
        if (app) app->onBackground();
    } else {
        if (app) app->onForeground();
        last_ = SDL_GetPerformanceCounter();  // the time away is not played
        pending_ = 0;
    }
}

WindowHost::Finger* WindowHost::finger(SDL_FingerID sdl) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(),
                           [sdl](const Finger& f) { return f.sdl == sdl; });
    return it == fingers_.end() ? nullptr : &*it;
}

void WindowHost::press(SDL_FingerID sdl, Vec2 p) {
    if (java_ && java_->getOverlay() == JavaStandIn::Overlay::Exit) {
        running_ = false;  // the exit page's confirm
        return;
    }
    if (finger(sdl)) release(sdl, p, true);  // a second down of one finger: the first is over
    if (java_ && java_->dismissOverlay()) {
        fingers_.push_back({sdl, kSwallowed});  // its moves and end go nowhere either
        return;
    }
    int id = 0;  // the lowest touch id not in use, so a lone finger is always the first one
    while (
        std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; }))
        ++id;
    fingers_.push_back({sdl, id});
    Director* director = Director::getInstance();
    director->getEventDispatcher()->dispatchTouch(TouchPhase::Began, id, p);
    if (recorder_ && id == Runner::kFinger) recorder_->down(director->getFrameCount(), p);
}

void WindowHost::movePointer(SDL_FingerID sdl, Vec2 p) {
    Finger* f = finger(sdl);
    if (!f || f->id == kSwallowed) return;  // the mouse moving with no button down
    Director* director = Director::getInstance();
    director->getEventDispatcher()->dispatchTouch(TouchPhase::Moved, f->id, p);
    if (recorder_ && f->id == Runner::kFinger) recorder_->move(director->getFrameCount(), p);
}

void WindowHost::release(SDL_FingerID sdl, Vec2 p, bool cancelled) {
    Finger* f = finger(sdl);
    if (!f) return;
    int id = f->id;
    fingers_.erase(fingers_.begin() + (f - fingers_.data()));
    if (id == kSwallowed) return;
    Director* director = Director::getInstance();
    director->getEventDispatcher()->dispatchTouch(
        cancelled ? TouchPhase::Cancelled : TouchPhase::Ended, id, p);
    if (recorder_ && id == Runner::kFinger && !cancelled)
        recorder_->up(director->getFrameCount(), p);
}

void WindowHost::back() {
    if (java_ && java_->dismissOverlay()) return;
    Director* director = Director::getInstance();
    EventDispatcher* input = director->getEventDispatcher();
    input->dispatchKey(kKeyBack, true);
    bool handled = input->dispatchKey(kKeyBack, false);
    if (recorder_) recorder_->back(director->getFrameCount());
    if (!handled) running_ = false;
}

void WindowHost::saveScreenshot() {
    // The next free number in the folder: an older session's pictures are never overwritten.
    std::string dir = FileUtils::getInstance().getWritablePath() + "shots/";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string path;
    do {
        path = dir + "shot" + std::to_string(++shots_) + ".png";
    } while (std::filesystem::exists(path, ec));
    renderer_->requestScreenshot(path, [path](bool written, const std::string& error) {
        std::error_code ec;
        if (written) {
            logf("lumo: screenshot saved to %s", std::filesystem::absolute(path, ec).c_str());
        } else {
            logf("lumo: %s", error.c_str());
        }
    });
}

Vec2 WindowHost::toWorld(float x, float y) const {
    return Vec2{x, options_.size.height - y};
}

Vec2 WindowHost::fingerToWorld(float x, float y) const {
    Size frame = getFrameSize();
    return toWorld(x * frame.width, y * frame.height);
}

int WindowHost::playScript(const std::string& path) {
    Runner runner(*game_, "");
    runner.setJavaStandIn(java_);
    const double tick = double(SDL_GetPerformanceFrequency());
    uint64_t due = SDL_GetPerformanceCounter();  // when the next frame may start
    runner.setAfterFrame([&] {
        if (overlay_) overlay_->refresh();
        // The window's own events only: the script is the player, so keys, mouse and touches
        // go unread.
        SDL_Event e;
        while (running_ && SDL_PollEvent(&e))
            if (e.type < SDL_KEYDOWN || e.type >= SDL_CLIPBOARDUPDATE) handle(e);
        due += uint64_t(tick * Runner::kFrame);
        uint64_t now = SDL_GetPerformanceCounter();
        // Late frames (after a stall) follow at once until the script is on time again: the
        // game's time stays the audio device's, so every sound starts when it is due.
        if (now < due) SDL_Delay(Uint32(double(due - now) * 1000 / tick));
        return running_;
    });
    int rc = runner.runFile(path);
    last_ = SDL_GetPerformanceCounter();  // the script's time is not played again by frame()
    pending_ = 0;
    return rc;
}

bool WindowHost::close() {
    if (!window_) return true;
    bool recorded = true;
    Director* director = Director::getInstance();
    if (overlay_) overlay_->removeFromParent();
    overlay_ = RefPtr<StandInOverlay>();
    if (recorder_) {
        recorder_->finish(director->getFrameCount());
        recorded = recorder_->writeFile(options_.record);
        recorder_.reset();
    }
    stopGame();
    *game_ = GameHooks();
    JavaBridge::install(nullptr);
    java_ = nullptr;
    director->setRenderer(nullptr);
    Director::destroyInstance();
    AudioEngine::install(nullptr);
    renderer_.reset();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
    return recorded;
}

}  // namespace eng::host
