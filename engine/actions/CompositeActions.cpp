/*
 * Plays child actions in order, side by side, repeatedly or backwards by starting, updating and
 * stopping them; the children get progress fractions, not steps. `Sequence`, `Spawn` and `Repeat`
 * keep their own place in seconds, and both steps and updates lead to their `advanceTo`.
 * `RepeatForever` counts time per round instead, and `ReverseTime` only mirrors the fraction.
 * Calls into a child may run game code that stops or restarts the composite, so loops note the run
 * number first and return once it no longer matches.
 */
#include "engine/actions/CompositeActions.h"

#include <algorithm>
#include <cassert>

#include "engine/base/Log.h"

namespace eng {

namespace {
// Null entries are left out where asserts are disabled, so the classes below can use their
// children without checking. `what` only names the composite in the log.
std::vector<RefPtr<FiniteTimeAction>> retainAll(FiniteTimeAction* const* first, std::size_t count,
                                                const char* what) {
    std::vector<RefPtr<FiniteTimeAction>> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        assert(first[i] && "null action in a composite");
        if (!first[i]) {
            logf("%s: null action at %zu skipped", what, i);
            continue;
        }
        out.emplace_back(first[i]);
    }
    return out;
}

double sumOfDurations(const std::vector<RefPtr<FiniteTimeAction>>& children) {
    double sum = 0;
    for (const auto& c : children)
        sum += c->getDuration();
    return sum;
}

double longestDuration(const std::vector<RefPtr<FiniteTimeAction>>& children) {
    double longest = 0;
    for (const auto& c : children)
        longest = std::max(longest, double{c->getDuration()});
    return longest;
}

// Every child reversed, or empty with `ok` false when one has no reverse.
std::vector<FiniteTimeAction*> reversedChildren(const std::vector<RefPtr<FiniteTimeAction>>& in,
                                                bool& ok) {
    std::vector<FiniteTimeAction*> out;
    out.reserve(in.size());
    for (const auto& c : in) {
        FiniteTimeAction* r = c->reverse();
        if (!r) {
            ok = false;
            return {};
        }
        out.push_back(r);
    }
    ok = true;
    return out;
}

std::vector<FiniteTimeAction*> clonedChildren(const std::vector<RefPtr<FiniteTimeAction>>& in) {
    std::vector<FiniteTimeAction*> out;
    out.reserve(in.size());
    for (const auto& c : in)
        out.push_back(c->clone());
    return out;
}

// The child's own progress at `seconds` into a span that starts at `start` and lasts `length`.
float fraction(double seconds, double start, double length) {
    // A span without length counts as complete, which also avoids dividing by zero.
    if (length <= 0) return 1;
    return static_cast<float>(std::clamp((seconds - start) / length, 0.0, 1.0));
}
}  // namespace

// ---- Sequence --------------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return autoreleased(new Sequence(retainAll(actions.begin(), actions.size(), "Sequence")));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return autoreleased(new Sequence(retainAll(actions.data(), actions.size(), "Sequence")));
}

// The base is built before the members, so the durations are summed while `children` still holds
// its entries; the move comes after.
Sequence::Sequence(std::vector<RefPtr<FiniteTimeAction>> children)
    : IntervalAction(sumOfDurations(children)), children_(std::move(children)) {
    // Running totals: durations of 1, 0.5 and 2 s give ends of 1, 1.5 and 3.5 s. They are added in
    // the same order as the total, so the last end equals `duration_`.
    double end = 0;
    for (const auto& c : children_)
        ends_.push_back(end += c->getDuration());
}

Sequence* Sequence::clone() const {
    return create(clonedChildren(children_));
}

Sequence* Sequence::reverse() const {
    bool ok = false;
    std::vector<FiniteTimeAction*> reversed = reversedChildren(children_, ok);
    if (!ok) return nullptr;
    // Both the order and each child must be turned round for the whole to run backwards.
    std::reverse(reversed.begin(), reversed.end());
    return create(reversed);
}

void Sequence::onStart() {
    IntervalAction::onStart();
    current_ = 0;
    // Only the first child starts here; the others start when their turn comes. The same object
    // may therefore be listed more than once, since it is stopped before it starts again.
    if (!children_.empty()) children_[0]->startWithTarget(getTarget());
}

void Sequence::onStop(Node*) {
    // Stopping a child that isn't running does nothing, so the loop needs no record of which one
    // is active.
    for (auto& c : children_)
        c->stop();
}

void Sequence::onAbandon() {
    for (auto& c : children_)
        abandonChild(c.get());
}

void Sequence::onUpdate(float t) {
    advanceTo(t >= 1 ? duration_ : std::max(0.0, t * duration_));
}

// One call may finish several children. With children of 1 s and 0.5 s, a jump to 1.2 s completes
// and stops the first, starts the second and updates it to 0.4. `current_` only moves forward
// during a run, so a child that has ended is not played again until the next start.
void Sequence::advanceTo(double seconds) {
    const unsigned run = currentRun();
    while (current_ < children_.size()) {
        FiniteTimeAction* child = children_[current_].get();
        double start = current_ == 0 ? 0 : ends_[current_ - 1];
        double end = ends_[current_];
        if (seconds + kTimeSlack < end) {
            child->update(fraction(seconds, start, end - start));
            return;
        }
        // Each child may run a callback that stops or restarts this sequence: check after each.
        child->update(1);
        if (interrupted(run)) return;
        child->stop();
        if (interrupted(run)) return;
        if (++current_ < children_.size()) {
            children_[current_]->startWithTarget(getTarget());
            if (interrupted(run)) return;
        }
    }
}

// ---- Spawn -----------------------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return autoreleased(new Spawn(retainAll(actions.begin(), actions.size(), "Spawn")));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return autoreleased(new Spawn(retainAll(actions.data(), actions.size(), "Spawn")));
}

Spawn::Spawn(std::vector<RefPtr<FiniteTimeAction>> children)
    : IntervalAction(longestDuration(children)), children_(std::move(children)) {
    // Running together, one object listed twice would be started twice over.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (children_[j] == children_[i]) {
                // Only the later entries are replaced: A, A, A becomes A and two separate clones.
                children_[i] = children_[i]->clone();
                break;
            }
        }
    }
    ended_.assign(children_.size(), false);
}

Spawn* Spawn::clone() const {
    return create(clonedChildren(children_));
}

Spawn* Spawn::reverse() const {
    bool ok = false;
    std::vector<FiniteTimeAction*> reversed = reversedChildren(children_, ok);
    return ok ? create(reversed) : nullptr;
}

void Spawn::onStart() {
    IntervalAction::onStart();
    const unsigned run = currentRun();
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // Cleared per child just before its start, so the action can be run again. If a child's
        // start restarts this spawn, the nested call has already started every child, and the
        // outer loop must leave.
        ended_[i] = false;
        children_[i]->startWithTarget(getTarget());
        if (interrupted(run)) return;
    }
}

void Spawn::onStop(Node*) {
    for (auto& c : children_)
        c->stop();
}

void Spawn::onAbandon() {
    for (auto& c : children_)
        abandonChild(c.get());
}

void Spawn::onUpdate(float t) {
    advanceTo(t >= 1 ? duration_ : std::max(0.0, t * duration_));
}

// Children shorter than the whole end at their own time. With lengths of 1 s and 0.4 s, at 0.5 s
// the first is updated to 0.5 while the second gets its final update, is stopped and is skipped
// from then on.
void Spawn::advanceTo(double seconds) {
    const unsigned run = currentRun();
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (ended_[i]) continue;
        FiniteTimeAction* child = children_[i].get();
        double length = child->getDuration();
        if (seconds + kTimeSlack < length) {
            child->update(fraction(seconds, 0, length));
            if (interrupted(run)) return;
            continue;
        }
        // Marked before the child is called, so a callback that updates this spawn again doesn't
        // end the child twice.
        ended_[i] = true;
        child->update(1);
        if (interrupted(run)) return;
        child->stop();
        if (interrupted(run)) return;
    }
}

// ---- Repeat ----------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    assert(action && "Repeat of null");
    if (!action) return nullptr;
    return autoreleased(new Repeat(action, times));
}

// The length is fixed here: 3 rounds of 0.5 s last 1.5 s. With 0 rounds the duration is 0 and the
// inner action is never started.
Repeat::Repeat(FiniteTimeAction* action, unsigned times)
    : IntervalAction(double{action->getDuration()} * times), inner_(action), times_(times) {}

Repeat* Repeat::clone() const {
    return create(inner_->clone(), times_);
}

Repeat* Repeat::reverse() const {
    FiniteTimeAction* reversed = inner_->reverse();
    return reversed ? create(reversed, times_) : nullptr;
}

void Repeat::onStart() {
    IntervalAction::onStart();
    rounds_ = 0;
    if (times_ > 0) inner_->startWithTarget(getTarget());
}

void Repeat::onStop(Node*) {
    inner_->stop();
}

void Repeat::onAbandon() {
    abandonChild(inner_.get());
}

void Repeat::onUpdate(float t) {
    advanceTo(t >= 1 ? duration_ : std::max(0.0, t * duration_));
}

void Repeat::advanceTo(double seconds) {
    const unsigned run = currentRun();
    const double length = inner_->getDuration();
    while (rounds_ < times_) {
        // Taken from the round count instead of being summed up, so rounding errors don't build up
        // over many rounds.
        double start = length * rounds_;
        // With rounds of 0.5 s, a jump to 1.2 s finishes rounds 0 and 1, then updates round 2,
        // which began at 1 s, to 0.4. If the inner action has no length, this test fails for each
        // round once `seconds` is 0 or more, and all remaining rounds play in one call, bounded by
        // `times_`.
        if (seconds + kTimeSlack < start + length) {
            inner_->update(fraction(seconds, start, length));
            return;
        }
        inner_->update(1);
        if (interrupted(run)) return;
        inner_->stop();
        if (interrupted(run)) return;
        if (++rounds_ < times_) {
            inner_->startWithTarget(getTarget());
            if (interrupted(run)) return;
        }
    }
}

// ---- RepeatForever ---------------------------------------------------------------------------

RepeatForever* RepeatForever::create(IntervalAction* action) {
    assert(action && "RepeatForever of null");
    if (!action) return nullptr;
    return autoreleased(new RepeatForever(action));
}

RepeatForever* RepeatForever::clone() const {
    return create(inner_->clone());
}

RepeatForever* RepeatForever::reverse() const {
    IntervalAction* reversed = inner_->reverse();
    return reversed ? create(reversed) : nullptr;
}

void RepeatForever::onStart() {
    roundTime_ = 0;
    inner_->startWithTarget(getTarget());
}

void RepeatForever::onStop(Node*) {
    inner_->stop();
}

void RepeatForever::onAbandon() {
    abandonChild(inner_.get());
}

void RepeatForever::onStep(float dt) {
    const unsigned run = currentRun();
    const double length = inner_->getDuration();
    roundTime_ += dt;
    // A round no longer than the slack would end over and over within one step: one per step.
    const bool oneRoundPerStep = length <= kTimeSlack;
    // A long step may close several rounds. With a length of 0.5 s and 0.4 s already played, a
    // step of 0.7 s makes 1.1 s: two rounds end, 0.1 s is left, and the new round is updated to
    // 0.2.
    while (oneRoundPerStep || roundTime_ + kTimeSlack >= length) {
        inner_->update(1);
        if (interrupted(run)) return;
        inner_->stop();
        if (interrupted(run)) return;
        // Carrying the remainder over keeps the rounds in time with the clock. It can be a hair
        // below 0 when the slack ended the round early; `fraction` clamps that to 0.
        roundTime_ = oneRoundPerStep ? 0 : roundTime_ - length;
        inner_->startWithTarget(getTarget());
        if (interrupted(run) || oneRoundPerStep) return;
    }
    inner_->update(fraction(roundTime_, 0, length));
}

// ---- ReverseTime -----------------------------------------------------------------------------

ReverseTime* ReverseTime::create(FiniteTimeAction* action) {
    assert(action && "ReverseTime of null");
    if (!action) return nullptr;
    return autoreleased(new ReverseTime(action));
}

ReverseTime::ReverseTime(FiniteTimeAction* action)
    : IntervalAction(action->getDuration()), inner_(action) {}

ReverseTime* ReverseTime::clone() const {
    return create(inner_->clone());
}

// Backwards twice is forwards, so a copy of the inner action will do and no child needs a reverse
// of its own. An instant action isn't an `IntervalAction`, so it is wrapped in a sequence of one
// to fit the return type.
IntervalAction* ReverseTime::reverse() const {
    FiniteTimeAction* forward = inner_->clone();
    if (auto* interval = dynamic_cast<IntervalAction*>(forward)) return interval;
    return Sequence::create({forward});
}

void ReverseTime::onStart() {
    IntervalAction::onStart();
    // The inner action stays started for the whole run and is stopped only with this one, because
    // it may be updated at any time until then.
    inner_->startWithTarget(getTarget());
}

void ReverseTime::onStop(Node*) {
    inner_->stop();
}

void ReverseTime::onAbandon() {
    abandonChild(inner_.get());
}

void ReverseTime::onUpdate(float t) {
    // A quarter of the way through, the inner action is put at 0.75; at the end it gets exactly 0,
    // its starting state.
    inner_->update(1 - t);
}

}  // namespace eng
