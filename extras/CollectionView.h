// The card album (twelve cards, open ones with their picture and a sparkle, one at a time
// enlarged) and the popup that presents a newly opened card and flies it into the HUD's collect
// button. Both are popups owned by the UI layer.
#pragma once

#include "framework/LumoBaseView.h"

/// The album, named "collection". The HUD's collect button adds it to the UI layer; only its
/// "close" button removes it.
class CollectionView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static CollectionView* create();
    /// The grey backdrop, "collect/collection.csb" with each card face down or open from
    /// CollectionManager, and the sparkles on one or two open cards.
    void onRun() override;

    // ---- touches ---------------------------------------------------------------------------
    /// Takes every touch. Picks "close" or an open card, unless a card is enlarged (then the
    /// touch returns it when it ends).
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// Enlarges the picked card, returns the enlarged one, or closes the album.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

private:
    void enlarge(eng::Node* card);
    void putBack(eng::Node* card, eng::Node* enlarged);
};

/// One card presented with light rays and a sparkle for 4 s, then flown into the HUD's collect
/// button for 1 s and removed. Named "collect_card"; it lets every touch through.
class CollectCardView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static CollectCardView* create();
    /// The grey backdrop, "collect/collect.csb", the applause, the turning rays and the timing
    /// of the flight and removal.
    void onRun() override;
    /// Puts card `id`'s picture into "core", pulsing, with the following sparkle "particle".
    void addCollectCard(int id);

private:
    void flyAway();
};
