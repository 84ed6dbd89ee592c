/*
 * Turns a count of item uses into opened cards: the count picks the moment, list order picks the
 * card, and the record is saved before its popup is built.
 */
#include "extras/CollectionManager.h"

#include <memory>

#include "app/LumoLayers.h"
#include "app/LumoLocalManager.h"
#include "extras/CollectionView.h"

namespace {
std::unique_ptr<CollectionManager> g_collection;

void presentCard(int id) {
    LumoUiLayer* ui = LumoUiLayer::getInstance();
    CollectCardView* popup = CollectCardView::create();
    // The card is already open and saved, so returning here loses only the popup.
    if (!ui || !popup) return;
    popup->addCollectCard(id);
    ui->addChild(popup);
}
}  // namespace

CollectionManager::CollectionManager() {
    for (int id = 1; id <= kCardCount; ++id)
        cards_.push_back({id, false});
}

CollectionManager* CollectionManager::getInstance() {
    if (!g_collection) g_collection.reset(new CollectionManager());
    return g_collection.get();
}

void CollectionManager::resetForTest() {
    g_collection.reset();
}

CardRecord CollectionManager::getCollect(int id) const {
    for (const CardRecord& card : cards_)
        if (card.id == id) return card;
    return {id, false};
}

void CollectionManager::onOpenCollect() {
    // Uses 1 to 4 leave here; the 5th goes on, since 5 % 5 is 0.
    if (++uses_ % kUsesPerCard != 0) return;
    for (CardRecord& card : cards_) {
        if (card.open) continue;
        card.open = true;
        // Saved before the popup so that a card the child has seen is never lost.
        LumoLocalManager::getInstance()->onWriteLocal();
        presentCard(card.id);
        // Without this return one call would open every remaining card.
        return;
    }
}
