/*
 * Holds one fixed row per screen and hands the rows out as a read-only span. Each row pairs a
 * screen number with a function that builds its view, so a reader of the table can build a screen
 * without knowing its class. The remaining columns are plain data: ads, popups, HUD, where next
 * and last lead, and the map or ride position. The code keeps no mutable state and calls for no
 * set-up before the table is read.
 */
#include "scenes/ScreenTable.h"

#include "app/LoadingView.h"
#include "app/LumoScenes.h"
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

namespace {

// Gives every view class a builder of one common type. The create functions return different
// pointer types, so their addresses could not share a column; each instance of this template
// returns eng::Node* and can.
template <typename View>
eng::Node* make() {
    // The conversion to the base pointer happens here, so View must derive from eng::Node and its
    // full definition must be included above.
    return View::create();
}

using Ad = LumoInterstitial;

// clang-format off
constexpr LumoScreen kScreens[] = {
//   number            name         view                    banner ad             welcome trophyPopup hud    next              last         mapStep ridePulse
    {SCENE_LOGO,       "logo",      make<LogoView>,         false, Ad::None,      false,  true,       false, SCENE_MAP,        0,           0,      -1},
    {SCENE_HOME,       "home",      make<HomeView>,         true,  Ad::Chartboost,true,   true,       false, SCENE_MAP,        0,           0,      -1},
    {SCENE_MAP,        "map",       make<MapView>,          true,  Ad::None,      false,  true,       true,  SCENE_MAP,        0,           0,      -1},
    {SCENE_PLAYGROUND, "playground",make<PlaygroundView>,   true,  Ad::Chartboost,false,  true,       true,  SCENE_MAP,        0,           1,      -1},
    {SCENE_HAIYANGQIU, "haiyangqiu",make<HaiYangQiuView>,   true,  Ad::AdMob,     false,  true,       true,  SCENE_PLAYGROUND, 0,           0,      1},
    {SCENE_MUMA,       "muma",      make<MuMaView>,         true,  Ad::AdMob,     false,  true,       true,  SCENE_PLAYGROUND, 0,           0,      0},
    {SCENE_SHADUI,     "shadui",    make<ShaDuiView>,       true,  Ad::Chartboost,false,  true,       true,  SCENE_PLAYGROUND, 0,           0,      2},
    {SCENE_SHUIGUO,    "shuiguo",   make<MakeCompoteView>,  true,  Ad::AdMob,     false,  true,       true,  SCENE_MAP,        0,           2,      -1},
    {SCENE_YUNDONG,    "yundong",   make<YunDongView>,      true,  Ad::Chartboost,false,  true,       true,  SCENE_MAP,        0,           3,      -1},
    {SCENE_DRESS,      "dress",     make<DressView>,        true,  Ad::AdMob,     false,  true,       true,  SCENE_SHOW,       0,           4,      -1},
    {SCENE_SHOW,       "show",      make<ShowView>,         true,  Ad::Chartboost,false,  true,       true,  SCENE_MAP,        SCENE_DRESS, 5,      -1},
    {SCENE_TROPHY,     "trophy",    make<TrophyView>,       true,  Ad::AdMob,     false,  false,      true,  SCENE_MAP,        0,           0,      -1},
};
// clang-format on

}  // namespace

// The span points into the constant array, so nothing is copied and it stays valid after the call.
// Its length follows the array, so a new row needs no count changed.
std::span<const LumoScreen> screenTable() {
    return kScreens;
}
