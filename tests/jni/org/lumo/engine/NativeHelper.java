package org.lumo.engine;

import java.util.ArrayList;
import java.util.List;

/** The utility class as the JVM test sees it: every method records its name and thread. */
public final class NativeHelper {
    private NativeHelper() {}

    // Java code may call a native method here before the activity has loaded the library (an
    // ad SDK calling back early): the class loads it itself; a second load does nothing.
    static {
        System.loadLibrary("lumo_jni");
    }

    /** Names of the methods called so far, oldest first. */
    static final List<String> calls = new ArrayList<>();
    /** The thread of each call, in the same order. */
    static final List<Thread> threads = new ArrayList<>();
    /** What getSDPictures answers; a character outside the basic plane checks the conversion. */
    static final String PICTURE_PATH = "/sdcard/Pictures/lumo-\u00e9-\ud83d\ude00.png";

    static synchronized void clearCalls() {
        calls.clear();
        threads.clear();
    }

    private static synchronized void record(String name) {
        calls.add(name);
        threads.add(Thread.currentThread());
    }

    public static native void nativeInit();

    public static void showAdmobJNI() { record("showAdmobJNI"); }
    public static void hideAdmobJNI() { record("hideAdmobJNI"); }
    public static void showChartBoostJNI() { record("showChartBoostJNI"); }
    public static void showAdmobInterstitialAdJNI() { record("showAdmobInterstitialAdJNI"); }
    public static void showRewardVideoJNI() { record("showRewardVideoJNI"); }
    public static void showExit() { record("showExit"); }
    public static void showCommon() { record("showCommon"); }
    public static void onCommon() { record("onCommon"); }
    public static void onMore() { record("onMore"); }

    public static String getSDPictures() {
        record("getSDPictures");
        return PICTURE_PATH;
    }

    public static String nullPath() {
        record("nullPath");
        return null;
    }

    public static void throwing() {
        record("throwing");
        throw new IllegalStateException("from the test");
    }

    /** Called by native code from a thread it made itself. */
    public static void fromNativeThread() { record("fromNativeThread"); }
}
