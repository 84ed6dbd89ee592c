/*
 * Starts the run: registers the search paths, runs an empty scene, then fills it with the layer
 * singletons in array order. A layer whose getInstance() gives null is left out.
 */
#include "app/LumoMain.h"

#include "app/LumoLayers.h"
#include "app/LumoLocalManager.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"

void LumoMain::onRun() {
    eng::FileUtils& files = eng::FileUtils::getInstance();
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    // Read before the array below asks for the layers, so one that is built by that call already
    // finds the saved values.
    LumoLocalManager::getInstance()->onReadLocal();
    eng::Node* layers[] = {LumoBgLayer::getInstance(),     LumoMainLayer::getInstance(),
                           LumoButtonLayer::getInstance(), LumoUiLayer::getInstance(),
                           LumoEffectLayer::getInstance(), LumoMiniGameLayer::getInstance()};
    for (eng::Node* layer : layers)
        if (layer) scene->addChild(layer);
}
