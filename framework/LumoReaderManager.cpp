/*
 * Both public loaders funnel into one helper that loads the root, scales it, then places it by its
 * scaled design size, so scaling has to come before placing. They differ in design size, in the
 * set of screen factors and in how centring treats the anchor. The animated loader builds on the
 * landscape one and adds a timeline to its result. The path lookup is independent of loading and
 * works on any node tree.
 */
#include "framework/LumoReaderManager.h"

#include <algorithm>

#include "app/LumoScreenManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/layout/LayoutReader.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

namespace {

// Filled by position in the loaders below, so the order of the fields must match the order of the
// factors there.
struct Fit {
    float big, small, fullX, fullY;
};

void applyScale(eng::Node* node, int scale, const Fit& fit) {
    switch (scale) {
        case SCALE_BIG:
            node->setScale(fit.big);
            break;
        case SCALE_SMALL:
            node->setScale(fit.small);
            break;
        case SCALE_FULL:
            node->setScale(fit.fullX, fit.fullY);
            break;
        case SCALE_FULL_X:
            node->setScale(fit.fullX);
            break;
        case SCALE_FULL_Y:
            node->setScale(fit.fullY);
            break;
        // Values 0 and 1, and any unknown number, keep the scale stored in the layout.
        default:
            break;
    }
}

// `landscape` alone moves the anchor for the centred placements: its roots keep their art in
// place that way, the portrait loader computes the corner instead.
eng::Node* loadFitted(const std::string& file, int align, int scale, eng::Size design,
                      const Fit& fit, bool landscape) {
    eng::Node* node = eng::LayoutReader::load(file);
    applyScale(node, scale, fit);
    eng::Size win = eng::Director::getInstance()->getWinSize();
    float W = win.width, H = win.height;
    // The extent comes from the design size, not the node's content size: 680 x 1024 at scale 1.5
    // counts as 1020 x 1536.
    float w = node->getScaleX() * design.width, h = node->getScaleY() * design.height;
    node->setPosition(0, 0);
    switch (align) {
        case ALIGN_CENTER:
            if (landscape) {
                node->setAnchorPoint({0.5f, 0.5f});
                node->setPosition(W / 2, H / 2);
            } else {
                // In a 1200 x 1600 window, a 1020 x 1536 root goes to (90, 32). A root larger than
                // the window gets a negative offset and overhangs both sides equally.
                node->setPosition((W - w) / 2, (H - h) / 2);
            }
            break;
        case ALIGN_LEFT_TOP:
            node->setPosition(0, H - h);
            break;
        case ALIGN_LEFT_CENTER:
            node->setPosition(0, (H - h) / 2);
            break;
        case ALIGN_TOP_CENTER:
            node->setPosition((W - w) / 2, H - h);
            break;
        case ALIGN_RIGHT_BOTTOM:
            node->setPosition(W - w, 0);
            break;
        case ALIGN_RIGHT_TOP:
            node->setPosition(W - w, H - h);
            break;
        case ALIGN_RIGHT_CENTER:
            node->setPosition(W - w, (H - h) / 2);
            break;
        case ALIGN_BOTTOM_CENTER:
            if (landscape) {
                node->setAnchorPoint({0.5f, 0});
                node->setPosition(W / 2, 0);
            } else {
                node->setPosition((W - w) / 2, 0);
            }
            break;
        // The lower-left values and unknown numbers stay at (0, 0), which has already replaced the
        // layout's own position.
        default:
            break;
    }
    return node;
}

}  // namespace

eng::Node* LumoReaderManager::getNodeFromStudio(std::string file, int align, int scale) {
    using S = LumoScreenManager;
    return loadFitted(file, align, scale, {1024, 680},
                      {S::getScreenBigScale(), S::getScreenSmallScale(), S::getScreenFullScaleX(),
                       S::getScreenFullScaleY()},
                      true);
}

eng::Node* LumoReaderManager::getNodeFromStudio680_1024(std::string file, int align, int scale) {
    using S = LumoScreenManager;
    return loadFitted(file, align, scale, {680, 1024},
                      {S::getScreenBigScale680_1024(), S::getScreenSmallScale680_1024(),
                       S::getScreenFullScaleX680_1024(), S::getScreenFullScaleY680_1024()},
                      false);
}

eng::Node* LumoReaderManager::getActionNodeFromStudio(std::string file, int align, int scale,
                                                      bool loop) {
    eng::Node* node = getNodeFromStudio(file, align, scale);
    eng::Timeline* timeline = eng::LayoutReader::loadTimeline(file);
    // Without a timeline the node stays put even when `loop` is false, as no removal is scheduled.
    if (!timeline) return node;
    node->runAction(timeline);
    timeline->gotoFrameAndPlay(0, loop);
    if (!loop) {
        // Frames are counted at 60 a second, so 90 frames give 1.5 s.
        float seconds = static_cast<float>(timeline->getDuration()) / 60.0f;
        node->runAction(
            eng::Sequence::create({eng::Delay::create(seconds), eng::RemoveSelf::create()}));
    }
    return node;
}

eng::Node* LumoReaderManager::getNode(eng::Node* root, std::string_view path, const char* file) {
    eng::Node* node = root;
    if (path.empty()) return node;
    // For "a/b" `start` goes 0, 2, 4 and the walk ends past size 3. A null root skips the loop,
    // giving null with no log line.
    for (std::size_t start = 0; node && start <= path.size();) {
        std::size_t slash = std::min(path.find('/', start), path.size());
        node = node->getChildByName(path.substr(start, slash - start));
        // The path is printed only up to the missing name: "a/b" when b is missing from "a/b/c".
        if (!node && file)
            eng::logOncef("layout \"%s\": missing node \"%.*s\"", file, static_cast<int>(slash),
                          path.data());
        start = slash + 1;
    }
    return node;
}
