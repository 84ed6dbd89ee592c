// The layout reader's parse cache: each layout file parsed once while it stays unchanged on disk
// (same modification time, size and inode), and a missing file reported once. Process-wide, main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/layout/LayoutData.h"

namespace eng {

class LayoutCache {
public:
    /// The parsed layout of the layout file `file` (resolved through FileUtils): from the cache
    /// while the file is unchanged, else read and parsed again. Never null: a missing file (one log
    /// line, until clear) or one that cannot be read comes back broken.
    static std::shared_ptr<const LayoutData> dataFor(const std::string& file);
    /// Forgets every parsed file and every missing file already reported.
    static void clear();
};

}  // namespace eng
