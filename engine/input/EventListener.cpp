/*
 * Creates touch and key listeners, which the autorelease pool's drain deletes unless something has
 * retained them.
 */
#include "engine/input/EventListener.h"

namespace eng {

TouchListener* TouchListener::create() {
    // The constructor is private, so makeAutoreleased could not call it.
    auto* listener = new TouchListener();
    listener->autorelease();
    return listener;
}

KeyListener* KeyListener::create() {
    auto* listener = new KeyListener();
    listener->autorelease();
    return listener;
}

}  // namespace eng
