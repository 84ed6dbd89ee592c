/*
 * Keeps listeners in two registries, by fixed priority and by node, and flattens them into one
 * cached order of service when a dispatch needs it. Changes to the registry drop that order, and a
 * new tree version makes it stale, so the next dispatch rebuilds it. A dispatch walks its own
 * reference to the order and checks each entry just before calling it, which lets callbacks add,
 * remove or dispatch again. A touch that begins records its claimers under the finger id, and
 * later phases go to those claimers alone.
 */
#include "engine/input/EventDispatcher.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/base/Log.h"
#include "engine/platform/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace eng {

EventDispatcher::EventDispatcher() = default;

// Leaves no listener believing it is still registered with a dispatcher that is gone.
EventDispatcher::~EventDispatcher() {
    removeAllListeners();
}

// ---- registration ----------------------------------------------------------------------------

bool EventDispatcher::registerListener(EventListener* listener, Node* node, int priority) {
    assert(listener && "registering a null listener");
    if (!listener) return false;
    if (listener->isRegistered()) {
        assert(false && "listener already registered");
        logf("event dispatcher: listener already registered; not added again");
        return false;
    }
    // Numbers start at 1 and are not handed out twice, so 0 can mean unregistered, and an entry
    // made before a removal does not match the same listener added again.
    listener->registration_ = nextRegistration_++;
    listener->target_ = node;
    listener->fixedPriority_ = priority;
    // Copied here because the pause calls only reach listeners already in the registry; one added
    // to a paused node would otherwise be served at once.
    listener->paused_ = node && node->isPaused();
    listener->orderIndex_ = EventListener::kNotOrdered;
    // Only registered listeners are in the order, so dropping it destroys nothing.
    order_.reset();
    return true;
}

void EventDispatcher::addListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    assert(node && "scene-graph listener without a node");
    if (!node) return;
    // Registering comes first so that a refused listener never enters the list. The 0 is only a
    // filler: a listener with a node is placed by the tree.
    if (!registerListener(listener, node, 0)) return;
    byNode_[node].emplace_back(listener);
}

void EventDispatcher::addListenerWithFixedPriority(EventListener* listener, int priority) {
    if (priority == 0) {
        assert(false && "fixed priority 0 is reserved for the scene graph");
        logf("event dispatcher: fixed priority 0 is not allowed; listener not added");
        return;
    }
    if (!registerListener(listener, nullptr, priority)) return;
    fixed_.emplace_back(listener);
}

void EventDispatcher::removeListener(EventListener* listener) {
    if (!listener || !listener->isRegistered()) return;
    // Released last, once the registry is consistent: the listener's captures may own nodes
    // whose destructors call back in here.
    RefPtr<EventListener> keep(listener);
    // Moving the order out leaves order_ null, which forces a rebuild, and keeps the entries'
    // references alive until the function returns.
    std::shared_ptr<const Order> stale = std::move(order_);
    auto same = [listener](const RefPtr<EventListener>& l) { return l.get() == listener; };
    if (Node* node = listener->target_) {
        auto it = byNode_.find(node);
        if (it != byNode_.end()) {
            std::erase_if(it->second, same);
            if (it->second.empty()) byNode_.erase(it);
        }
    } else {
        std::erase_if(fixed_, same);
    }
    forget(listener);
}

void EventDispatcher::removeAllListeners() {
    // Both registries are emptied into a local list before any listener is forgotten. The
    // references go when the function returns, so a destructor that calls back in finds empty
    // registries.
    std::vector<RefPtr<EventListener>> removed = std::move(fixed_);
    fixed_.clear();
    for (auto& [node, listeners] : byNode_)
        for (auto& listener : listeners)
            removed.push_back(std::move(listener));
    byNode_.clear();
    std::shared_ptr<const Order> stale = std::move(order_);
    for (const RefPtr<EventListener>& listener : removed)
        forget(listener.get());
}

void EventDispatcher::forget(EventListener* listener) {
    // Clearing the number is what stops a dispatch under way: its entries still hold the old one
    // and fail isServable. The registry's reference is not released here; callers hold one across
    // this call.
    listener->registration_ = 0;
    listener->target_ = nullptr;
    listener->fixedPriority_ = 0;
    listener->paused_ = false;
    listener->orderIndex_ = EventListener::kNotOrdered;
    dropClaims(listener);
}

void EventDispatcher::dropClaims(const EventListener* listener) {
    // A listener may have claimed several fingers, so all of them are searched. The touches
    // themselves stay down.
    for (auto& [id, down] : down_)
        std::erase_if(down.claimers,
                      [listener](const Entry& e) { return e.listener.get() == listener; });
}

// ---- listeners of a node ---------------------------------------------------------------------

void EventDispatcher::pauseEventListenersForTarget(Node* target) {
    if (!target) return;
    // Only the flag changes and the order stays valid, since isServable reads the flag at
    // delivery. A pause made inside a callback therefore already holds for the listeners still to
    // be served.
    if (auto it = byNode_.find(target); it != byNode_.end())
        for (const RefPtr<EventListener>& listener : it->second)
            listener->paused_ = true;
}

void EventDispatcher::resumeEventListenersForTarget(Node* target) {
    if (!target) return;
    if (auto it = byNode_.find(target); it != byNode_.end())
        for (const RefPtr<EventListener>& listener : it->second)
            listener->paused_ = false;
}

void EventDispatcher::removeEventListenersForTarget(Node* target) {
    if (!target) return;
    auto it = byNode_.find(target);
    if (it == byNode_.end()) return;
    // The map is keyed by the node's address, so the entry has to go before the node does. The
    // listeners are held locally until they are forgotten and the map is consistent again.
    std::vector<RefPtr<EventListener>> removed = std::move(it->second);
    byNode_.erase(it);
    std::shared_ptr<const Order> stale = std::move(order_);
    for (const RefPtr<EventListener>& listener : removed)
        forget(listener.get());
}

// ---- order of service ------------------------------------------------------------------------

std::shared_ptr<const EventDispatcher::Order> EventDispatcher::currentOrder() {
    // A change of scene needs no check of its own: the scenes' exit and entry bump the version.
    if (!order_ || orderTreeVersion_ != Node::treeVersion()) {
        Director* director = Director::instanceIfAny();
        orderTreeVersion_ = Node::treeVersion();
        order_ = buildOrder(director ? director->getRunningScene() : nullptr);
    }
    return order_;
}

std::shared_ptr<const EventDispatcher::Order> EventDispatcher::buildOrder(const Node* scene) {
    std::vector<EventListener*> drawn;
    if (scene && !byNode_.empty()) collectInDrawingOrder(scene, drawn);

    std::vector<EventListener*> fixed;
    fixed.reserve(fixed_.size());
    for (const RefPtr<EventListener>& listener : fixed_) {
        listener->orderIndex_ = EventListener::kNotOrdered;
        fixed.push_back(listener.get());
    }
    std::stable_sort(fixed.begin(), fixed.end(),
                     [](const EventListener* a, const EventListener* b) {
                         return a->fixedPriority_ < b->fixedPriority_;
                     });
    // Listeners on nodes outside the running scene keep no place.
    for (const auto& [node, listeners] : byNode_)
        for (const RefPtr<EventListener>& listener : listeners)
            listener->orderIndex_ = EventListener::kNotOrdered;

    // With fixed priorities 3, -5 and -1, and listeners on node A and on node B drawn after it,
    // the order is -5, -1, B, A, 3. Touch and key listeners go to separate lists, each keeping
    // this sequence.
    auto order = std::make_shared<Order>();
    auto place = [&order](EventListener* listener) {
        std::vector<Entry>& list =
            listener->type_ == EventListener::Type::Touch ? order->touch : order->key;
        // The size before the push is the entry's own position. Indices count within one list, so
        // they may only be compared between listeners of the same type.
        listener->orderIndex_ = list.size();
        list.push_back(Entry{RefPtr<EventListener>(listener), listener->registration_});
    };
    // Priority 0 is refused at registration, so this splits the sorted list exactly into those
    // served before the scene graph and those served after it.
    auto firstPositive = std::find_if(fixed.begin(), fixed.end(),
                                      [](const EventListener* l) { return l->fixedPriority_ > 0; });
    std::for_each(fixed.begin(), firstPositive, place);
    // Front to back: the node drawn last and, on one node, the listener added last go first.
    std::for_each(drawn.rbegin(), drawn.rend(), place);
    std::for_each(firstPositive, fixed.end(), place);
    return order;
}

// Mirrors Node::visit, so that touches reach what the player sees on top first.
void EventDispatcher::collectInDrawingOrder(const Node* node,
                                            std::vector<EventListener*>& out) const {
    // Children with negative z come before the node itself, the others after it, so this relies on
    // the children being sorted by z. Children at -1, 0 and 2 give -1, the node, 0, 2; buildOrder
    // walks that backwards and serves 2 first.
    const std::vector<Node*>& children = node->getSortedChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        collectInDrawingOrder(children[i], out);
    if (auto it = byNode_.find(node); it != byNode_.end())
        for (const RefPtr<EventListener>& listener : it->second)
            out.push_back(listener.get());
    for (; i < children.size(); ++i)
        collectInDrawingOrder(children[i], out);
}

bool EventDispatcher::isServable(const Entry& entry) {
    const EventListener* listener = entry.listener.get();
    // The registration first: a destroyed node has unregistered its listeners, so the target is
    // read only while it is alive.
    if (listener->registration_ != entry.registration) return false;
    // Read at each delivery rather than stored in the order, so disabling a listener needs no
    // rebuild. A listener with no target has a fixed priority and does not depend on any node
    // running.
    if (!listener->enabled_ || listener->paused_) return false;
    return !listener->target_ || listener->target_->isRunning();
}

// ---- delivery --------------------------------------------------------------------------------

void EventDispatcher::dispatchTouch(TouchPhase phase, int id, Vec2 worldLocation) {
    static constexpr const char* kPhaseNames[] = {"began", "moved", "ended", "cancelled"};
    Trace& trace = Trace::getInstance();
    if (trace.isOpen()) {
        // The name is picked by the phase's numeric value, so the array must stay in the order of
        // the enum.
        trace.emit("touch", {{"phase", kPhaseNames[static_cast<int>(phase)]},
                             {"x", worldLocation.x},
                             {"y", worldLocation.y}});
    }
    if (phase != TouchPhase::Began) {
        touchFollowUp(phase, id, worldLocation);
        return;
    }
    // The host lost the end of this finger; its claimers must not wait for it for ever.
    if (auto it = down_.find(id); it != down_.end())
        touchFollowUp(TouchPhase::Cancelled, id, it->second.touch->getLocation());
    touchBegan(id, worldLocation);
}

void EventDispatcher::touchBegan(int id, Vec2 location) {
    RefPtr<Touch> touch(new Touch(id, location));
    touch->release();  // the handle keeps the only reference, off the autorelease pool
    // Entered before any callback runs, so that claims have a place to go and a nested dispatch
    // for this finger finds it down.
    down_[id] = DownTouch{touch, {}};

    std::shared_ptr<const Order> order = currentOrder();
    Event event = Event::forTouch(TouchPhase::Began);
    for (const Entry& entry : order->touch) {
        if (!isServable(entry)) continue;
        auto* listener = static_cast<TouchListener*>(entry.listener.get());
        if (!listener->onTouchBegan) continue;
        event.currentTarget_ = listener->target_;
        if (!listener->onTouchBegan(touch.get(), &event)) continue;
        // A listener removed by its own callback takes no claim, yet still hides the touch when
        // it swallows: it did take it.
        if (listener->registration_ == entry.registration) {
            // Looked up again after the callback, which may have ended this finger or begun it
            // anew under the same id. Comparing the touch object keeps the claim off a successor.
            auto it = down_.find(id);
            if (it != down_.end() && it->second.touch == touch)
                it->second.claimers.push_back(entry);
        }
        // If A claims without swallowing, B declines and C claims and swallows, the claimers are A
        // and C, and a listener after C never sees the touch.
        if (listener->isSwallowTouches()) break;
    }
}

void EventDispatcher::touchFollowUp(TouchPhase phase, int id, Vec2 location) {
    auto it = down_.find(id);
    if (it == down_.end()) return;
    RefPtr<Touch> touch = it->second.touch;
    std::vector<Entry> claimers;
    // A move works on a copy, because callbacks can change the stored claimers while the loop
    // runs. An end or cancel takes them and erases the finger first, so a callback may begin the
    // same id afresh.
    if (phase == TouchPhase::Moved) {
        claimers = it->second.claimers;
    } else {
        claimers = std::move(it->second.claimers);
        down_.erase(it);
    }
    // Done even when nobody claimed the touch, so that a later cancel reports the latest place.
    touch->moveTo(location);
    if (claimers.empty()) return;

    currentOrder();  // brings every listener's place up to date
    // Drops claimers registered anew since their claim and those on nodes outside the running
    // scene. For a move this trims only the copy, so the stored claim remains and counts again if
    // the node returns.
    std::erase_if(claimers, [](const Entry& e) {
        return e.listener->registration_ != e.registration ||
               e.listener->orderIndex_ == EventListener::kNotOrdered;
    });
    // Claims were stored in the order at the time of Began. Sorting by the current places means a
    // node raised to the front since then is served first.
    std::stable_sort(claimers.begin(), claimers.end(), [](const Entry& a, const Entry& b) {
        return a.listener->orderIndex_ < b.listener->orderIndex_;
    });

    Event event = Event::forTouch(phase);
    for (const Entry& entry : claimers) {
        if (!isServable(entry)) continue;
        auto* listener = static_cast<TouchListener*>(entry.listener.get());
        // Bound by reference, so the function is not copied for each event; this is why a callback
        // must not replace itself while running.
        const auto& callback = phase == TouchPhase::Moved   ? listener->onTouchMoved
                               : phase == TouchPhase::Ended ? listener->onTouchEnded
                                                            : listener->onTouchCancelled;
        if (callback) {
            event.currentTarget_ = listener->target_;
            callback(touch.get(), &event);
        }
        // Swallowing stops the later claimers even when this listener has no callback for the
        // phase.
        if (listener->isSwallowTouches()) break;
    }
}

bool EventDispatcher::dispatchKey(int keyCode, bool pressed) {
    std::shared_ptr<const Order> order = currentOrder();
    Event event = Event::forKey(keyCode, pressed);
    bool handled = false;
    for (const Entry& entry : order->key) {
        if (!isServable(entry)) continue;
        auto* listener = static_cast<KeyListener*>(entry.listener.get());
        const auto& callback = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        // Checked before handled is set: a listener with only onKeyReleased leaves a press
        // unhandled. Once a callback has run the key counts as handled, as it returns nothing to
        // say otherwise.
        if (!callback) continue;
        event.currentTarget_ = listener->target_;
        callback(keyCode, &event);
        handled = true;
    }
    return handled;
}

}  // namespace eng
