// What a screen is to the shell, the HUD, the hubs that open it and the runner: one row of the
// screen table. The rows themselves live with the screens (scenes/ScreenTable.cpp); the router
// reaches them through its hook, so that adding a screen is one row plus its view, layout and art.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace eng {
class Node;
}

/// The interstitial a screen shows as it is built (the Java side's two networks).
enum class LumoInterstitial { None, AdMob, Chartboost };

struct LumoScreen {
    int number = 0;         // its CURRENTSCENE number, unique in the table
    const char* name = "";  // one word, unique: logs, docs, the runner; a ride's node on the
                            // playground ("muma")
    eng::Node* (*create)() = nullptr;  // its view, autoreleased; null when it cannot be built
    bool banner = true;                // the banner shows over it
    LumoInterstitial interstitial = LumoInterstitial::None;
    // The run's first visit starts the background music instead of the interstitial; every
    // visit turns the effect layer's screen stars on (Home).
    bool welcome = false;
    bool trophyPopup = true;  // a newly won trophy's popup takes a change to this screen
    bool hud = true;          // the HUD shows over it
    int next = 0;             // the screen the HUD's Next leads to, after the step-end balloons
    int last = 0;             // the screen the HUD's Last leads to; 0: none
    int mapStep = 0;          // the tag of the map's "step" node that opens it; 0: none
    // A ride of the playground: the lrand48() % 10 draw that pulses it; -1: not a ride.
    int ridePulse = -1;
};

/// The row of screen `number`, or null. The first row wins where numbers repeat.
const LumoScreen* findScreen(std::span<const LumoScreen> screens, int number);

/// One line per fault of the table, naming the row: a number or name used twice, no view, a
/// Next or Last leading to no screen. Empty for a sound table.
std::vector<std::string> checkScreenTable(std::span<const LumoScreen> screens);

/// The game's table (the router's hook) and the row of screen `number` in it, or null. Main
/// thread only.
std::span<const LumoScreen> lumoScreens();
const LumoScreen* lumoScreen(int number);
