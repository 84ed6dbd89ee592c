package org.lumo.engine;

/**
 * The static methods the native game calls, each without arguments. The native side looks
 * every one up by name and skips those that are missing, so an app build without an ad network
 * can drop its methods; the bodies here are where the app connects its SDKs and pages.
 */
public final class NativeHelper {
    private NativeHelper() {}

    // Java code may call a native method here before the activity has loaded the library (an
    // ad SDK calling back early): the class loads it itself; a second load does nothing.
    static {
        System.loadLibrary("lumo_jni");
    }

    /**
     * Creates the native application (once), where no SDL activity starts the game itself (the
     * JVM test); on Android the library's SDL_main starts it.
     */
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
