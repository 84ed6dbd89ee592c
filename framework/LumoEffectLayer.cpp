#include "framework/LumoEffectLayer.h"

#include "app/LumoLayers.h"

namespace {
LumoEffectLayer* g_effect = nullptr;
}

LumoEffectLayer* LumoEffectLayer::getInstance() {
    return lumoLayerInstance(g_effect, "effect");
}
void LumoEffectLayer::resetForTest() {
    lumoLayerReset(g_effect);
}
