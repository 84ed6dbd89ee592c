#include "host/WindowHost.h"

#include <algorithm>
#include <filesystem>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlMixerAudio.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/io/FileUtils.h"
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

WindowHost::WindowHost() = default;

WindowHost::~WindowHost() {
    close();
}

bool WindowHost::open(const Options& options) {
    options_ = options;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logf("lumo: no display (%s)", SDL_GetError());
        return false;
    }
    window_ = SDL_CreateWindow("lumo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               int(options.size.width), int(options.size.height),
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = SdlRenderer::createForWindow(window_);
    if (!renderer_) {
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
        return false;
    }
    // The game names its sounds as it names its images: through the search paths.
    auto findSound = [](const std::string& file) {
        FileUtils& files = FileUtils::getInstance();
        return files.isFileExist(file) ? files.fullPathForFilename(file) : std::string();
    };
    if (auto audio = SdlMixerAudio::create(findSound)) {
        AudioEngine::install(std::move(audio));
    } else {
        logLine("lumo: no audio device; playing silent");
    }

    Director* director = Director::getInstance();
    director->setWinSize(options.size);
    director->setRenderer(renderer_.get());
    auto game = std::make_shared<GameHooks>();
    if (javaSide_) {
        JavaBridge::install(javaSide_(GameHooks::forwardingJava(game)));
    } else {
        auto standIn = std::make_unique<JavaStandIn>(GameHooks::forwardingJava(game));
        java_ = standIn.get();
        JavaBridge::install(std::move(standIn));
    }
    *game = startGame();
    game_ = game;
    // The Java side's banner and pages, drawn over the game; window only, so dumps of headless
    // runs never see them.
    if (java_) {
        overlay_ = RefPtr<StandInOverlay>(StandInOverlay::create(java_));
        director->getRunningScene()->addChild(overlay_.get(), 1 << 30);
    }

    if (!options.record.empty()) recorder_ = std::make_unique<Recorder>(director->getFrameCount());
    last_ = SDL_GetPerformanceCounter();
    pending_ = 0;
    running_ = true;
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
    for (int guard = 0; pending_ >= kStep && guard < 5; ++guard) {
        pending_ -= kStep;
        director->step(kStep);
    }
    if (pending_ > kStep) pending_ = 0;  // after a stall, do not race to catch up
    if (overlay_) overlay_->refresh();
    return true;
}

void WindowHost::handle(const SDL_Event& e) {
    Director* director = Director::getInstance();
    EventDispatcher* input = director->getEventDispatcher();
    uint64_t frame = director->getFrameCount();
    if (e.type == SDL_QUIT) {
        running_ = false;
    } else if (e.type == SDL_KEYUP && e.key.keysym.sym == SDLK_F12) {
        std::string dir = FileUtils::getInstance().getWritablePath() + "shots/";
        std::filesystem::create_directories(dir);
        renderer_->requestScreenshot(dir + "shot" + std::to_string(++shots_) + ".png");
    } else if (e.type == SDL_KEYUP && e.key.keysym.sym == SDLK_ESCAPE) {
        if (java_ && java_->dismissOverlay()) return;
        input->dispatchKey(kKeyBack, true);
        bool handled = input->dispatchKey(kKeyBack, false);
        if (recorder_) recorder_->back(frame);
        if (!handled) running_ = false;
    } else if (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION || e.type == SDL_FINGERUP) {
        handleFinger(e.tfinger);
    } else if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                e.type == SDL_MOUSEMOTION) &&
               e.button.which == SDL_TOUCH_MOUSEID) {
        return;  // SDL's mouse copy of a touch: the finger events carry it
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (java_ && java_->getOverlay() == JavaStandIn::Overlay::Exit) {
            running_ = false;  // the exit page's confirm
            return;
        }
        if (java_ && java_->dismissOverlay()) return;
        fingerDown_ = true;
        Vec2 p = toWorld(e.button.x, e.button.y);
        input->dispatchTouch(TouchPhase::Began, Runner::kFinger, p);
        if (recorder_) recorder_->down(frame, p);
    } else if (e.type == SDL_MOUSEMOTION && fingerDown_) {
        Vec2 p = toWorld(e.motion.x, e.motion.y);
        input->dispatchTouch(TouchPhase::Moved, Runner::kFinger, p);
        if (recorder_) recorder_->move(frame, p);
    } else if (e.type == SDL_MOUSEBUTTONUP && fingerDown_) {
        fingerDown_ = false;
        Vec2 p = toWorld(e.button.x, e.button.y);
        input->dispatchTouch(TouchPhase::Ended, Runner::kFinger, p);
        if (recorder_) recorder_->up(frame, p);
    }
}

void WindowHost::handleFinger(const SDL_TouchFingerEvent& e) {
    if (e.touchId == SDL_MOUSE_TOUCHID) return;  // SDL's touch copy of the mouse
    auto slot = std::find(fingers_.begin(), fingers_.end(), e.fingerId + 1);
    if (e.type == SDL_FINGERDOWN) {
        if (java_ && java_->getOverlay() == JavaStandIn::Overlay::Exit) {
            running_ = false;  // the exit page's confirm, as with the mouse
            return;
        }
        if (java_ && java_->dismissOverlay()) return;
        if (slot == fingers_.end()) slot = std::find(fingers_.begin(), fingers_.end(), 0);
        if (slot == fingers_.end()) return;  // more fingers than the game follows
        *slot = e.fingerId + 1;
    } else if (slot == fingers_.end()) {
        return;  // a finger that went down on a page, or one too many
    }
    // SDL gives the place relative to the letterboxed picture, 0..1 from the top left.
    Vec2 p{e.x * options_.size.width, (1 - e.y) * options_.size.height};
    int id = int(slot - fingers_.begin()) + 1;
    TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                       : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                : TouchPhase::Moved;
    if (e.type == SDL_FINGERUP) *slot = 0;
    Director::getInstance()->getEventDispatcher()->dispatchTouch(phase, id, p);
}

Vec2 WindowHost::toWorld(int x, int y) const {
    return Vec2{float(x), options_.size.height - float(y)};
}

void WindowHost::close() {
    if (!window_) return;
    Director* director = Director::getInstance();
    if (overlay_) overlay_->removeFromParent();
    overlay_ = RefPtr<StandInOverlay>();
    if (recorder_) {
        recorder_->finish(director->getFrameCount());
        recorder_->writeFile(options_.record);
        recorder_.reset();
    }
    stopGame();
    game_.reset();
    JavaBridge::install(nullptr);
    java_ = nullptr;
    director->setRenderer(nullptr);
    Director::destroyInstance();
    AudioEngine::install(nullptr);
    renderer_.reset();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
}

}  // namespace eng::host
