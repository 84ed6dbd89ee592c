/*
 * Keeps the table of locked icons and opens them by video or by coins. A tap enters at
 * onClickIconLock: the video path parks the icon in waiting_ until onRewardVideoClose, and the
 * coin path stores it inside the offer's purchase. Both end in openIcon, which drops the table
 * entry, the flag and the badge, then saves. Badges register themselves in badges_, which
 * changeLockIcon goes through to refresh their pictures.
 */
#include "locks/LumoLockManager.h"

#include <algorithm>

#include "app/LumoData.h"
#include "app/LumoLayers.h"
#include "app/LumoLocalManager.h"
#include "app/LumoSDKManager.h"
#include "app/LumoSoundManager.h"
#include "engine/actions/Actions.h"
#include "framework/LumoEffectLayer.h"
#include "framework/LumoListView.h"
#include "locks/LockView.h"
#include "locks/LumoCoinManager.h"
#include "locks/VideoLoadingView.h"

namespace {
constexpr int kPrice = 10;
constexpr float kVideoUnlockDelay = 0.2f;

// The number alone is not enough, since every name in the table has an icon 2, 4 and so on.
bool matches(const LOCK_TYPE& entry, const LumoListIconView* icon) {
    return entry.index == icon->getIconNum() && entry.name == icon->getIconName();
}
}  // namespace

LumoLockManager* LumoLockManager::getInstance() {
    // Never destroyed: badges leaving the scene at shut-down still find it.
    static LumoLockManager* manager = [] {
        auto* made = new LumoLockManager();
        made->onInitLock();
        return made;
    }();
    return manager;
}

void LumoLockManager::resetForTest() {
    LumoLockManager* manager = getInstance();
    // onInitLock appends, so the old entries go first. A duplicate would keep an icon locked after
    // opening, because removeIconLock erases one entry at a time.
    manager->locks_.clear();
    manager->onInitLock();
    manager->waiting_.reset();
}

void LumoLockManager::onInitLock() {
    // Six even numbers for each of nine names make 54 entries, and the nine from the loop below
    // bring the table to 63.
    for (const char* name :
         {"dressup_mm_toufa_icon", "dressup_mm_xianglian_icon", "dressup_mm_erhuan_icon",
          "dressup_mm_xiezi_icon", "dressup_bb_toufa_icon", "dressup_bb_yifu_icon",
          "dressup_bb_xiezi_icon", "dressup_bb_wanju_icon", "mn_zhuangshi_icon"})
        for (int index = 2; index <= 12; index += 2)
            locks_.push_back({name, index});
    for (int index = 2; index <= 18; index += 2)
        locks_.push_back({"dressup_mm_yifu_icon", index});
}

// ---- icons ------------------------------------------------------------------------------------

void LumoLockManager::addIconLock(LumoListIconView* icon) {
    if (!icon || !getIconIsLock(icon)) return;
    // Set before the badge is made, so an icon still counts as locked when its badge cannot be
    // created.
    icon->setIsLock(true);
    LockView* badge = LockView::create();
    if (!badge) return;
    badge->addLockPng();
    const eng::Size size = icon->getContentSize();
    // Centred across the icon and set off the middle in height: a 100 by 100 icon gets its badge
    // at (50, 40).
    badge->setPosition(0.5f * size.width, 0.4f * size.height);
    icon->addChild(badge);
}

bool LumoLockManager::getIconIsLock(LumoListIconView* icon) const {
    return icon && std::any_of(locks_.begin(), locks_.end(),
                               [icon](const LOCK_TYPE& e) { return matches(e, icon); });
}

void LumoLockManager::removeIconLock(LumoListIconView* icon) {
    if (!icon) return;
    auto entry = std::find_if(locks_.begin(), locks_.end(),
                              [icon](const LOCK_TYPE& e) { return matches(e, icon); });
    // An icon without an entry still loses its flag and badge.
    if (entry != locks_.end()) locks_.erase(entry);
    icon->setIsLock(false);
    icon->removeChildByName("lock_ad_buy", true);
}

void LumoLockManager::openIcon(LumoListIconView* icon) {
    removeIconLock(icon);
    if (LumoEffectLayer* effect = LumoEffectLayer::getInstance())
        effect->addParticle("xiaoxing.plist", icon);
    LumoSoundManager::getInstance()->onPlayEffect("lingling.mp3");
    // Ends the open lock that the video path set; while it is null, onRewardVideoClose opens
    // nothing.
    LumoData::getInstance()->setOpenLock(nullptr);
    LumoLocalManager::getInstance()->onWriteLocal();
}

void LumoLockManager::onClickIconLock(LumoListIconView* icon) {
    LumoUiLayer* ui = LumoUiLayer::getInstance();
    if (!icon || !ui) return;
    if (LumoSDKManager::isRewardVideoLoader()) {
        if (VideoLoadingView* wheel = VideoLoadingView::create()) {
            wheel->setName("video_loading");
            ui->addChild(wheel);
        }
        // onRewardVideoClose needs both this and the open lock. They are set before the video is
        // requested, so a close arriving during that call already finds them.
        waiting_ = icon;
        LumoData::getInstance()->setOpenLock(icon);
        LumoSDKManager::showRewardVideo();
        return;
    }
    BuyView* offer = BuyView::create();
    if (!offer) return;
    offer->addCoinNum(kPrice);
    // The icon is kept until the purchase has run or the offer is gone.
    eng::RefPtr<LumoListIconView> keep(icon);
    offer->purchase = [keep] { LumoLockManager::getInstance()->openIcon(keep.get()); };
    ui->addChild(offer);
}

// ---- rewarded video ---------------------------------------------------------------------------

void LumoLockManager::onRewardVideoClose() {
    if (LumoUiLayer* ui = LumoUiLayer::getInstance()) ui->removeChildByName("video_loading", true);
    // A close with no icon waiting stops here, after the wheel has been taken down.
    if (!LumoData::getInstance()->getOpenLock() || !waiting_) return;
    eng::RefPtr<LumoListIconView> icon = std::move(waiting_);
    // The reward comes with the close: the Java side cannot tell whether the video was watched.
    icon->runAction(eng::Sequence::create({
        eng::Delay::create(kVideoUnlockDelay),
        eng::CallFunc::create([icon] {
            LumoLockManager* locks = LumoLockManager::getInstance();
            locks->openIcon(icon.get());
            // Comes after openIcon, so the refresh is not started on the badge that openIcon takes
            // away.
            locks->changeLockIcon();
        }),
    }));
}

void LumoLockManager::changeLockIcon() {
    // The manager is not a node and cannot run actions, so the first badge carries the delay for
    // the whole list. With no badges there is nothing to refresh, and front() on an empty vector
    // is undefined.
    if (badges_.empty()) return;
    badges_.front()->runAction(eng::Sequence::create({
        eng::Delay::create(kVideoUnlockDelay),
        eng::CallFunc::create([] {
            // A copy: a refreshed badge never leaves the scene, but the list is theirs.
            const std::vector<LockView*> badges = LumoLockManager::getInstance()->getLockViews();
            for (LockView* badge : badges)
                badge->changeLockPng();
        }),
    }));
}

void LumoLockManager::removeLockView(LockView* badge) {
    // A badge that is not in the list is ignored, and the others keep their order.
    auto it = std::find(badges_.begin(), badges_.end(), badge);
    if (it != badges_.end()) badges_.erase(it);
}
