#include "engine/scene/Scheduler.h"

#include <algorithm>

namespace eng {

// Floating steps of 1/60 s sum to a hair under round intervals (3 steps vs 0.05 s); without
// this slack a 0.05 s timer would fire every fourth frame instead of every third.
static constexpr double kTimeSlack = 1e-6;

struct Scheduler::Timer {
    Callback callback;
    const void* target;
    std::string key;
    double interval;
    unsigned repeat;
    double delay;
    bool paused;
    bool dead = false;
    bool fresh = true;  // scheduled during this update: starts counting in the next one
    bool delayDone = false;
    double accumulated = 0;    // toward the next call
    double sinceLastCall = 0;  // what the callback is told
    unsigned timesRun = 0;
};

struct Scheduler::Update {
    Callback callback;
    const void* target;
    int priority;
    bool paused;
    bool dead = false;
    bool fresh = true;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Timer* Scheduler::findTimer(const std::string& key, const void* target) const {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end()) return nullptr;
    for (Timer* t : it->second.timers)
        if (t->key == key) return t;
    return nullptr;
}

void Scheduler::retire(Timer* timer) {
    timer->dead = true;
    ++dead_;
    needsSweep_ = true;
    // A callback may be running now (a timer unscheduling itself): it goes with the sweep then.
    if (!updating_) Callback().swap(timer->callback);
}

void Scheduler::kill(Timer* timer) {
    if (auto it = byTarget_.find(timer->target); it != byTarget_.end())
        std::erase(it->second.timers, timer);
    retire(timer);
}

void Scheduler::kill(Update* update) {
    update->dead = true;
    ++dead_;
    needsSweep_ = true;
    if (auto it = byTarget_.find(update->target); it != byTarget_.end())
        it->second.update = nullptr;
    if (!updating_) Callback().swap(update->callback);
}

void Scheduler::forgetIfEmpty(const void* target) {
    auto it = byTarget_.find(target);
    if (it != byTarget_.end() && it->second.timers.empty() && !it->second.update)
        byTarget_.erase(it);
}

void Scheduler::schedule(Callback callback, const void* target, std::string key, float interval,
                         unsigned repeat, float delay, bool paused) {
    // One lookup for both the search and the entry: at a big scene's size each one misses the
    // cache.
    std::vector<Timer*>& timers = byTarget_[target].timers;
    for (Timer* t : timers) {
        if (t->key != key) continue;
        t->interval = std::max(0.0f, interval);
        t->repeat = repeat;
        t->delay = std::max(0.0f, delay);
        return;
    }
    auto timer = std::make_unique<Timer>();
    timer->callback = std::move(callback);
    timer->target = target;
    timer->key = std::move(key);
    timer->interval = std::max(0.0f, interval);
    timer->repeat = repeat;
    timer->delay = std::max(0.0f, delay);
    timer->delayDone = timer->delay <= 0;
    timer->paused = paused;
    timer->fresh = updating_;
    timers.push_back(timer.get());
    timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    if (Timer* t = findTimer(key, target)) {
        kill(t);
        forgetIfEmpty(target);
    }
    sweepIfWorthIt();
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end()) return;
    std::vector<Timer*> doomed;
    doomed.swap(it->second.timers);
    // The entry goes before any callback is let go of: freeing one may call back here.
    if (!it->second.update) byTarget_.erase(it);
    for (Timer* t : doomed)
        retire(t);
    sweepIfWorthIt();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return findTimer(key, target) != nullptr;
}

void Scheduler::scheduleUpdate(Callback callback, const void* target, int priority, bool paused) {
    Scheduled& scheduled = byTarget_[target];
    if (scheduled.update) return;  // one update per target
    auto update = std::make_unique<Update>();
    update->callback = std::move(callback);
    update->target = target;
    update->priority = priority;
    update->paused = paused;
    update->fresh = updating_;
    scheduled.update = update.get();
    // Appended and sorted (stably) before the next walk: the same place as inserting after the
    // equal priorities, without shifting the list on every call. Inserting while updating would
    // also shift the indices being walked.
    if (!updates_.empty() && updates_.back()->priority > priority) needsSort_ = true;
    updates_.push_back(std::move(update));
}

void Scheduler::unscheduleUpdate(const void* target) {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end() || !it->second.update) return;
    kill(it->second.update);
    forgetIfEmpty(target);
    sweepIfWorthIt();
}

void Scheduler::pauseTarget(const void* target) {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end()) return;
    for (Timer* t : it->second.timers)
        t->paused = true;
    if (it->second.update) it->second.update->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end()) return;
    for (Timer* t : it->second.timers)
        t->paused = false;
    if (it->second.update) it->second.update->paused = false;
}

void Scheduler::unscheduleAll(const void* target) {
    unscheduleAllForTarget(target);
    unscheduleUpdate(target);
}

void Scheduler::update(float dt) {
    sortUpdates();
    updating_ = true;
    for (auto& u : updates_)
        u->fresh = false;
    for (auto& t : timers_)
        t->fresh = false;

    // Indices, not iterators: callbacks may append to both lists.
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        Update& u = *updates_[i];
        if (u.dead || u.paused || u.fresh) continue;
        u.callback(dt);  // entries are only freed by the sweep, so this stays valid
    }

    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || t->paused || t->fresh) continue;
        t->accumulated += dt;
        t->sinceLastCall += dt;
        bool due;
        if (!t->delayDone) {
            due = t->accumulated + kTimeSlack >= t->delay;
            if (due) {
                t->delayDone = true;
                t->accumulated = 0;
            }
        } else {
            due = t->accumulated + kTimeSlack >= t->interval;
            if (due) {
                // Keep the remainder so a timer does not drift, but never owe more than one call.
                t->accumulated = std::max(0.0, t->accumulated - t->interval);
                if (t->accumulated + kTimeSlack >= t->interval) t->accumulated = 0;
            }
        }
        if (!due) continue;
        float elapsed = static_cast<float>(t->sinceLastCall);
        t->sinceLastCall = 0;
        ++t->timesRun;
        bool last = t->repeat != kRepeatForever && t->timesRun > t->repeat;
        if (last) {
            kill(t);
            forgetIfEmpty(t->target);
        }
        t->callback(elapsed);  // timers are only freed by the sweep, so this stays valid
    }

    updating_ = false;
    sweep();
}

void Scheduler::sweepIfWorthIt() {
    if (dead_ * 2 >= timers_.size() + updates_.size()) sweep();
}

void Scheduler::sweep() {
    if (updating_) return;
    sortUpdates();
    if (!needsSweep_) return;
    needsSweep_ = false;
    dead_ = 0;
    std::erase_if(timers_, [](const auto& t) { return t->dead; });
    std::erase_if(updates_, [](const auto& u) { return u->dead; });
}

void Scheduler::sortUpdates() {
    if (!needsSort_ || updating_) return;
    needsSort_ = false;
    std::stable_sort(updates_.begin(), updates_.end(),
                     [](const auto& a, const auto& b) { return a->priority < b->priority; });
}

}  // namespace eng
