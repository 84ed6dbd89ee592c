/*
 * Takes a purchase through its popups: the offer hands its unlock and price to the service, which
 * compares the price with the coin count and shows the refusal or the confirmation. The unlock
 * waits in the service's single pendingPurchase slot until "yes" pays, saves and runs it. Each
 * popup loads its layout in onRun and receives taps in onButton by node name.
 */
#include "locks/LumoCoinManager.h"

#include <string>

#include "app/LumoData.h"
#include "app/LumoHooks.h"
#include "app/LumoLayers.h"
#include "app/LumoLocalManager.h"
#include "engine/widgets/Label.h"
#include "engine/widgets/LoadingBar.h"
#include "framework/LumoReaderManager.h"

namespace {
// Returned by reference so that getInstance can fill the pointer and resetForTest can empty it.
LumoCoinManager*& slot() {
    static LumoCoinManager* instance = nullptr;
    return instance;
}

// Popups of a purchase go on the UI layer, above the screen and the HUD.
void showPopup(eng::Node* popup) {
    LumoUiLayer* ui = LumoUiLayer::getInstance();
    if (popup && ui) ui->addChild(popup);
}
}  // namespace

// ---- service ----------------------------------------------------------------------------------

LumoCoinManager* LumoCoinManager::getInstance() {
    if (!slot()) slot() = new LumoCoinManager();
    return slot();
}

void LumoCoinManager::resetForTest() {
    delete slot();
    slot() = nullptr;
}

void LumoCoinManager::onBuy(int price) {
    // An exact match is enough: at a price of 10, 10 coins lead to the confirmation and 9 to the
    // refusal.
    if (LumoData::getInstance()->getCoinNum() < price) {
        pendingPurchase = nullptr;
        showPopup(BuyFailView::create());
        return;
    }
    BuyConfimView* confirmation = BuyConfimView::create();
    if (!confirmation) return;
    confirmation->confirm = [price] {
        LumoData* data = LumoData::getInstance();
        // Widened before the minus sign, so the negation cannot overflow an int.
        data->setCoinNum(lumoAddCoins(data->getCoinNum(), -static_cast<long long>(price)));
        LumoLocalManager::getInstance()->onWriteLocal();
        LumoCoinManager* coins = LumoCoinManager::getInstance();
        // Cleared before it runs: the unlock may start another purchase.
        std::function<void()> purchase = std::move(coins->pendingPurchase);
        coins->pendingPurchase = nullptr;
        if (purchase) purchase();
    };
    showPopup(confirmation);
}

// ---- offer ------------------------------------------------------------------------------------

BuyView* BuyView::create() {
    return eng::makeAutoreleased<BuyView>();
}

void BuyView::onRun() {
    addPopupLayout("ministore/buy.csb", {"buy/buy", "buy/minigame", "buy/close"});
}

void BuyView::addCoinNum(int price) {
    setCoinNum(price);
    const int coins = LumoData::getInstance()->getCoinNum();
    eng::Node* ui = getUINode();
    // A node of another type makes the cast null, and that part of the offer is left as it was.
    if (auto* num = dynamic_cast<eng::Label*>(LumoReaderManager::getNode(ui, "buy/num")))
        num->setString(std::to_string(coins));
    if (auto* max = dynamic_cast<eng::Label*>(LumoReaderManager::getNode(ui, "buy/max")))
        max->setString(std::to_string(price));
    // Dividing as double keeps the fraction: 4 coins against a price of 10 set 40, where integer
    // division would give 0.
    if (auto* bar = dynamic_cast<eng::LoadingBar*>(LumoReaderManager::getNode(ui, "buy/progress")))
        bar->setPercent(static_cast<float>(static_cast<double>(coins) / price * 100.0));
}

void BuyView::onButton(const std::string& name) {
    if (name == "buy/buy") {
        LumoCoinManager* coins = LumoCoinManager::getInstance();
        // Goes in before onBuy, which empties the slot on a refusal; set afterwards, the unlock
        // would outlast the refusal.
        coins->pendingPurchase = purchase;
        coins->onBuy(getCoinNum());
    } else if (name == "buy/minigame") {
        showPopup(lumoHooks().coins.createSelectGame());
    }
}

// ---- confirmation and refusal -----------------------------------------------------------------

BuyConfimView* BuyConfimView::create() {
    return eng::makeAutoreleased<BuyConfimView>();
}

void BuyConfimView::onRun() {
    addPopupLayout("ministore/buyconfim.csb", {"yes", "no"});
}

void BuyConfimView::onButton(const std::string& name) {
    if (name == "yes" && confirm) confirm();
}

BuyFailView* BuyFailView::create() {
    return eng::makeAutoreleased<BuyFailView>();
}

void BuyFailView::onRun() {
    addPopupLayout("ministore/buyfail.csb", {"close", "minigame"});
}

void BuyFailView::onButton(const std::string& name) {
    if (name == "minigame") showPopup(lumoHooks().coins.createSelectGame());
}
