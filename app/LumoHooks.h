// What the shell and the view framework ask of the floors above them (screens, rewards,
// mini-games, locks), as bundles of functions, so that app/ and framework/ include no header of
// scenes/, extras/, minigames/ or locks/. The game's wiring (scenes/LumoGameHooks.cpp) fills every
// function; the bundle is made once, at its first use, and kept for the run.
#pragma once

#include <functional>
#include <vector>

#include "app/LumoRecords.h"
#include "app/LumoScreenTable.h"

namespace eng {
class Node;
}
class LumoListIconView;

/// The scene router's: the table of screens, and the trophy popup that may take a change.
struct LumoRouterHooks {
    /// Every screen, one row each (scenes/ScreenTable.cpp); kept for the run.
    std::span<const LumoScreen> screens;
    /// True when a newly won trophy turns this screen change into its popup.
    std::function<bool()> getIsNewOpenTrophy;
};

/// The record lists LumoLocalManager reads and writes.
struct LumoRecordHooks {
    std::function<std::vector<MapStepRecord>&()> getMapList;
    std::function<std::vector<CardRecord>&()> getCollectList;
    std::function<std::vector<TrophyRecord>&()> getTrophyList;
};

/// The HUD's: its two buttons from above and what its buttons open. Each returns an
/// autoreleased view, or null when it cannot be built.
struct LumoHudHooks {
    std::function<eng::Node*()> createMoreGamesButton;
    std::function<eng::Node*()> createMiniGameButton;
    std::function<eng::Node*()> createPrintScreen;  // the screenshot popup
    std::function<eng::Node*()> createCollection;   // the card album
    std::function<eng::Node*()> createStepEnd;      // the step-end balloons
};

/// The icon list's: the lock of each icon and the card rule of item uses.
struct LumoIconListHooks {
    /// A freshly built icon gets its lock badge when its item is locked.
    std::function<void(LumoListIconView*)> addIconLock;
    /// An icon scrolling into view shows its badge's current form (coins or video).
    std::function<void(LumoListIconView*)> changeLockPng;
    std::function<bool(LumoListIconView*)> getIconIsLock;
    /// A tap on a locked icon: the buy or video popup.
    std::function<void(LumoListIconView*)> onClickIconLock;
    /// A tap on an unlocked icon is an item use.
    std::function<void()> onOpenCollect;
};

/// The lock manager's side of the rewarded video, called by the SDK manager's callbacks.
struct LumoVideoHooks {
    std::function<void()> changeLockIcon;      // a video is ready: badges take their video form
    std::function<void()> onRewardVideoClose;  // the video closed: the waiting lock is opened
};

/// The coin popups': the mini-game chooser they open (autoreleased, or null).
struct LumoCoinHooks {
    std::function<eng::Node*()> createSelectGame;
};

struct LumoHooks {
    LumoRouterHooks router;
    LumoRecordHooks records;
    LumoHudHooks hud;
    LumoIconListHooks iconList;
    LumoVideoHooks video;
    LumoCoinHooks coins;
    /// Tests only: the managers of the floors above start afresh.
    std::function<void()> resetForTest;
};

/// The game's wiring provides it: every function filled. Called once, by lumoHooks().
LumoHooks lumoGameHooks();

/// The run's bundle. Main thread only.
const LumoHooks& lumoHooks();
