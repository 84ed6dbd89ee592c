// The game's requests to the app's Java side (ads, videos, common page, exit) and the two
// rewarded-video callbacks it answers with. Stateless: the flags live in LumoData.
#pragma once

class LumoSDKManager {
public:
    // ---- requests ----------------------------------------------------------------------------
    // Each calls a static "()V" method of the Java utility class; a missing method is skipped
    // silently, keeping the native changes made before it. Main (GL) thread only.
    /// Banner flag true, then "showAdmobJNI".
    static void showBanner();
    /// Banner flag false, then "hideAdmobJNI".
    static void hideBanner();
    /// "showChartBoostJNI".
    static void showCBInterstial();
    /// "showAdmobInterstitialAdJNI".
    static void showAmobInterstial();
    /// Pauses the music (sound on only), ready flag false, then "showRewardVideoJNI".
    static void showRewardVideo();
    /// "showExit", "showCommon", "onCommon", "onMore".
    static void showExit();
    static void showCommon();
    static void onCommon();
    static void onMore();

    // ---- rewarded video --------------------------------------------------------------------
    /// Whether a rewarded video is ready (the last callback said so), without asking Java.
    static bool isRewardVideoLoader();
    /// Java callbacks; they must arrive on the GL thread. Success: ready flag true, lock badges
    /// turn into their video form. Close: music resumes, the waiting lock is opened.
    static void onRewardVideoSuccess();
    static void onRewardVideoClose();
};
