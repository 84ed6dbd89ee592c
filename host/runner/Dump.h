// The dump: the scene tree as JSON, one object per node with its look, its transform in the
// parent's space and its world bounding box, for scripts and for people reading a failed run.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/Geometry.h"

namespace eng {
class Node;
}

namespace eng::host {

/// The node's content rectangle through its node-to-world transform, axis aligned (world
/// coordinates, origin bottom-left). Main thread.
Rect worldBox(const Node& node);

/// `node` and its subtree (children in child order): name, tag, type, visible, opacity, pos,
/// scale, rotation, z, size, box, image (sprites with a file), text (labels), children.
/// Main thread.
nlohmann::json dumpNode(const Node& node);

/// The running scene's dump; null JSON when there is no running scene. Main thread.
nlohmann::json dumpScene();

/// Writes dumpScene() to `path` (indented); its folder must exist. When it cannot be written,
/// returns false and sets `error` to why (naming the path), or logs that as one line when
/// `error` is null. Main thread.
bool writeDump(const std::string& path, std::string* error = nullptr);

/// Why a file cannot be written at `path` before trying: its folder is missing or is not a
/// folder, or the path is a folder; empty when it may be written.
std::string whyCannotWrite(const std::string& path);

}  // namespace eng::host
