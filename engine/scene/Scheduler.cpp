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

void Scheduler::schedule(Callback callback, const void* target, std::string key, float interval,
                         unsigned repeat, float delay, bool paused) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target && t->key == key) {
            t->interval = std::max(0.0f, interval);
            t->repeat = repeat;
            t->delay = std::max(0.0f, delay);
            return;
        }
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
    timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target && t->key == key) {
            t->dead = true;
            needsSweep_ = true;
            break;
        }
    }
    if (!updating_) sweep();
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target) {
            t->dead = true;
            needsSweep_ = true;
        }
    }
    if (!updating_) sweep();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const auto& t) {
        return !t->dead && t->target == target && t->key == key;
    });
}

void Scheduler::scheduleUpdate(Callback callback, const void* target, int priority, bool paused) {
    for (auto& u : updates_) {
        if (!u->dead && u->target == target) return;  // one update per target
    }
    auto update = std::make_unique<Update>();
    update->callback = std::move(callback);
    update->target = target;
    update->priority = priority;
    update->paused = paused;
    update->fresh = updating_;
    auto at = std::upper_bound(updates_.begin(), updates_.end(), priority,
                               [](int p, const auto& u) { return p < u->priority; });
    // Inserting while updating would shift the indices being walked; append and sort at sweep.
    if (updating_) {
        updates_.push_back(std::move(update));
        needsSweep_ = true;
    } else {
        updates_.insert(at, std::move(update));
    }
}

void Scheduler::unscheduleUpdate(const void* target) {
    for (auto& u : updates_) {
        if (!u->dead && u->target == target) {
            u->dead = true;
            needsSweep_ = true;
        }
    }
    if (!updating_) sweep();
}

void Scheduler::pauseTarget(const void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = true;
    for (auto& u : updates_)
        if (u->target == target) u->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = false;
    for (auto& u : updates_)
        if (u->target == target) u->paused = false;
}

void Scheduler::unscheduleAll(const void* target) {
    unscheduleAllForTarget(target);
    unscheduleUpdate(target);
}

void Scheduler::update(float dt) {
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
            t->dead = true;
            needsSweep_ = true;
        }
        t->callback(elapsed);  // timers are only freed by the sweep, so this stays valid
    }

    updating_ = false;
    sweep();
}

void Scheduler::sweep() {
    if (!needsSweep_ || updating_) return;
    needsSweep_ = false;
    std::erase_if(timers_, [](const auto& t) { return t->dead; });
    std::erase_if(updates_, [](const auto& u) { return u->dead; });
    std::stable_sort(updates_.begin(), updates_.end(),
                     [](const auto& a, const auto& b) { return a->priority < b->priority; });
}

}  // namespace eng
