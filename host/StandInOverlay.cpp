#include "host/StandInOverlay.h"

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "host/runner/JavaStandIn.h"

namespace eng::host {
namespace {

// A plain rectangle from a sprite created without an image. The anchor is the lower-left corner,
// so a position names that corner.
Sprite* box(Size size, Color3B color, uint8_t opacity) {
    Sprite* s = Sprite::create();
    s->setTextureRect({0, 0, size.width, size.height});
    s->setContentSize(size);
    s->setAnchorPoint({0, 0});
    s->setColor(color);
    s->setOpacity(opacity);
    return s;
}

// A playing video wins over whatever overlay is set. The empty string means no page, which refresh
// uses to hide it.
const char* pageText(JavaStandIn::Overlay overlay, JavaStandIn::Video video) {
    if (video == JavaStandIn::Video::Playing) return "rewarded video playing...";
    switch (overlay) {
        case JavaStandIn::Overlay::Common:
            return "\"common\" page (closes by itself, or tap)";
        case JavaStandIn::Overlay::MoreGames:
            return "more games (closes by itself, or tap)";
        case JavaStandIn::Overlay::Exit:
            return "quit? tap to quit; Esc or wait to stay";
        case JavaStandIn::Overlay::Interstitial:
            return "interstitial ad (closes by itself, or tap)";
        case JavaStandIn::Overlay::None:
            break;
    }
    return "";
}
}  // namespace

StandInOverlay* StandInOverlay::create(JavaStandIn* java) {
    return makeAutoreleased<StandInOverlay>(java);
}

bool StandInOverlay::init(JavaStandIn* java) {
    java_ = java;
    Size win = Director::getInstance()->getWinSize();
    setContentSize(win);
    banner_ = box({win.width, kStripHeight}, {40, 40, 48}, 255);
    banner_->setPosition(0, -kStripHeight);
    Label* bannerText = Label::create("banner ad", "", 20);
    bannerText->setTextColor({230, 230, 230});
    bannerText->setPosition(win.width / 2, kStripHeight / 2);
    banner_->addChild(bannerText);
    addChild(banner_);
    note_ = Label::create(" ", "", 16);
    note_->setTextColor({255, 240, 160});
    // Centred at y -25, in the same strip as the banner, so refresh hides the banner while there
    // is a note.
    note_->setPosition(win.width / 2, -kStripHeight / 2);
    addChild(note_);
    page_ = box(win, {10, 10, 30}, 200);
    pageText_ = Label::create(" ", "", 32);
    pageText_->setTextColor({255, 255, 255});
    pageText_->setPosition(win.width / 2, win.height / 2);
    page_->addChild(pageText_);
    addChild(page_);
    refresh();
    return true;
}

void StandInOverlay::refresh() {
    const std::string& note = java_->getNote();
    banner_->setVisible(java_->isBannerShown() && note.empty());
    note_->setVisible(!note.empty());
    if (!note.empty() && note_->getString() != note) {
        note_->setString(note);
        // A long path is shrunk to fit the strip rather than cut.
        float room = getContentSize().width - 16, width = note_->getContentSize().width;
        // With a window 1024 wide the room is 1008, so a note 2016 wide gets scale 0.5. The 1
        // undoes the shrink an earlier long note left.
        note_->setScale(width > room ? room / width : 1);
    }
    const char* text = pageText(java_->getOverlay(), java_->getVideo());
    page_->setVisible(*text != '\0');
    if (*text && pageText_->getString() != text) pageText_->setString(text);
}

}  // namespace eng::host
