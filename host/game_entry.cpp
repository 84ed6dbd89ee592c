// The lumo program's hand-over to the game: the start-up hook, the application's launch, and
// the hooks through which the runner and the Java side's stand-in reach the game.
#include "app/LumoApplication.h"
#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoLocalManager.h"
#include "app/LumoSDKManager.h"
#include "app/LumoScreenManager.h"
#include "engine/platform/Application.h"
#include "framework/LumoBaseView.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "host/GameEntry.h"
#include "host/TestScreen.h"

namespace eng::host {
namespace {
LumoBaseView* currentView() {
    return dynamic_cast<LumoBaseView*>(LumoMainLayer::getInstance()->getUINode());
}
}  // namespace

GameHooks startGame() {
    lumoStartUp();
    Application* app = Application::getInstance();
    app->onGlContextAttributes();
    app->onLaunched();

    GameHooks hooks = GameHooks::defaults();  // layers are found by name in the running scene
    hooks.screenView = [] { return static_cast<Node*>(currentView()); };
    hooks.screenNode = []() -> Node* {
        LumoBaseView* view = currentView();
        return view ? view->getUINode() : nullptr;
    };
    hooks.screenBgNode = []() -> Node* {
        LumoBaseView* view = currentView();
        return view ? view->getUIBgNode() : nullptr;
    };
    hooks.changeScene = [](int id) { LumoScreenManager::getInstance()->changeScene(id, true); };
    hooks.testScreen = [] {
        // As a screen change does, without the transition: the old screen and whatever was on
        // the effect layer go, and the HUD shows.
        if (LumoEffectLayer* effect = LumoEffectLayer::getInstance()) {
            effect->setIsScreenStar(false);
            effect->removeAllChildren(true);
        }
        LumoMainLayer* main = LumoMainLayer::getInstance();
        main->removeAllChildren(true);
        main->setUINode(nullptr);
        main->addUINode(createFrameworkTestScreen());
        if (LumoButtonLayer* hud = LumoButtonLayer::getInstance()) hud->setVisible(true);
    };
    hooks.currentScene = [] {
        return static_cast<int>(LumoScreenManager::getInstance()->currentScene);
    };
    hooks.coins = [] { return LumoData::getInstance()->getCoinNum(); };
    hooks.setCoins = [](int n) {
        LumoData::getInstance()->setCoinNum(n);
        LumoLocalManager::getInstance()->onWriteLocal();
    };
    hooks.javaRewardReady = [] { LumoSDKManager::onRewardVideoSuccess(); };
    hooks.javaRewardClosed = [] { LumoSDKManager::onRewardVideoClose(); };
    return hooks;
}

void stopGame() {
    lumoShutDown();
}

}  // namespace eng::host
