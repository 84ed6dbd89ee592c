// The director runs the one scene of the process: it owns the scheduler, the action manager and
// the event dispatcher, and its step(dt) is one frame. Created on first use; tests destroy and
// recreate it to get a fresh engine.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/scene/Clock.h"

namespace eng {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;

class Director {
public:
    /// The director, made on first call. Any thread: concurrent first calls get the same one.
    static Director* getInstance();
    /// The director if one exists, else null (never creates one). Any thread.
    static Director* instanceIfAny();
    /// Tears the director down: the running scene exits and is released, pending main-thread
    /// work is dropped and the autorelease pool drained. The next getInstance() makes a fresh one.
    static void destroyInstance();

    // ---- window and scene ------------------------------------------------------------------
    Size getWinSize() const { return winSize_; }
    /// The size every full-window node takes; set by the host before the first scene.
    void setWinSize(Size size) { winSize_ = size; }
    Scene* getRunningScene() const { return scene_; }
    /// Makes `scene` the running one at once: the old scene exits and is cleaned up, the new one
    /// enters. The director retains the scene.
    void runWithScene(Scene* scene);

    // ---- the frame loop --------------------------------------------------------------------
    /// Seconds per frame the host aims for (default 1/60).
    double getAnimationInterval() const { return animationInterval_; }
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    /// While the animation is stopped, step() runs only the main-thread queue and the
    /// autorelease drain: no timers, no actions, no drawing (the app is in the background).
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }

    /// One frame of `dt` seconds: the clock advances, the main-thread queue is drained, then
    /// timers and actions run (actions first), then the scene is drawn if a renderer is set and
    /// drawing is on, then the autorelease pool is drained.
    void step(float dt);
    /// Frames stepped so far and game seconds (the sum of their dt).
    uint64_t getFrameCount() const { return frames_; }
    double getTotalTime() const { return totalTime_; }

    // ---- drawing ---------------------------------------------------------------------------
    /// Not owned. Null means nothing is drawn.
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* getRenderer() const { return renderer_; }
    /// When off, step() skips drawing (headless runs draw only for screenshots).
    void setDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
    /// Whether step() draws (then a frame is coming; work queued for its end will run).
    bool isDrawEveryFrame() const { return drawEveryFrame_; }
    /// Draws the running scene through the renderer now.
    void drawScene();

    // ---- caches ----------------------------------------------------------------------------
    /// Asks every registered cache to drop what is not in use (textures and the like).
    void purgeCachedData();
    /// Registers a cache's purge; returns an id for removePurgeHandler.
    int addPurgeHandler(std::function<void()> handler);
    void removePurgeHandler(int id);

    // ---- services --------------------------------------------------------------------------
    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_.get(); }
    Clock& getClock() { return clock_; }

    /// Queues `work` to run on the main thread at the start of a step. Safe from any thread.
    /// Work runs in the order it was queued, at most getMainThreadWorkPerFrame() pieces a step
    /// (a flood from another thread spreads over the next frames instead of making one long
    /// frame); work queued while the queue drains runs in a later step.
    void runOnMainThread(std::function<void()> work);
    /// How many pieces of queued work one step runs at most (default 128, at least 1).
    std::size_t getMainThreadWorkPerFrame() const { return workPerFrame_; }
    void setMainThreadWorkPerFrame(std::size_t n) { workPerFrame_ = n > 0 ? n : 1; }
    /// Pieces of work waiting for a step. Safe from any thread.
    std::size_t getMainThreadQueueSize();

private:
    Director();
    ~Director();
    void drainMainThreadQueue();

    Size winSize_{1024, 680};
    Scene* scene_ = nullptr;  // retained
    double animationInterval_ = 1.0 / 60;
    bool animating_ = true;
    bool displayStats_ = false;
    bool drawEveryFrame_ = true;
    uint64_t frames_ = 0;
    double totalTime_ = 0;
    Renderer* renderer_ = nullptr;
    Clock clock_;

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;

    std::vector<std::pair<int, std::function<void()>>> purgeHandlers_;
    int nextPurgeId_ = 1;

    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    std::size_t workPerFrame_ = 128;
};

}  // namespace eng
