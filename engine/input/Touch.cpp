/*
 * Creates touches whose first reference the autorelease pool gives up.
 */
#include "engine/input/Touch.h"

namespace eng {

Touch* Touch::create(int id, Vec2 location) {
    auto* touch = new Touch(id, location);
    touch->autorelease();
    return touch;
}

}  // namespace eng
