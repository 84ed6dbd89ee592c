/*
 * Turns a screen number into a call of the matching class's static create() and hands the result
 * back as a plain eng::Node. No view is kept here, so a second call with the same number runs
 * create() again, and the caller must test for null before using the result.
 */
#include "scenes/ScreenViews.h"

#include "app/LumoScreenManager.h"
#include "extras/TrophyView.h"
#include "scenes/DressView.h"
#include "scenes/HaiYangQiuView.h"
#include "scenes/HomeView.h"
#include "scenes/MakeCompoteView.h"
#include "scenes/MapView.h"
#include "scenes/MuMaView.h"
#include "scenes/ShaDuiView.h"
#include "scenes/ShowView.h"
#include "scenes/YunDongView.h"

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
        case SCENE_SHUIGUO:
            return MakeCompoteView::create();
        case SCENE_YUNDONG:
            return YunDongView::create();
        case SCENE_DRESS:
            return DressView::create();
        case SCENE_SHOW:
            return ShowView::create();
        case SCENE_TROPHY:
            return TrophyView::create();
        // A number without a case ends here silently: no log line tells that a screen was left
        // out.
        default:
            return nullptr;
    }
}
