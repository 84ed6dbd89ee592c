/*
 * Builds the card album and the popup for one new card. The album gives each card a texture
 * according to its record and later reads the open state back from that texture. A touch that goes
 * down stores the picked node, and its end acts on that node by enlarging, putting back or
 * closing. The enlarged copy is looked up by name in the UI node, so its presence tells the
 * handlers which state the album is in. The popup follows one timed sequence started in onRun,
 * while addCollectCard supplies the picture that flyAway later moves.
 */
#include "extras/CollectionView.h"

#include <string>
#include <vector>

#include <stdlib.h>

#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Menu.h"
#include "engine/widgets/ParticleSystem.h"
#include "extras/CollectionManager.h"
#include "framework/LumoButtonLayer.h"
#include "framework/LumoReaderManager.h"

namespace {
const char* const kAlbumFile = "collect/collection.csb";
const char* const kCardFile = "collect/collect.csb";
const char* const kFaceDown = "collect/card_0.png";
constexpr float kMoveSeconds = 0.5f;
const eng::Vec2 kEnlargedAt{340, 440};
constexpr float kEnlargedScale = 0.6f;

std::string cardPicture(int id) {
    return "collect/card_" + std::to_string(id) + ".png";
}

bool isCard(const eng::Node* node) {
    return node && node->getName() == "card";
}

// The album keeps no list of its own: a card is open when it shows its picture.
bool isOpenCard(eng::Node* node) {
    // Null for a node that is not a sprite, which then counts as not open.
    auto* sprite = dynamic_cast<eng::Sprite*>(node);
    return isCard(node) && sprite && sprite->getImageFile() != kFaceDown;
}

// Turns `node` for ever: to 180 degrees, to 360, and back to 0 so the angle never grows.
eng::Action* spinForever(eng::Node* node, float halfTurnSeconds) {
    // At 360 the node looks as it does at 0, so the reset does not show. The callback holds the
    // node without owning it, so run the action on that same node, as both callers do. A half turn
    // of 0.25 s makes one full turn in half a second.
    return eng::RepeatForever::create(eng::Sequence::create(
        {eng::RotateTo::create(halfTurnSeconds, 180), eng::RotateTo::create(halfTurnSeconds, 360),
         eng::CallFunc::create([node] { node->setRotation(0); })}));
}
}  // namespace

// ---- album ----------------------------------------------------------------------------------

CollectionView* CollectionView::create() {
    return eng::makeAutoreleased<CollectionView>();
}

void CollectionView::onRun() {
    setName("collection");
    addGrayLayer();
    eng::Node* ui =
        LumoReaderManager::getNodeFromStudio680_1024(kAlbumFile, ALIGN_BOTTOM_CENTER, SCALE_SMALL);
    setUINode(ui);
    addChild(ui);

    CollectionManager* cards = CollectionManager::getInstance();
    std::vector<eng::Node*> open;
    for (eng::Node* child : ui->getChildren()) {
        if (!isCard(child)) continue;
        auto* sprite = dynamic_cast<eng::Sprite*>(child);
        if (!sprite) {
            eng::logLine(std::string(kAlbumFile) + ": a \"card\" is not a sprite");
            continue;
        }
        // The sprite's tag in the layout is the card id. A tag without a record comes back closed
        // and shows the face-down picture.
        const bool isOpen = cards->getCollect(sprite->getTag()).open;
        const std::string file = isOpen ? cardPicture(sprite->getTag()) : kFaceDown;
        sprite->setTexture(eng::TextureCache::getInstance().addImage(file));
        if (isOpen) open.push_back(sprite);
    }

    // One open card always sparkles, two both do; of more, two draws that may pick one twice.
    std::vector<eng::Node*> sparkling = open;
    // Both draws take from the full list, so with four open cards they coincide one time in four,
    // and that card then carries two sparkles.
    if (open.size() >= 3) {
        sparkling.clear();
        for (int draw = 0; draw < 2; ++draw)
            sparkling.push_back(open[static_cast<std::size_t>(lrand48()) % open.size()]);
    }
    for (eng::Node* card : sparkling) {
        eng::ParticleSystem* sparkle = eng::ParticleSystem::create("collect/kapian.plist");
        if (!sparkle) continue;
        const eng::Size size = card->getContentSize();
        sparkle->setPosition(size.width / 2, size.height / 2);
        card->addChild(sparkle);
    }
}

bool CollectionView::onTouchBegan(eng::Touch* touch, eng::Event*) {
    eng::Node* ui = getUINode();
    // While a card is enlarged the earlier pick must stay, because putBack needs the card the copy
    // came from. Any touch, even on "close", then only returns it.
    if (isCard(getClickNode()) && ui->getChildByName("selectView")) return true;
    // Forgets the previous pick, so a touch that hits nothing does nothing when it ends.
    setClickNode(nullptr);
    const eng::Vec2 at = touch->getLocation();
    // Tested before the cards, so it wins where they overlap.
    eng::Node* close = LumoReaderManager::getNode(ui, "close", kAlbumFile);
    if (getIsClickNode(close, at)) {
        setClickNode(close);
        return true;
    }
    for (eng::Node* child : ui->getChildren()) {
        if (isOpenCard(child) && getIsClickNode(child, at)) {
            setClickNode(child);
            LumoSoundManager::getInstance()->onPlayEffect("click_btn.mp3");
            break;
        }
    }
    return true;
}

void CollectionView::onTouchEnded(eng::Touch*, eng::Event*) {
    eng::Node* click = getClickNode();
    if (!click) return;
    // The end position is not looked at: what was picked when the finger went down is what counts.
    if (click->getName() == "close") {
        // The parent may hold the last reference; keep this alive until the handler returns.
        eng::RefPtr<CollectionView> keep(this);
        removeFromParent();
        return;
    }
    if (!isCard(click)) return;
    // No copy means the card is to be enlarged. Opacity 255 means the copy is settled or still
    // growing, and either way it can be sent back; at 254 it is already returning.
    eng::Node* enlarged = getUINode()->getChildByName("selectView");
    if (!enlarged)
        enlarge(click);
    else if (enlarged->getOpacity() == 255)
        putBack(click, enlarged);
}

void CollectionView::enlarge(eng::Node* card) {
    eng::Node* ui = getUINode();
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    eng::Sprite* sheet = eng::Sprite::create("common/hui.png");
    const eng::Size sheetSize = sheet->getContentSize();
    sheet->setName("huiceng");
    sheet->setPosition(340, 512);
    sheet->setScaleX(2 * win.width * ui->getScaleX() / sheetSize.width);
    sheet->setScaleY(2 * win.height * ui->getScaleY() / sheetSize.height);
    // Added before the copy, so that it lies over the album but beneath the enlarged card.
    ui->addChild(sheet);

    // The card is only hidden, never moved: its position and scale are where putBack sends the
    // copy.
    card->setVisible(false);
    // The static cast relies on onTouchBegan picking only cards that pass isOpenCard, which
    // requires a sprite.
    eng::Sprite* big =
        eng::Sprite::createWithTexture(static_cast<eng::Sprite*>(card)->getTexture());
    big->setName("selectView");
    // Starting at the card's own scale and place makes the copy seem to grow out of it.
    big->setScaleX(card->getScaleX());
    big->setScaleY(card->getScaleY());
    big->setPosition(card->getPosition());
    ui->addChild(big);
    big->runAction(eng::Spawn::create({eng::MoveTo::create(kMoveSeconds, kEnlargedAt),
                                       eng::ScaleTo::create(kMoveSeconds, kEnlargedScale)}));
}

void CollectionView::putBack(eng::Node* card, eng::Node* enlarged) {
    // 254 marks the card as on its way back: taps until it is home are ignored.
    enlarged->setOpacity(254);
    // A tap may come during the enlargement, whose move and scale would otherwise compete with the
    // way back.
    enlarged->stopAllActions();
    enlarged->runAction(eng::Spawn::create(
        {eng::MoveTo::create(kMoveSeconds, card->getPosition()),
         eng::ScaleTo::create(kMoveSeconds, card->getScaleX(), card->getScaleY())}));
    // Run on the album, so that closing it cancels the clean-up with everything else.
    runAction(eng::Sequence::create(
        {eng::Delay::create(kMoveSeconds), eng::CallFunc::create([this, card] {
             // The card reappears as the copy is taken away, at the same place and size. With the
             // pick cleared and "selectView" gone, the next touch chooses afresh.
             card->setVisible(true);
             setClickNode(nullptr);
             getUINode()->removeChildByName("selectView");
             getUINode()->removeChildByName("huiceng");
         })}));
}

// ---- card popup -----------------------------------------------------------------------------

CollectCardView* CollectCardView::create() {
    return eng::makeAutoreleased<CollectCardView>();
}

void CollectCardView::onRun() {
    setName("collect_card");
    addGrayLayer();
    eng::Node* ui =
        LumoReaderManager::getNodeFromStudio680_1024(kCardFile, ALIGN_CENTER, SCALE_SMALL);
    setUINode(ui);
    addChild(ui);
    LumoSoundManager::getInstance()->onPlayEffect("hecai.mp3");
    // A layout without "guang" only loses the rays; the timing below does not depend on them.
    if (eng::Node* rays = LumoReaderManager::getNode(ui, "guang", kCardFile))
        rays->runAction(spinForever(rays, 1));
    // The flight starts at 4 s. The second delay matches the one-second move in flyAway, so at 5 s
    // the card has arrived, the looping sound stops and the popup goes.
    runAction(eng::Sequence::create(
        {eng::Delay::create(4), eng::CallFunc::create([this] { flyAway(); }), eng::Delay::create(1),
         eng::CallFunc::create(
             [] { LumoSoundManager::getInstance()->onStopLoopEffect("lizilingling.mp3"); }),
         eng::RemoveSelf::create()}));
}

void CollectCardView::addCollectCard(int id) {
    eng::Node* core = LumoReaderManager::getNode(getUINode(), "core", kCardFile);
    // Without "core" there is nothing to carry the picture, and the popup still runs its course.
    if (!core) return;
    // Clears whatever the node held, so only the new picture shows.
    core->removeAllChildren();
    core->addChild(eng::Sprite::create(cardPicture(id)));
    // The pulse is relative to the scale set in the layout: a core at 0.8 swings between 0.88 and
    // 0.72.
    const float sx = core->getScaleX(), sy = core->getScaleY();
    core->runAction(eng::RepeatForever::create(
        eng::Sequence::create({eng::ScaleTo::create(0.5f, sx * 1.1f, sy * 1.1f),
                               eng::ScaleTo::create(0.5f, sx * 0.9f, sy * 0.9f)})));
    eng::ParticleSystem* sparkle = eng::ParticleSystem::create("collect/gensui.plist");
    if (!sparkle || !core->getParent()) return;
    sparkle->setName("particle");
    sparkle->setPosition(core->getPosition());
    // Placed beside the core rather than inside it, so the pulse does not scale the sparkle.
    // flyAway therefore has to move it separately.
    core->getParent()->addChild(sparkle);
}

void CollectCardView::flyAway() {
    eng::Node* ui = getUINode();
    if (eng::Node* rays = ui->getChildByName("guang")) rays->setVisible(false);
    LumoSoundManager::getInstance()->onPlayLoopEffect("lizilingling.mp3");
    eng::Node* core = ui->getChildByName("core");
    eng::MenuItemImage* button = LumoButtonLayer::getInstance()->getCollectBtn();
    // Without a target the card stays where it is; the sequence from onRun still stops the sound
    // and removes the popup.
    if (!core || !button || !button->getParent()) return;
    // Ends the pulse, whose scaling would work against the shrinking below.
    core->stopAllActions();
    // The button and the card hang under different parents, so the target goes through world
    // coordinates into those of the core's parent.
    const eng::Vec2 target = button->getParent()->toWorldSpace(button->getPosition());
    const eng::Vec2 local = core->getParent()->toNodeSpace(target);
    core->runAction(spinForever(core, 0.25f));
    // Both nodes are direct children of the UI node, so the one target fits both. The sparkle may
    // be absent.
    for (eng::Node* node : {core, ui->getChildByName("particle")}) {
        if (!node) continue;
        node->runAction(
            eng::Spawn::create({eng::MoveTo::create(1, local), eng::ScaleTo::create(1, 0.1f)}));
    }
}
