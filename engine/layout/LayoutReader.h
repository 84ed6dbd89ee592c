// Loads layout files, our JSON description of an editor scene (docs/layout-format.md), as node
// trees and timelines: the parser (LayoutParser.h) reads a file into plain data, the builder
// (LayoutBuilder.h) makes its nodes, the cache (LayoutCache.h) keeps what was parsed. Static
// functions; main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/layout/LayoutData.h"

namespace eng {

class Node;
class Timeline;

class LayoutReader {
public:
    // ---- loading files ---------------------------------------------------------------------
    /// The node tree of `file` ("X.csb" reads "X.layout.json", resolved through FileUtils), as
    /// an autoreleased root that the caller adds to a parent. Never null: a missing or broken
    /// file gives one log line and an empty node; a bad field gives one log line and its
    /// default. Every node has opacity and colour cascading on. A file is parsed once while it
    /// stays unchanged on disk (same modification time and size); later loads only build nodes.
    static Node* load(const std::string& file);
    /// The timeline of `file` as an autoreleased action (not yet run), or null when the file has
    /// none or cannot be read. Shares the parse cache with load(), and its log lines: a missing
    /// file is reported once (until clearCache), a broken one once per version on disk.
    static Timeline* loadTimeline(const std::string& file);
    /// The name of the file the reader reads for `file`: "a/X.csb" -> "a/X.layout.json"; any
    /// other name stays as it is.
    static std::string layoutFileName(const std::string& file);

    // ---- parse cache -----------------------------------------------------------------------
    /// Forgets every parsed file and every missing file already reported (trees already built
    /// are not affected).
    static void clearCache();
};

}  // namespace eng
