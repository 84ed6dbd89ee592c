package org.lumo.engine;

/**
 * The static methods the native game calls, each without arguments. The native side looks
 * every one up by name and skips those that are missing, so an app build without an ad network
 * can drop its methods; the bodies here are where the app connects its SDKs and pages.
 */
public final class NativeHelper {
    private NativeHelper() {}

    /** Call once after System.loadLibrary("lumo_jni"): creates the native application. */
    public static native void nativeInit();

    /** Shows the banner ad. */
    public static void showAdmobJNI() {}

    /** Hides the banner ad. */
    public static void hideAdmobJNI() {}

    /** Shows a Chartboost interstitial. */
    public static void showChartBoostJNI() {}

    /** Shows an AdMob interstitial. */
    public static void showAdmobInterstitialAdJNI() {}

    /** Shows a rewarded video; report through ADRewardVideoManager. */
    public static void showRewardVideoJNI() {}

    /** Shows the exit dialog. */
    public static void showExit() {}

    /** Shows the "common" page. */
    public static void showCommon() {}

    /** Opens the "common" page from the Home screen. */
    public static void onCommon() {}

    /** Shows the more-games page. */
    public static void onMore() {}

    /** The full path the next screenshot is written to; empty means none. */
    public static String getSDPictures() {
        return "";
    }

    /** Saves the screenshot written to the path of getSDPictures to the gallery. */
    public static void savePrintScreen() {}

    /** Shares that screenshot. */
    public static void sharePrintScreen() {}

    /** Sends that screenshot by e-mail. */
    public static void sendEmailPrintScreen() {}
}
