#include "framework/LumoButtonLayer.h"

#include "app/LumoLayers.h"
#include "app/LumoScreenManager.h"

namespace {
LumoButtonLayer* g_hud = nullptr;
}

LumoButtonLayer* LumoButtonLayer::getInstance() {
    return lumoLayerInstance(g_hud, "hud");
}
void LumoButtonLayer::resetForTest() {
    lumoLayerReset(g_hud);
}

void LumoButtonLayer::changeScene() {
    int scene = LumoScreenManager::getInstance()->currentScene;
    setVisible(scene != 1 && scene != 2);
}
