// Actions made of actions: one after another (Sequence), together (Spawn), again and again
// (Repeat, RepeatForever) and backwards (ReverseTime). A composite retains its children and
// drives them with update(t); every create() returns an autoreleased action. An action object
// belongs to one composite (or one run) at a time.
//
// Time only goes forward in a composite: once a child has ended it is not run again within the
// same run, so a composite under ReverseTime or an overshooting ease does not rewind; reverse()
// builds the backward version instead.
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/actions/Action.h"

namespace eng {

class Sequence : public IntervalAction {
public:
    /// Runs `actions` one after another; the duration is the sum of theirs. When a step crosses
    /// the end of a child, that child gets update(1) and stop(), and the next one starts in the
    /// same step with the time left over; instant children run in the step where the child
    /// before them ends (all at once in the first step when there is nothing but instants).
    /// The actions are retained. Null entries are a programming error (asserted, skipped).
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    Sequence* clone() const override;
    /// The children reversed, in reverse order; null if one of them has no reverse.
    Sequence* reverse() const override;

private:
    explicit Sequence(std::vector<RefPtr<FiniteTimeAction>> children);
    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onUpdate(float t) override;
    void advanceTo(double seconds) override;

    std::vector<RefPtr<FiniteTimeAction>> children_;
    std::vector<double> ends_;  // seconds from the start at which each child ends
    std::size_t current_ = 0;   // the child whose time it is; size() once all have ended
};

class Spawn : public IntervalAction {
public:
    /// Runs `actions` together, each at its own pace; the duration is the longest of theirs.
    /// The actions are retained; one listed twice runs as a copy. Null entries are a
    /// programming error (asserted, skipped).
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    Spawn* clone() const override;
    /// Every child reversed; null if one of them has no reverse.
    Spawn* reverse() const override;

private:
    explicit Spawn(std::vector<RefPtr<FiniteTimeAction>> children);
    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onUpdate(float t) override;
    void advanceTo(double seconds) override;

    std::vector<RefPtr<FiniteTimeAction>> children_;
    std::vector<bool> ended_;
};

class Repeat : public IntervalAction {
public:
    /// Runs `action` `times` times in a row, restarting it from the target's state at each
    /// round; time left over at the end of a round goes to the next. An instant action runs
    /// once per round (all rounds in one step). Zero times does nothing. Null when `action` is
    /// null (asserted).
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    Repeat* clone() const override;
    /// The reversed action, as many times; null if it has no reverse.
    Repeat* reverse() const override;

private:
    Repeat(FiniteTimeAction* action, unsigned times);
    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onUpdate(float t) override;
    void advanceTo(double seconds) override;

    RefPtr<FiniteTimeAction> inner_;
    unsigned times_;
    unsigned rounds_ = 0;  // rounds ended in this run
};

class RepeatForever : public Action {
public:
    /// Runs `action` round after round until stopped, carrying time left over into the next
    /// round. An action of no length runs once per step. Null when `action` is null (asserted).
    static RepeatForever* create(IntervalAction* action);
    RepeatForever* clone() const override;
    /// The reversed action for ever; null if it has no reverse.
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }

private:
    explicit RepeatForever(IntervalAction* action) : inner_(action) {}
    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onStep(float dt) override;
    void onUpdate(float) override {}  // no fraction of for ever

    RefPtr<IntervalAction> inner_;
    double roundTime_ = 0;  // seconds into the current round
};

class ReverseTime : public IntervalAction {
public:
    /// Plays `action` backwards: at progress t it is at 1 - t. Suits actions whose state is a
    /// function of t (tweens); see the note on composites above. Null when `action` is null
    /// (asserted).
    static ReverseTime* create(FiniteTimeAction* action);
    ReverseTime* clone() const override;
    /// The action played forwards again (a copy of it, in a one-child sequence when it is
    /// instant).
    IntervalAction* reverse() const override;

private:
    explicit ReverseTime(FiniteTimeAction* action);
    void onStart() override;
    void onStop(Node* target) override;
    void onAbandon() override;
    void onUpdate(float t) override;

    RefPtr<FiniteTimeAction> inner_;
};

}  // namespace eng
