// Spending coins: the purchase service and its three popups, the offer, the confirmation and the
// refusal for lack of coins. Coins are LumoData's count, saved at once when they change. The
// service is a singleton kept for the run; the popups are owned by the UI layer.
#pragma once

#include <functional>

#include "locks/LumoPopupView.h"

class LumoCoinManager {
public:
    /// The service. Main thread only.
    static LumoCoinManager* getInstance();
    /// Tests only: forgets the pending purchase.
    static void resetForTest();

    /// With fewer coins than `price` the refusal popup (the pending purchase is dropped);
    /// otherwise the confirmation popup, whose "yes" pays and then runs the pending purchase.
    /// Set the pending purchase first.
    void onBuy(int price);

    /// What runs once the price is paid (the unlock of an item); empty when none.
    std::function<void()> pendingPurchase;

private:
    LumoCoinManager() = default;
};

/// The offer: the coin count against the price, with "buy", "minigame" and "close".
class BuyView : public LumoPopupView {
public:
    static BuyView* create();
    void onRun() override;

    /// Sets the price and writes the offer: coins, price and coins / price as a bar.
    void addCoinNum(int price);
    virtual int getCoinNum() const { return price_; }
    virtual void setCoinNum(int price) { price_ = price; }

    /// What the purchase opens, handed to the service on "buy".
    std::function<void()> purchase;

protected:
    void onButton(const std::string& name) override;

private:
    int price_ = 0;
};

/// The confirmation: "yes" runs the confirm action, "no" does nothing; both close.
class BuyConfimView : public LumoPopupView {
public:
    static BuyConfimView* create();
    void onRun() override;

    std::function<void()> confirm;

protected:
    void onButton(const std::string& name) override;
};

/// Not enough coins: "minigame" opens the chooser, "close" closes.
class BuyFailView : public LumoPopupView {
public:
    static BuyFailView* create();
    void onRun() override;

protected:
    void onButton(const std::string& name) override;
};
