// The base classes of actions: timed changes of a node that the action manager steps once per
// frame. Actions are reference counted: the manager retains the actions it runs and a composite
// retains its children; an action never owns its target. Main thread only.
#pragma once

#include "engine/base/Ref.h"

namespace eng {

class ActionManager;
class Node;

class Action : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    // ---- copies ----------------------------------------------------------------------------
    /// A fresh, unstarted, autoreleased copy with the same settings. The tag is not copied.
    virtual Action* clone() const = 0;
    /// A new autoreleased action that plays this one backwards, or null where that has no
    /// meaning: actions towards an absolute value (MoveTo, FadeTo, ...) have no way back.
    virtual Action* reverse() const = 0;

    // ---- running ---------------------------------------------------------------------------
    /// Binds the action to `target` (not owned) and resets its progress; a running action
    /// restarts. The manager calls this when the action is run, a composite when a child's time
    /// begins. A null target is a programming error (asserted) and leaves the action idle.
    void startWithTarget(Node* target);
    /// Ends the run: the action lets go of its target and step() and update() do nothing until
    /// it is started again. Safe from inside the action's own step (a callback stopping it);
    /// stopping an action that is not running does nothing.
    void stop();
    /// Advances the action by `dt` seconds of game time. Does nothing while not running.
    void step(float dt);
    /// Puts the target in the state of progress `t` (0 at the start, 1 at the end; easing may
    /// pass values outside [0, 1]). Does nothing while not running.
    void update(float t);
    /// True when the run has nothing left to do: an interval that reached its end, an instant
    /// action that ran. RepeatForever never is.
    virtual bool isDone() const = 0;
    /// True from startWithTarget until stop (or until its target is destroyed).
    bool isRunning() const { return target_ != nullptr; }
    /// The node the action runs on; null while not running. Not owned.
    Node* getTarget() const { return target_; }

    // ---- identity --------------------------------------------------------------------------
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    /// Float steps of 1/60 s sum to a hair off round durations; an end within this many
    /// seconds counts as reached, so that a 0.3 s action ends on the 18th frame, not the 19th.
    static constexpr double kTimeSlack = 1e-6;

    Action() = default;
    ~Action() override = default;

    /// Hooks of the run, called only while running. `onStop` gets the target the action ran on
    /// (getTarget() is already null, so that a stop re-entered from inside it does nothing).
    virtual void onStart() {}
    virtual void onStop(Node* /*target*/) {}
    virtual void onStep(float dt) = 0;
    virtual void onUpdate(float t) = 0;
    /// The target is being destroyed: forget it without touching it. Composites pass this on.
    virtual void onAbandon() {}

    /// Changes at every start. A composite notes it before driving a child, then checks
    /// interrupted(): a callback may have stopped it, or stopped and restarted it, meanwhile.
    unsigned currentRun() const { return run_; }
    bool interrupted(unsigned run) const { return target_ == nullptr || run_ != run; }
    static void abandonChild(Action* child) { child->abandon(); }

    /// Hands a new action to the autorelease pool: what every create() returns.
    template <typename T>
    static T* autoreleased(T* action) {
        action->autorelease();
        return action;
    }

private:
    friend class ActionManager;
    void abandon();

    Node* target_ = nullptr;
    unsigned run_ = 0;
    int tag_ = kInvalidTag;
};

/// An action with a known length in seconds.
class FiniteTimeAction : public Action {
public:
    /// Seconds from start to end; 0 for instant actions.
    float getDuration() const { return static_cast<float>(duration_); }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override = 0;

protected:
    /// Negative durations count as 0.
    explicit FiniteTimeAction(double duration) : duration_(duration > 0 ? duration : 0) {}

    double duration_;
};

/// An action spread over its duration. Elapsed time is kept in double; the first step after
/// the start already counts its dt, so a 1 s action run before a frame is done after 60 frames.
class IntervalAction : public FiniteTimeAction {
public:
    IntervalAction* clone() const override = 0;
    IntervalAction* reverse() const override = 0;
    /// True once the elapsed time reaches the duration (within kTimeSlack).
    bool isDone() const override;
    /// Seconds stepped since the start.
    double getElapsed() const { return elapsed_; }

protected:
    explicit IntervalAction(double duration) : FiniteTimeAction(duration) {}

    /// Overrides call the base first.
    void onStart() override;
    void onStep(float dt) override;
    /// Brings the action to `seconds` after its start (the duration once done). The default
    /// calls update with the fraction; composites override it to keep time in double.
    virtual void advanceTo(double seconds);

    double elapsed_ = 0;
};

/// An action with no length: it does its one thing on its first step, or when its turn comes
/// in a composite, once per start.
class InstantAction : public FiniteTimeAction {
public:
    InstantAction* clone() const override = 0;
    InstantAction* reverse() const override = 0;
    bool isDone() const override { return performed_; }

protected:
    InstantAction() : FiniteTimeAction(0) {}

    /// The one thing. The target may be detached or destroyed by what it does, so an override
    /// touches it only before doing anything that may call back into the game.
    virtual void perform() = 0;

    /// Overrides call the base first.
    void onStart() override { performed_ = false; }
    void onStep(float dt) override;
    void onUpdate(float t) override;

private:
    bool performed_ = false;
};

}  // namespace eng
