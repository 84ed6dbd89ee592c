/*
 * Counts references on each object and keeps the pool of pending releases; an object deletes
 * itself at zero, which a pool drain may cause.
 */
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace eng {

Ref::~Ref() = default;

void Ref::retain() {
    assert(refCount_ > 0 && "retain of a deleted object");
    ++refCount_;
}

void Ref::release() {
    assert(refCount_ > 0 && "release of a deleted object");
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    // The count does not change: the pool takes over one reference, so adding an object twice
    // releases it twice.
    AutoreleasePool::getInstance().addObject(this);
    return this;
}

AutoreleasePool& AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::clear() {
    // Swap first: a destructor may autorelease again, and those objects go in this drain too.
    while (!objects_.empty()) {
        std::vector<Ref*> pending;
        pending.swap(objects_);
        for (Ref* object : pending)
            object->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace eng
