package org.lumo.engine;

import java.util.List;

/**
 * Drives the JNI layer inside a real JVM: java -Djava.library.path=<folder of liblumo_jni.so>
 * -cp <classes> org.lumo.engine.JniTest. Exits 0 when every check holds, 1 with a message at the
 * first that does not.
 */
public final class JniTest {
    private JniTest() {}

    /** Runs a test command in native code; returns "ok", a value, or what went wrong. */
    static native String nativeTestRun(String command);

    private static void check(boolean condition, String message) {
        if (!condition) {
            System.err.println("JniTest: " + message);
            System.exit(1);
        }
    }

    private static void run(String command) {
        String result = nativeTestRun(command);
        check("ok".equals(result), command + ": " + result);
    }

    private static void expectReady(boolean ready, String when) {
        String result = nativeTestRun("ready?");
        check(String.valueOf(ready).equals(result), "ready flag " + when + ": " + result);
    }

    private static void onSuccessFromThread() throws InterruptedException {
        Thread other = new Thread(ADRewardVideoManager::onRewardVideoSuccess, "ad-sdk");
        other.start();
        other.join();
    }

    public static void main(String[] args) throws InterruptedException {
        // A callback before anything has loaded the library: its class loads it (no
        // UnsatisfiedLinkError), and it takes effect with the game's first frame.
        ADRewardVideoManager.onRewardVideoSuccess();
        NativeHelper.nativeInit();
        expectReady(false, "before the first frame");
        run("step");
        expectReady(true, "after the first frame");

        // Requests reach the Java methods in the order the game made them.
        run("requests");
        check(NativeHelper.calls.equals(List.of("showAdmobJNI", "hideAdmobJNI",
                      "showChartBoostJNI", "showAdmobInterstitialAdJNI", "showRewardVideoJNI",
                      "showExit", "showCommon", "onCommon", "onMore")),
                "recorded calls: " + NativeHelper.calls);
        check("false".equals(nativeTestRun("bannerVisible?")), "banner flag after hideBanner");
        NativeHelper.clearCalls();

        run("missing");
        run("strings");
        run("throwing");
        check(NativeHelper.calls.equals(List.of("getSDPictures", "nullPath", "throwing")),
                "recorded calls: " + NativeHelper.calls);

        run("foreignThread");
        int last = NativeHelper.calls.size() - 1;
        check(NativeHelper.calls.get(last).equals("fromNativeThread"), "no call from native thread");
        Thread nativeThread = NativeHelper.threads.get(last);
        check(nativeThread != Thread.currentThread(), "native thread call ran on main");
        check(!nativeThread.isAlive(), "the native thread was not detached");

        // Callbacks wait for the main thread's next frame, whichever thread they come from.
        run("requests");  // showRewardVideo clears the flag
        expectReady(false, "after showRewardVideo");
        ADRewardVideoManager.onRewardVideoSuccess();
        expectReady(false, "before a step (main thread)");
        run("step");
        expectReady(true, "after a step (main thread)");

        run("requests");  // showRewardVideo clears the flag
        expectReady(false, "after showRewardVideo");
        onSuccessFromThread();
        expectReady(false, "before a step (second thread)");
        run("step");
        expectReady(true, "after a step (second thread)");

        ADRewardVideoManager.onRewardVideoClose();
        run("step");
        expectReady(true, "after close");

        System.out.println("JniTest: all checks passed");
        System.exit(0);
    }
}
