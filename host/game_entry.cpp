// The lumo program's hand-over to the game: the start-up hook, the application's launch, and
// the hooks through which the runner and the Java side's stand-in reach the game.
#include "app/LumoApplication.h"
#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoLocalManager.h"
#include "app/LumoSDKManager.h"
#include "app/LumoScreenManager.h"
#include "app/LumoScreenTable.h"
#include "engine/base/Log.h"
#include "engine/io/SettingsStore.h"
#include "engine/platform/Application.h"
#include "framework/LumoBaseView.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoEffectLayer.h"
#include "host/GameEntry.h"
#include "host/TestScreen.h"
#include "minigames/DaDiShuView.h"
#include "minigames/JieShuiGuoView.h"
#include "minigames/RongPingZiView.h"

namespace eng::host {
namespace {
LumoBaseView* currentView() {
    return dynamic_cast<LumoBaseView*>(LumoMainLayer::getInstance()->getUINode());
}

std::string miniGameName() {
    LumoMiniGameLayer* layer = LumoMiniGameLayer::getInstance();
    for (Node* child : layer ? layer->getChildren() : std::vector<Node*>{}) {
        if (dynamic_cast<DaDiShuView*>(child)) return "dadishu";
        if (dynamic_cast<JieShuiGuoView*>(child)) return "jieshuiguo";
        if (dynamic_cast<RongPingZiView*>(child)) return "rongpingzi";
    }
    return "";
}

// The first saved key whose value in the store differs from memory's.
std::string savedStateMismatch() {
    SettingsStore& store = SettingsStore::getInstance();
    for (const auto& [key, memory] : LumoLocalManager::getInstance()->getSavedValues()) {
        int saved = store.getInt(key, memory == 0 ? 1 : 0);  // a missing key differs too
        if (saved != memory)
            return key + ": memory " + std::to_string(memory) + ", store " + std::to_string(saved);
    }
    return "";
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
    for (const LumoScreen& screen : lumoScreens())
        hooks.screens.push_back({screen.number, screen.name, screen.hud});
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
    hooks.miniGame = miniGameName;
    hooks.savedStateMismatch = savedStateMismatch;
    hooks.javaRewardReady = [] { LumoSDKManager::onRewardVideoSuccess(); };
    hooks.javaRewardClosed = [] { LumoSDKManager::onRewardVideoClose(); };
    return hooks;
}

void stopGame() {
    lumoShutDown();
    // The counts of problems met more than once, as the run ends.
    flushRepeatedLogs();
}

}  // namespace eng::host
