// The screens' numbers, by which the game names them (changeScene(SCENE_MAP, true)). What each
// screen is and does lives in its row of the screen table (scenes/ScreenTable.cpp); this header
// includes nothing, so naming a screen costs a file nothing to build.
#pragma once

/// Screen numbers; used by number.
enum CURRENTSCENE : int {
    SCENE_LOGO = 1,
    SCENE_HOME = 2,
    SCENE_MAP = 3,
    SCENE_PLAYGROUND = 4,
    SCENE_HAIYANGQIU = 5,
    SCENE_MUMA = 6,
    SCENE_SHADUI = 7,
    SCENE_SHUIGUO = 8,
    SCENE_YUNDONG = 9,
    SCENE_DRESS = 10,
    SCENE_SHOW = 11,
    SCENE_TROPHY = 12,
};
