#include "scenes/ScreenViews.h"

#include "app/LumoScreenManager.h"
#include "scenes/HomeView.h"

eng::Node* createScreenView(int scene) {
    switch (scene) {
        case SCENE_HOME:
            return HomeView::create();
        default:
            return nullptr;
    }
}
