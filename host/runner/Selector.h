// Selectors name a node of the running game in scripts: `ROOT:PATH`, `ROOT::NAME[/PATH]` and
// alternatives `SEL|SEL`. A parsed selector is a plain value; resolving it reads the live tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runner/GameHooks.h"

namespace eng {
class Node;
}

namespace eng::host {

struct Selector {
    /// One step of a path.
    struct Step {
        enum class Kind { Child, Index, Parent, Descendant };
        Kind kind = Kind::Child;
        std::string name;        // empty: any name (Child / Descendant)
        std::optional<int> tag;  // Child / Descendant
        int index = 0;           // Index
    };
    /// One alternative: a root and the steps from it.
    struct Path {
        std::string root;
        std::vector<Step> steps;
    };

    std::vector<Path> alternatives;
    /// The text it was parsed from, for messages.
    std::string text;

    // ---- parsing ---------------------------------------------------------------------------
    /// Parses `text`. On a bad selector returns nothing and, when `error` is given, sets it to
    /// one sentence naming the problem.
    static std::optional<Selector> parse(std::string_view text, std::string* error = nullptr);

    // ---- resolving -------------------------------------------------------------------------
    /// The node the selector names now: among the alternatives that resolve, the first that is
    /// shown, else the first that exists; null when none does. Main thread.
    Node* resolve(const GameHooks& hooks) const;
};

/// Whether a finger can hit and an eye can see `node`: it and every ancestor visible with a
/// scale that is not 0 on either axis, and its displayed opacity above 0. Null is not shown.
bool isShown(const Node* node);
}  // namespace eng::host
