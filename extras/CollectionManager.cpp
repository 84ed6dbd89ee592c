#include "extras/CollectionManager.h"

#include <memory>

namespace {
std::unique_ptr<CollectionManager> g_collection;
}

CollectionManager::CollectionManager() {
    for (int id = 1; id <= 12; ++id)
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
