// The table of screens: for each its number, name, view, ads, whether the HUD shows, where the
// HUD's Next leads and how the map or the playground opens it. The router, the HUD, the hubs and
// the runner read it; adding a screen is one row here plus its view, layout and art.
#pragma once

#include <span>

#include "app/LumoScreenTable.h"

/// Every screen, in number order; the rows live for the run.
std::span<const LumoScreen> screenTable();
