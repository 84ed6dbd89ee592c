/*
 * Looks up screens by number and checks the table for faults. The search and the check work on
 * whatever rows they are given, while the last two functions apply to the table installed in the
 * router's hook. Returned rows point into that table, not to copies.
 */
#include "app/LumoScreenTable.h"

#include <string_view>

#include "app/LumoHooks.h"

const LumoScreen* findScreen(std::span<const LumoScreen> screens, int number) {
    for (const LumoScreen& screen : screens)
        if (screen.number == number) return &screen;
    return nullptr;
}

std::vector<std::string> checkScreenTable(std::span<const LumoScreen> screens) {
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const LumoScreen& row = screens[i];
        auto fault = [&](const std::string& what) {
            faults.push_back("screen table: row " + std::to_string(i + 1) + " (" +
                             std::to_string(row.number) + " \"" + row.name + "\"): " + what);
        };
        // Comparing with earlier rows only reports each clash once, at the later row.
        for (std::size_t j = 0; j < i; ++j) {
            if (screens[j].number == row.number)
                fault("number " + std::to_string(row.number) + " is also row " +
                      std::to_string(j + 1) + "'s");
            // Wrapping one side in a string_view compares the text, not the pointers.
            if (std::string_view(screens[j].name) == row.name)
                fault("name \"" + std::string(row.name) + "\" is also row " +
                      std::to_string(j + 1) + "'s");
        }
        if (!row.create) fault("no view");
        // Next has no "none" value, so a row left at the default 0 is reported unless a screen 0
        // exists; Last may be 0.
        if (!findScreen(screens, row.next))
            fault("Next leads to " + std::to_string(row.next) + ", which is no screen");
        if (row.last != 0 && !findScreen(screens, row.last))
            fault("Last leads to " + std::to_string(row.last) + ", which is no screen");
    }
    return faults;
}

std::span<const LumoScreen> lumoScreens() {
    return lumoHooks().router.screens;
}

const LumoScreen* lumoScreen(int number) {
    return findScreen(lumoScreens(), number);
}
