// The game's state for the whole run: coins, the child's choices, rides done, banner and video
// bookkeeping. A singleton made on first use; only LumoLocalManager persists part of it.
#pragma once

#include <set>

namespace eng {
class Node;
class RenderTexture;
}  // namespace eng

/// `coins` changed by `change`, kept within what a coin count can be: never below 0, never past
/// the int maximum (a payout at the top saturates instead of wrapping). Every change of the coin
/// count goes through here.
constexpr int lumoAddCoins(int coins, long long change) {
    constexpr long long kMost = 2147483647LL;
    const long long sum = static_cast<long long>(coins) + change;
    return static_cast<int>(sum < 0 ? 0 : sum > kMost ? kMost : sum);
}

class LumoData {
public:
    // ---- the one instance ------------------------------------------------------------------
    /// The state, made with its defaults on first call. Main thread only (see LumoSDKManager).
    static LumoData* getInstance();
    /// Tests only: throws the state away; the next getInstance() starts from the defaults.
    static void resetForTest();

    virtual ~LumoData() = default;

    // ---- properties ------------------------------------------------------------------------
    // Setters only store. The compote picture carries one reference that the state owns: the
    // saved look retains a new picture when it stores it and releases the old one, and the
    // state's reset releases the last. The lock in progress is not owned: its screen keeps it.
    virtual bool getFirstHome() const { return firstHome_; }
    virtual void setFirstHome(bool value) { firstHome_ = value; }
    virtual bool getIsCommon() const { return isCommon_; }
    virtual void setIsCommon(bool value) { isCommon_ = value; }
    virtual int getCoinNum() const { return coinNum_; }
    virtual void setCoinNum(int value) { coinNum_ = value; }
    virtual eng::RenderTexture* getSaveShuiGuo() const { return saveShuiGuo_; }
    virtual void setSaveShuiGuo(eng::RenderTexture* value) { saveShuiGuo_ = value; }
    /// The rides played in this run, by screen number (the playground offers Next once every
    /// ride of the screen table is); never saved.
    virtual bool getRidePlayed(int scene) const { return ridesPlayed_.count(scene) != 0; }
    virtual void setRidePlayed(int scene, bool played) {
        played ? void(ridesPlayed_.insert(scene)) : void(ridesPlayed_.erase(scene));
    }
    // The three rides by name (the ball pool, the carousel, the sand pile).
    bool getGameQiu() const;
    void setGameQiu(bool value);
    bool getGameMuMa() const;
    void setGameMuMa(bool value);
    bool getGameShaDui() const;
    void setGameShaDui(bool value);
    virtual int getXuXian() const { return xuXian_; }
    virtual void setXuXian(int value) { xuXian_ = value; }
    virtual int getShuiGuoType() const { return shuiGuoType_; }
    virtual void setShuiGuoType(int value) { shuiGuoType_ = value; }
    virtual int getZhuangShi() const { return zhuangShi_; }
    virtual void setZhuangShi(int value) { zhuangShi_ = value; }
    virtual int getTouFa() const { return touFa_; }
    virtual void setTouFa(int value) { touFa_ = value; }
    virtual int getYiFu() const { return yiFu_; }
    virtual void setYiFu(int value) { yiFu_ = value; }
    virtual int getShoe() const { return shoe_; }
    virtual void setShoe(int value) { shoe_ = value; }
    virtual int getXiangLian() const { return xiangLian_; }
    virtual void setXiangLian(int value) { xiangLian_ = value; }
    virtual int getErHuan() const { return erHuan_; }
    virtual void setErHuan(int value) { erHuan_ = value; }
    virtual int getBbTouFa() const { return bbTouFa_; }
    virtual void setBbTouFa(int value) { bbTouFa_ = value; }
    virtual int getBbYiFu() const { return bbYiFu_; }
    virtual void setBbYiFu(int value) { bbYiFu_ = value; }
    virtual int getBbShoe() const { return bbShoe_; }
    virtual void setBbShoe(int value) { bbShoe_ = value; }
    virtual int getBbWanJu() const { return bbWanJu_; }
    virtual void setBbWanJu(int value) { bbWanJu_ = value; }
    virtual bool getBannerVisible() const { return bannerVisible_; }
    virtual void setBannerVisible(bool value) { bannerVisible_ = value; }
    virtual int getRewardVideoStepNum() const { return rewardVideoStepNum_; }
    virtual void setRewardVideoStepNum(int value) { rewardVideoStepNum_ = value; }
    virtual eng::Node* getOpenLock() const { return openLock_; }
    virtual void setOpenLock(eng::Node* value) { openLock_ = value; }
    virtual bool getRewardVideoSuccess() const { return rewardVideoSuccess_; }
    virtual void setRewardVideoSuccess(bool value) { rewardVideoSuccess_ = value; }

private:
    LumoData() = default;

    bool firstHome_ = false;
    bool isCommon_ = false;
    int coinNum_ = 0;
    eng::RenderTexture* saveShuiGuo_ = nullptr;
    std::set<int> ridesPlayed_;
    int xuXian_ = 0;
    int shuiGuoType_ = 0;
    int zhuangShi_ = 0;
    int touFa_ = 1;
    int yiFu_ = 3;
    int shoe_ = 1;
    int xiangLian_ = 0;
    int erHuan_ = 0;
    int bbTouFa_ = 1;
    int bbYiFu_ = 1;
    int bbShoe_ = 1;
    int bbWanJu_ = 0;
    bool bannerVisible_ = false;
    int rewardVideoStepNum_ = 0;
    eng::Node* openLock_ = nullptr;
    bool rewardVideoSuccess_ = false;
};
