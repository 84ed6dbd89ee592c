// Builds the node tree of a parsed layout (LayoutParser.h): a plain node for the root, each
// node its widget (sprite, label, loading bar, particle system) with the values the parser
// checked. Main thread.
#pragma once

#include "engine/layout/LayoutData.h"

namespace eng {

class Node;

/// The autoreleased node tree of `data`: an empty node for a broken file. Every node has
/// opacity and colour cascading on; a widget that cannot be made leaves a plain node in its
/// place, so paths still resolve.
Node* buildLayout(const LayoutData& data);

}  // namespace eng
