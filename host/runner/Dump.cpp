/*
 * Turns the scene tree into JSON and writes it to a file. A node is described together with its
 * subtree by recursion, starting from the running scene. Before a write, the path is checked for a
 * missing folder or a folder in the file's place, and one reason string carries any failure either
 * to the caller or to the log.
 */
#include "host/runner/Dump.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"

namespace eng::host {

Rect worldBox(const Node& node) {
    return node.nodeToWorldTransform().apply(Rect{Vec2{}, node.getContentSize()});
}

nlohmann::json dumpNode(const Node& node) {
    Rect box = worldBox(node);
    nlohmann::json j = {
        {"name", node.getName()},
        {"tag", node.getTag()},
        {"type", node.getTypeName()},
        {"visible", node.isVisible()},
        {"opacity", node.getOpacity()},
        {"pos", {node.getPositionX(), node.getPositionY()}},
        {"scale", {node.getScaleX(), node.getScaleY()}},
        {"rotation", node.getRotation()},
        {"z", node.getLocalZOrder()},
        {"size", {node.getContentSize().width, node.getContentSize().height}},
        {"box", {box.origin.x, box.origin.y, box.size.width, box.size.height}},
    };
    // The "image" key is left out when there is no file, so a reader must test for it; "text" is
    // there for every label, even an empty one.
    if (const auto* sprite = dynamic_cast<const Sprite*>(&node)) {
        if (!sprite->getImageFile().empty()) j["image"] = sprite->getImageFile();
    }
    if (const auto* label = dynamic_cast<const Label*>(&node)) j["text"] = label->getString();
    nlohmann::json children = nlohmann::json::array();
    for (const Node* child : node.getChildren())
        children.push_back(dumpNode(*child));
    j["children"] = std::move(children);
    return j;
}

nlohmann::json dumpScene() {
    Director* director = Director::instanceIfAny();
    Scene* scene = director ? director->getRunningScene() : nullptr;
    return scene ? dumpNode(*scene) : nlohmann::json();
}

std::string whyCannotWrite(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent and skips this test. The error_code overload returns false
    // instead of throwing, so a folder that cannot be examined is reported as missing too.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        return path + ": cannot write: the folder " + parent.string() + " does not exist";
    if (std::filesystem::is_directory(path, ec)) return path + ": cannot write: it is a folder";
    return {};
}

bool writeDump(const std::string& path, std::string* error) {
    std::string why = whyCannotWrite(path);
    if (why.empty()) {
        // Names and label texts may hold bytes that are not valid UTF-8; the replace handler
        // substitutes them where the default would throw. Without a running scene the file holds
        // "null".
        std::string text =
            dumpScene().dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
        if (FileUtils::getInstance().writeFile(path, text, &why)) return true;
    }
    if (error) {
        *error = std::move(why);
    } else {
        logLine(why);
    }
    return false;
}

}  // namespace eng::host
