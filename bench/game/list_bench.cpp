// A finger scrolling a 17-icon list up and down over a screen background: one 1/60 s step per
// iteration, with a move of the finger and a frame drawn by SDL's software renderer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LumoApplication.h"
#include "app/LumoScreenManager.h"
#include "engine/audio/SilentAudio.h"
#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoListView.h"
#include "framework/LumoReaderManager.h"
#include "game_bench.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 680;
constexpr int kIcons = 17;  // the longest list of the game: the mother's clothes

class BenchList : public LumoListView {
public:
    static BenchList* create() { return eng::makeAutoreleased<BenchList>(); }
    void onRun() override {
        eng::Node* ui = LumoReaderManager::getNodeFromStudio("frame_list_0.csb", ALIGN_RIGHT_BOTTOM,
                                                             SCALE_FULL_Y);
        setUINode(ui);
        addChild(ui);
    }
};

void BM_ListScroll(benchmark::State& state) {
    lumo::bench::GameBench game("list_bench", true);
    eng::SdlRenderer* renderer = game.getRenderer();
    if (!renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    eng::Director* director = eng::Director::getInstance();
    eng::Scene* scene = eng::Scene::create();
    director->runWithScene(scene);

    eng::Sprite* background = eng::Sprite::create("common/loading.png");
    background->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(background);
    BenchList* list = BenchList::create();
    std::vector<LumoListIconView*> icons;
    for (int i = 0; i < kIcons; ++i) {
        LumoListIconView* icon = LumoListIconView::create();
        icon->setIconNum(i);
        icon->setListView(list);
        icon->addFile("mn_4/mn_ui/mm/mn_yifu_ui" + std::to_string(i) + ".png", nullptr);
        icons.push_back(icon);
    }
    list->addIconView(&icons, LIST_VERTICAL);
    scene->addChild(list);
    scene->addChild(LumoEffectLayer::getInstance(), 10);
    director->step(1.0f / 60);  // textures are loaded and uploaded here, outside the timing

    eng::Node* strip = list->getUINode()->getChildByName("quyu");
    eng::Size size = strip->getContentSize();
    eng::Vec2 finger = strip->toWorldSpace({size.width / 2, size.height / 2});
    eng::EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->dispatchTouch(eng::TouchPhase::Began, 1, finger);
    // Up and down over 200 points, 6 points a frame: the strip keeps moving and bouncing.
    float step = 6;
    float travelled = 0;
    eng::TableView* table = list->getTableView();
    float lowest = table->getContentOffset().y, highest = lowest;
    for (auto _ : state) {
        travelled += step;
        if (travelled > 200 || travelled < -200) step = -step;
        finger.y += step;
        dispatcher->dispatchTouch(eng::TouchPhase::Moved, 1, finger);
        director->step(1.0f / 60);
        lowest = std::min(lowest, table->getContentOffset().y);
        highest = std::max(highest, table->getContentOffset().y);
    }
    dispatcher->dispatchTouch(eng::TouchPhase::Ended, 1, finger);
    // Proof that the strip really moved: the span of its offsets, in points.
    state.counters["scrolled"] = highest - lowest;
    state.SetLabel(renderer->getBackendName());
}
BENCHMARK(BM_ListScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
