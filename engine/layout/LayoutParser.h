// Reads a layout file, our JSON description of an editor scene (docs/layout-format.md), into
// plain data (LayoutData.h), checking every field: nothing of the scene is made or needed, so
// tools and the fuzzer read layouts with it alone. Each problem gives one log line naming the
// file and the field; a bad field keeps its default, a file that is not a layout at all comes
// back marked broken.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/layout/LayoutData.h"

namespace eng {

/// Parses `text` as the contents of the layout `file` (used only in log lines). Never null.
std::shared_ptr<const LayoutData> parseLayout(std::string_view text, const std::string& file);

}  // namespace eng
