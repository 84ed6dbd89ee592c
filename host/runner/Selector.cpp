/*
 * Parses node selectors and looks them up in the running scene. A selector is one or more paths
 * separated by `|`, each a known root, a colon and steps separated by `/`. Parsing needs no scene;
 * resolving asks the hooks for the root node on each call and walks the steps from there, so the
 * result reflects the tree at that moment. Among the alternatives a node that is shown wins over
 * one that merely exists.
 */
#include "host/runner/Selector.h"

#include <array>
#include <charconv>

#include "engine/scene/Node.h"

namespace eng::host {

namespace {

// The accepted root words. rootNode handles the last three by name and passes the others to the
// layer hook, so a new word here reaches that hook unless rootNode gets a case for it.
constexpr std::array<std::string_view, 9> kRoots = {
    "bg", "main", "hud", "ui", "effect", "minigame", "screen", "screen-bg", "view"};

bool parseInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Digits left over make it fail, as does a number that overflows an int. from_chars takes a
    // minus sign but no plus and no leading blank.
    return ec == std::errc() && end == s.data() + s.size();
}

// `name`, `name#tag` or `#tag` into a step of `kind`.
bool parseNamed(std::string_view s, Selector::Step::Kind kind, Selector::Step& step,
                std::string& why) {
    step.kind = kind;
    // The first `#` ends the name, so `btn#3` is name btn with tag 3, while `a#b#3` fails because
    // `b#3` is no number. `btn#` fails too, as its tag is empty.
    std::size_t hash = s.find('#');
    step.name = std::string(s.substr(0, hash));
    if (hash != std::string_view::npos) {
        int tag = 0;
        if (!parseInt(s.substr(hash + 1), tag)) {
            why = "bad tag in '" + std::string(s) + "'";
            return false;
        }
        step.tag = tag;
    }
    // A step must name something to match; a tag alone is enough.
    if (step.name.empty() && !step.tag) {
        why = "empty name";
        return false;
    }
    return true;
}

bool parseStep(std::string_view s, Selector::Step& step, std::string& why) {
    if (s.empty()) {
        why = "empty path step";
        return false;
    }
    if (s == "..") {
        step.kind = Selector::Step::Kind::Parent;
        return true;
    }
    if (s.front() == '[') {
        // `[0]` is the first child. `[]` fails in parseInt, and a negative index is refused here,
        // which lets resolvePath cast it to an unsigned type.
        if (s.back() != ']' || !parseInt(s.substr(1, s.size() - 2), step.index) || step.index < 0) {
            why = "bad index '" + std::string(s) + "'";
            return false;
        }
        step.kind = Selector::Step::Kind::Index;
        return true;
    }
    return parseNamed(s, Selector::Step::Kind::Child, step, why);
}

bool parsePath(std::string_view s, Selector::Path& path, std::string& why) {
    std::size_t colon = s.find(':');
    if (colon == std::string_view::npos) {
        why = "no ':' after the root";
        return false;
    }
    path.root = std::string(s.substr(0, colon));
    bool known = false;
    for (std::string_view root : kRoots)
        known = known || root == path.root;
    if (!known) {
        why = "unknown root '" + path.root + "'";
        return false;
    }
    std::string_view rest = s.substr(colon + 1);
    // A second colon makes the first step search the whole subtree: `main::btn#3/[0]` finds btn
    // with tag 3 at any depth under main, then takes its first child. Later steps can't search
    // this way.
    if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        std::size_t slash = rest.find('/');
        Selector::Step step;
        if (!parseNamed(rest.substr(0, slash), Selector::Step::Kind::Descendant, step, why))
            return false;
        path.steps.push_back(std::move(step));
        if (slash == std::string_view::npos) return true;
        rest = rest.substr(slash + 1);
    } else if (rest.empty()) {
        // Nothing after the colon is a path without steps, so `main:` means the root node itself.
        return true;
    }
    while (true) {
        std::size_t slash = rest.find('/');
        Selector::Step step;
        if (!parseStep(rest.substr(0, slash), step, why)) return false;
        path.steps.push_back(std::move(step));
        if (slash == std::string_view::npos) return true;
        rest = rest.substr(slash + 1);
    }
}

// An empty name or an absent tag places no condition; when both are given, both must hold.
bool matches(const Node* node, const Selector::Step& step) {
    return (step.name.empty() || node->getName() == step.name) &&
           (!step.tag || node->getTag() == *step.tag);
}

// Depth first in child order: a child is tested, then its whole subtree, before its next sibling.
// The starting node is not a candidate.
Node* findDescendant(Node* node, const Selector::Step& step) {
    for (Node* child : node->getChildren()) {
        if (matches(child, step)) return child;
        if (Node* found = findDescendant(child, step)) return found;
    }
    return nullptr;
}

Node* rootNode(const std::string& root, const GameHooks& hooks) {
    // A hook may be unset, and calling an empty std::function throws, so an unset one counts as
    // having no node.
    auto call = [](const std::function<Node*()>& f) { return f ? f() : nullptr; };
    if (root == "screen") return call(hooks.screenNode);
    if (root == "screen-bg") return call(hooks.screenBgNode);
    if (root == "view") return call(hooks.screenView);
    return hooks.layer ? hooks.layer(root) : nullptr;
}

Node* resolvePath(const Selector::Path& path, const GameHooks& hooks) {
    Node* node = rootNode(path.root, hooks);
    for (const Selector::Step& step : path.steps) {
        // A step that finds nothing ends the walk with null. Each step keeps just its first match
        // and never goes back: `main::a/b` finds nothing if the first `a` has no `b`, even when a
        // later `a` has one.
        if (!node) return nullptr;
        switch (step.kind) {
            case Selector::Step::Kind::Parent:
                node = node->getParent();
                break;
            case Selector::Step::Kind::Index: {
                const auto& children = node->getChildren();
                node = static_cast<std::size_t>(step.index) < children.size()
                           ? children[static_cast<std::size_t>(step.index)]
                           : nullptr;
                break;
            }
            case Selector::Step::Kind::Child: {
                Node* found = nullptr;
                for (Node* child : node->getChildren()) {
                    if (matches(child, step)) {
                        found = child;
                        break;
                    }
                }
                node = found;
                break;
            }
            case Selector::Step::Kind::Descendant:
                node = findDescendant(node, step);
                break;
        }
    }
    return node;
}

}  // namespace

std::optional<Selector> Selector::parse(std::string_view text, std::string* error) {
    Selector sel;
    sel.text = std::string(text);
    std::string_view rest = text;
    while (true) {
        std::size_t bar = rest.find('|');
        Path path;
        std::string why;
        if (!parsePath(rest.substr(0, bar), path, why)) {
            if (error) *error = "bad selector '" + std::string(text) + "': " + why;
            return std::nullopt;
        }
        // One bad alternative rejects the whole selector, so a trailing `|` is an error.
        sel.alternatives.push_back(std::move(path));
        if (bar == std::string_view::npos) break;
        rest = rest.substr(bar + 1);
    }
    return sel;
}

Node* Selector::resolve(const GameHooks& hooks) const {
    Node* firstExisting = nullptr;
    for (const Path& path : alternatives) {
        Node* node = resolvePath(path, hooks);
        if (!node) continue;
        if (isShown(node)) return node;
        // Remembered as a fallback, so that a hidden node can still be found and checked; null is
        // returned only when no path leads to a node.
        if (!firstExisting) firstExisting = node;
    }
    return firstExisting;
}

bool isShown(const Node* node) {
    if (!node || node->getDisplayedOpacity() == 0) return false;
    // A hidden or zero-scaled ancestor hides the node too, so the walk goes up to the top. Only
    // exact zeros count, and position is not looked at: a node outside the screen can be shown.
    for (const Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible() || n->getScaleX() == 0 || n->getScaleY() == 0) return false;
    }
    return true;
}

}  // namespace eng::host
