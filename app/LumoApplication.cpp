#include "app/LumoApplication.h"

#include <memory>

#include "app/LumoData.h"
#include "app/LumoHooks.h"
#include "app/LumoLayers.h"
#include "app/LumoMain.h"
#include "app/LumoScenes.h"
#include "app/LumoScreenManager.h"
#include "app/LumoScreenTable.h"
#include "app/LumoSoundManager.h"
#include "engine/base/Log.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Director.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"

namespace {
std::unique_ptr<LumoMain> g_main;
std::unique_ptr<LumoApplication> g_application;
}  // namespace

bool LumoApplication::onLaunched() {
    eng::Director* director = eng::Director::getInstance();
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);
    // The screen table is the game's own: a fault in it is a programmer's, told once here.
    for (const std::string& fault : checkScreenTable(lumoScreens()))
        eng::logf("%s", fault.c_str());
    g_main = std::make_unique<LumoMain>();
    g_main->onRun();
    LumoScreenManager::getInstance()->changeScene(SCENE_LOGO, true);
    return true;
}

void LumoApplication::onBackground() {
    eng::Director::getInstance()->stopAnimation();
    // The system may end a process in the background without a word: saves that could not
    // be written yet (a full or locked device) get one more try while there is time.
    eng::SettingsStore::flushInstance();
}

void LumoApplication::onForeground() {
    eng::Director::getInstance()->startAnimation();
}

extern "C" void lumoStartUp() {
    eng::logf("main: lumoStartUp");
    if (!g_application) g_application = std::make_unique<LumoApplication>();
}

void lumoShutDown() {
    eng::SettingsStore::flushInstance();  // the last try for saves held back
    LumoBgLayer::resetForTest();
    LumoMainLayer::resetForTest();
    LumoButtonLayer::resetForTest();
    LumoUiLayer::resetForTest();
    LumoEffectLayer::resetForTest();
    LumoMiniGameLayer::resetForTest();
    LumoScreenManager::resetForTest();
    LumoSoundManager::resetForTest();
    LumoData::resetForTest();
    lumoHooks().resetForTest();
    g_main.reset();
    g_application.reset();
}
