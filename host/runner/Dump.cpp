#include "host/runner/Dump.h"

#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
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

bool writeDump(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out << dumpScene().dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!out) {
        logf("%s: cannot write the dump", path.c_str());
        return false;
    }
    return true;
}

}  // namespace eng::host
