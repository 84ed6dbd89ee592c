/*
 * Maps each requested name to its layout file and takes the parsed data from one cache, then
 * builds nodes or a timeline from it.
 */
#include "engine/layout/LayoutReader.h"

#include "engine/layout/LayoutBuilder.h"
#include "engine/layout/LayoutCache.h"
#include "engine/layout/Timeline.h"

namespace eng {

std::string LayoutReader::layoutFileName(const std::string& file) {
    constexpr std::string_view kEditor = ".csb";
    // The strict size test leaves a bare ".csb" unchanged; "a/X.csb" (7 characters) keeps its
    // first 3.
    if (file.size() > kEditor.size() && file.ends_with(kEditor))
        return file.substr(0, file.size() - kEditor.size()) + ".layout.json";
    return file;
}

Node* LayoutReader::load(const std::string& file) {
    return buildLayout(*LayoutCache::dataFor(layoutFileName(file)));
}

Timeline* LayoutReader::loadTimeline(const std::string& file) {
    std::shared_ptr<const LayoutData> data = LayoutCache::dataFor(layoutFileName(file));
    if (!data->timeline) return nullptr;
    // The timeline shares ownership of the key frames, so they outlive a cleared cache.
    return Timeline::create(data->timeline);
}

void LayoutReader::clearCache() {
    LayoutCache::clear();
}

}  // namespace eng
