#include "engine/scene/Scheduler.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace eng {

// Floating steps of 1/60 s sum to a hair under round intervals (3 steps vs 0.05 s); without
// this slack a 0.05 s timer would fire every fourth frame instead of every third.
static constexpr double kTimeSlack = 1e-6;

struct Scheduler::Timer {
    Callback callback;
    Scheduled* entry;  // its target's, while the timer is live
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
    Scheduled* entry;  // its target's, while the update is live
    int priority;
    bool paused;
    bool dead = false;
    bool fresh = true;
};

Scheduler::Target::Target(const Node* node) : address_(node), slot_(slotOf(node)) {}

void** Scheduler::slotOf(const Node* node) {
    return node ? &const_cast<Node*>(node)->timerRecord_ : nullptr;
}

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    // Entries held by nodes that outlive this scheduler: their fields must not point here.
    std::vector<Scheduled*> held;
    auto release = [&held](Scheduled* e) {
        if (e->slot && *e->slot == e) {
            *e->slot = nullptr;
            held.push_back(e);
        }
    };
    for (auto& t : timers_)
        if (!t->dead) release(t->entry);
    for (auto& u : updates_)
        if (!u->dead) release(u->entry);
    for (Scheduled* e : held)
        delete e;
}

Scheduler::Scheduled* Scheduler::find(Target target) const {
    if (target.slot_ && *target.slot_) {
        auto* e = static_cast<Scheduled*>(*target.slot_);
        if (e->owner == this) return e;
    }
    auto it = byTarget_.find(target.address_);
    return it == byTarget_.end() ? nullptr : const_cast<Scheduled*>(&it->second);
}

Scheduler::Scheduled& Scheduler::entry(Target target) {
    if (Scheduled* e = find(target)) return *e;
    if (target.slot_ && !*target.slot_) {
        auto* e = new Scheduled{this, target.address_, target.slot_, {}, nullptr};
        *target.slot_ = e;
        return *e;
    }
    return byTarget_
        .emplace(target.address_, Scheduled{this, target.address_, nullptr, {}, nullptr})
        .first->second;
}

void Scheduler::forgetIfEmpty(Scheduled* entry) {
    if (!entry->timers.empty() || entry->update) return;
    if (entry->slot) {
        *entry->slot = nullptr;
        delete entry;
    } else {
        byTarget_.erase(entry->address);
    }
}

Scheduler::Timer* Scheduler::findTimer(const std::string& key, Target target) const {
    if (Scheduled* e = find(target))
        for (Timer* t : e->timers)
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
    std::erase(timer->entry->timers, timer);
    retire(timer);
}

void Scheduler::kill(Update* update) {
    update->dead = true;
    ++dead_;
    needsSweep_ = true;
    update->entry->update = nullptr;
    if (!updating_) Callback().swap(update->callback);
}

void Scheduler::schedule(Callback callback, Target target, std::string key, float interval,
                         unsigned repeat, float delay, bool paused) {
    Scheduled& scheduled = entry(target);
    for (Timer* t : scheduled.timers) {
        if (t->key != key) continue;
        t->interval = std::max(0.0f, interval);
        t->repeat = repeat;
        t->delay = std::max(0.0f, delay);
        return;
    }
    auto timer = std::make_unique<Timer>();
    timer->callback = std::move(callback);
    timer->entry = &scheduled;
    timer->key = std::move(key);
    timer->interval = std::max(0.0f, interval);
    timer->repeat = repeat;
    timer->delay = std::max(0.0f, delay);
    timer->delayDone = timer->delay <= 0;
    timer->paused = paused;
    timer->fresh = updating_;
    scheduled.timers.push_back(timer.get());
    timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, Target target) {
    if (Timer* t = findTimer(key, target)) {
        Scheduled* e = t->entry;
        kill(t);
        forgetIfEmpty(e);
    }
    sweepIfWorthIt();
}

void Scheduler::unscheduleAllForTarget(Target target) {
    Scheduled* e = find(target);
    if (!e) return;
    std::vector<Timer*> doomed;
    doomed.swap(e->timers);
    // The entry goes before any callback is let go of: freeing one may call back here.
    forgetIfEmpty(e);
    for (Timer* t : doomed)
        retire(t);
    sweepIfWorthIt();
}

bool Scheduler::isScheduled(const std::string& key, Target target) const {
    return findTimer(key, target) != nullptr;
}

void Scheduler::scheduleUpdate(Callback callback, Target target, int priority, bool paused) {
    Scheduled& scheduled = entry(target);
    if (scheduled.update) return;  // one update per target
    auto update = std::make_unique<Update>();
    update->callback = std::move(callback);
    update->entry = &scheduled;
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

void Scheduler::unscheduleUpdate(Target target) {
    Scheduled* e = find(target);
    if (!e || !e->update) return;
    kill(e->update);
    forgetIfEmpty(e);
    sweepIfWorthIt();
}

void Scheduler::pauseTarget(Target target) {
    Scheduled* e = find(target);
    if (!e) return;
    for (Timer* t : e->timers)
        t->paused = true;
    if (e->update) e->update->paused = true;
}

void Scheduler::resumeTarget(Target target) {
    Scheduled* e = find(target);
    if (!e) return;
    for (Timer* t : e->timers)
        t->paused = false;
    if (e->update) e->update->paused = false;
}

void Scheduler::unscheduleAll(Target target) {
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
            Scheduled* e = t->entry;
            kill(t);
            forgetIfEmpty(e);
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
