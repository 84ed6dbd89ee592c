#include "engine/scene/Director.h"

#include <algorithm>
#include <atomic>

#include "engine/actions/ActionManager.h"
#include "engine/base/Ref.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/Trace.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

namespace eng {
namespace {
std::atomic<Director*> g_director{nullptr};
std::mutex g_directorCreation;
}  // namespace

Director* Director::getInstance() {
    // The Java side's callbacks come through here from the ad SDK's threads, which may report
    // while the main thread is still making the director: only one may ever be made.
    if (Director* d = g_director.load(std::memory_order_acquire)) return d;
    std::lock_guard lock(g_directorCreation);
    Director* d = g_director.load(std::memory_order_relaxed);
    if (!d) {
        d = new Director();
        g_director.store(d, std::memory_order_release);
    }
    return d;
}

Director* Director::instanceIfAny() {
    return g_director.load(std::memory_order_acquire);
}

void Director::destroyInstance() {
    Director* d = g_director.load(std::memory_order_acquire);
    if (!d) return;
    if (d->scene_) {
        Scene* scene = d->scene_;
        d->scene_ = nullptr;
        if (scene->isRunning()) scene->onExit();
        scene->cleanup();
        scene->release();
    }
    {
        std::lock_guard lock(d->queueMutex_);
        d->queue_.clear();
    }
    // Objects released here may still unregister themselves from the services.
    AutoreleasePool::getInstance().clear();
    g_director.store(nullptr, std::memory_order_release);
    delete d;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>()) {
    ActionManager* actions = actionManager_.get();
    scheduler_->scheduleUpdate([actions](float dt) { actions->update(dt); }, actions,
                               Scheduler::kSystemPriority);
    addPurgeHandler([] { TextureCache::getInstance().trim(); });
    // Trace lines carry game seconds: the director's clock, whichever director is current.
    Trace::getInstance().setTimeSource([] {
        Director* d = Director::instanceIfAny();
        return d ? d->getClock().now() : 0.0;
    });
}

Director::~Director() = default;

void Director::runWithScene(Scene* scene) {
    if (scene == scene_) return;
    Scene* old = scene_;
    scene_ = scene;
    if (scene_) scene_->retain();
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
        old->release();
    }
    if (scene_) scene_->onEnter();
}

void Director::step(float dt) {
    clock_.advance(dt);
    drainMainThreadQueue();
    if (animating_) {
        ++frames_;
        totalTime_ += dt;
        scheduler_->update(dt);
        if (drawEveryFrame_) drawScene();
    }
    AutoreleasePool::getInstance().clear();
}

void Director::drawScene() {
    if (!renderer_ || !scene_) return;
    renderer_->beginFrame();
    scene_->visit(renderer_, AffineTransform::identity(), DisplayedColor{});
    renderer_->endFrame();
}

void Director::purgeCachedData() {
    // Copy: a handler may register or remove handlers.
    auto handlers = purgeHandlers_;
    for (auto& [id, handler] : handlers)
        handler();
}

int Director::addPurgeHandler(std::function<void()> handler) {
    int id = nextPurgeId_++;
    purgeHandlers_.emplace_back(id, std::move(handler));
    return id;
}

void Director::removePurgeHandler(int id) {
    std::erase_if(purgeHandlers_, [id](const auto& h) { return h.first == id; });
}

void Director::runOnMainThread(std::function<void()> work) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(work));
}

void Director::drainMainThreadQueue() {
    // Taken out under the lock and run without it: work may queue more, from here or from
    // other threads, and that waits behind what is already queued.
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(queueMutex_);
        std::size_t n = std::min(queue_.size(), workPerFrame_);
        work.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            work.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
    }
    for (auto& w : work)
        w();
}

std::size_t Director::getMainThreadQueueSize() {
    std::lock_guard lock(queueMutex_);
    return queue_.size();
}

}  // namespace eng
