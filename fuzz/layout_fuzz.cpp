// Feeds arbitrary bytes to the layout parser as the contents of a layout file, with no scene at
// all, and checks what it gives back: every value the builder will use within its bounds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"
#include "engine/layout/LayoutParser.h"

namespace {

bool finite(float f) {
    return std::isfinite(f) && std::fabs(f) <= 1e9f;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// Returns the depth of the deepest node below `nodes`.
int checkNodes(const std::vector<eng::LayoutNodeData>& nodes) {
    int deepest = 0;
    for (const eng::LayoutNodeData& n : nodes) {
        check(finite(n.position.x) && finite(n.position.y) && finite(n.anchor.x) &&
              finite(n.anchor.y) && finite(n.scaleX) && finite(n.scaleY) && finite(n.rotation));
        check(n.size.width >= 0 && n.size.height >= 0 && finite(n.size.width) &&
              finite(n.size.height));
        check(n.fontSize > 0 && n.fontSize <= 1000);
        check(n.percent >= 0 && n.percent <= 100);
        deepest = std::max(deepest, 1 + checkNodes(n.children));
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bad input is the point here; its log lines are not.
    eng::setLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto layout = eng::parseLayout(text, "fuzz.layout.json");
    check(layout != nullptr);
    check(layout->designSize.width > 0 && layout->designSize.height > 0);
    check(!layout->broken || layout->nodes.empty());
    check(checkNodes(layout->nodes) <= 64);
    if (layout->timeline) {
        check(layout->timeline->duration >= 0);
        for (const eng::TimelineTrack& t : layout->timeline->tracks) {
            check(!t.keys.empty());
            for (std::size_t i = 0; i < t.keys.size(); ++i) {
                check(t.keys[i].frame >= 0 && finite(t.keys[i].x) && finite(t.keys[i].y));
                check(i == 0 || t.keys[i - 1].frame <= t.keys[i].frame);
            }
        }
    }
    return 0;
}
