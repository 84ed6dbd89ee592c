package org.lumo.engine;

/**
 * The rewarded-video callbacks into native code. The app calls them from any thread (the ad
 * SDK's own is fine): the native side queues them for the game's main thread.
 */
public final class ADRewardVideoManager {
    private ADRewardVideoManager() {}

    // Java code may call a native method here before the activity has loaded the library (an
    // ad SDK calling back early): the class loads it itself; a second load does nothing.
    static {
        System.loadLibrary("lumo_jni");
    }

    /** A rewarded video is ready to be shown. */
    public static native void onRewardVideoSuccess();

    /** The rewarded video was closed; the native side grants the reward now. */
    public static native void onRewardVideoClose();
}
