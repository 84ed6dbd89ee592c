#include "scenes/ScreenViews.h"

#include "app/LumoScreenManager.h"
#include "scenes/HaiYangQiuView.h"
#include "scenes/HomeView.h"
#include "scenes/MapView.h"
#include "scenes/MuMaView.h"
#include "scenes/ShaDuiView.h"

eng::Node* createScreenView(int scene) {
    switch (scene) {
        case SCENE_HOME:
            return HomeView::create();
        case SCENE_MAP:
            return MapView::create();
        case SCENE_PLAYGROUND:
            return PlaygroundView::create();
        case SCENE_HAIYANGQIU:
            return HaiYangQiuView::create();
        case SCENE_MUMA:
            return MuMaView::create();
        case SCENE_SHADUI:
            return ShaDuiView::create();
        default:
            return nullptr;
    }
}
