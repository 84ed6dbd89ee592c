/*
 * Makes the hook bundle from lumoGameHooks() once and hands every caller that same copy.
 */
#include "app/LumoHooks.h"

const LumoHooks& lumoHooks() {
    static const LumoHooks hooks = lumoGameHooks();
    return hooks;
}
