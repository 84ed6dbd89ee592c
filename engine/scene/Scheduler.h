// Timers: member callbacks run by the director's step with an interval, a repeat count, a delay,
// and per-target pause. Owned by the director; targets are not owned (a node unschedules itself
// when it is cleaned up or destroyed).
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class Node;

class Scheduler {
public:
    using Callback = std::function<void(float)>;
    /// What timers are scheduled for: any address, or a node, which then holds its own entry
    /// (found without a lookup keyed by the address, which at a big scene's size misses the
    /// cache).
    class Target {
    public:
        Target(const void* address) : address_(address) {}
        Target(const Node* node);

    private:
        friend class Scheduler;
        const void* address_;
        void** slot_ = nullptr;  // the node's field for its entry
    };

    static constexpr unsigned kRepeatForever = 0xffffffffu;
    /// Priority of the action manager's per-frame update: before every other update and timer.
    static constexpr int kSystemPriority = INT_MIN;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // ---- timers ----------------------------------------------------------------------------
    /// Calls `callback` for `target` every `interval` seconds (0: every frame), first after
    /// `delay` seconds; it runs `repeat` + 1 times in all, or for ever. The argument is the time
    /// since its previous call (or since it was scheduled). At most one call per timer per step.
    /// A key already scheduled for the target keeps its callback and takes the new timing.
    /// A timer scheduled from inside a callback first counts time in the next step.
    void schedule(Callback callback, Target target, std::string key, float interval,
                  unsigned repeat = kRepeatForever, float delay = 0, bool paused = false);
    /// Safe from inside any callback, including the timer's own.
    void unschedule(const std::string& key, Target target);
    void unscheduleAllForTarget(Target target);
    bool isScheduled(const std::string& key, Target target) const;

    // ---- per-frame updates -----------------------------------------------------------------
    /// Calls `callback(dt)` every step; lower priorities first, ties in order of scheduling.
    /// Per-frame updates run before timers. One update per target.
    void scheduleUpdate(Callback callback, Target target, int priority = 0, bool paused = false);
    void unscheduleUpdate(Target target);

    // ---- pause -----------------------------------------------------------------------------
    /// A paused target's timers and update neither run nor count time. Pausing applies to what
    /// the target has scheduled now; later schedules take their own `paused` argument (nodes
    /// pass their own state).
    void pauseTarget(Target target);
    void resumeTarget(Target target);
    /// Removes the target's timers and update.
    void unscheduleAll(Target target);

    /// Advances every timer and update by `dt` seconds.
    void update(float dt);

private:
    struct Timer;
    struct Update;
    /// What one target has scheduled and is still live: its timers (in order of scheduling) and
    /// its update. Lets per-target work skip everyone else's timers.
    struct Scheduled {
        const Scheduler* owner;
        const void* address;
        void** slot;  // the node's field holding this entry; null: the entry is in byTarget_
        std::vector<Timer*> timers;
        Update* update = nullptr;
    };

    /// The node's field for its entry (Node lets the scheduler, not Target, reach it).
    static void** slotOf(const Node* node);
    /// The target's entry, else null.
    Scheduled* find(Target target) const;
    /// The target's entry, made if it has none: in the node's field when it is free.
    Scheduled& entry(Target target);
    /// Drops the entry once it holds nothing.
    void forgetIfEmpty(Scheduled* entry);
    Timer* findTimer(const std::string& key, Target target) const;
    /// Marks a live timer or update dead and takes it out of its target's entry (leaving the
    /// entry in place; forgetIfEmpty drops it). Outside an update its callback goes at once.
    void kill(Timer* timer);
    /// The same for a timer already out of its target's entry.
    void retire(Timer* timer);
    void kill(Update* update);
    /// Frees dead entries once they are at least half of the lists, so that removing one
    /// target's timers costs the same however many others there are.
    void sweepIfWorthIt();
    void sweep();
    void sortUpdates();

    std::vector<std::unique_ptr<Timer>> timers_;    // in order of scheduling; dead ones swept
    std::vector<std::unique_ptr<Update>> updates_;  // by priority, stable (once sorted)
    // Entries of targets that are not nodes (or whose field another scheduler holds). Lookup
    // only, never iterated: pointer order is not deterministic.
    std::unordered_map<const void*, Scheduled> byTarget_;
    std::size_t dead_ = 0;  // dead timers and updates not yet swept
    bool updating_ = false;
    bool needsSweep_ = false;
    bool needsSort_ = false;  // an update was appended out of priority order
};

}  // namespace eng
