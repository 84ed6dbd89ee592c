// Screenshots: the manager that owns the one off-screen picture of the screen and hands it to
// the Java side as a PNG file, and the popup that shows the picture with its "photo", "email"
// and "close" buttons. The manager is a singleton kept for the run; the popup is owned by the
// UI layer (added through LumoUiLayer::addHideBannerUI).
#pragma once

#include "engine/base/Ref.h"
#include "framework/LumoBaseView.h"

namespace eng {
class RenderTexture;
class TouchListener;
}  // namespace eng

class LumoPrintScreenManager {
public:
    /// What the Java side is asked to do with the file.
    enum Action { ACTION_NONE = 0, ACTION_SAVE = 1, ACTION_SHARE = 2, ACTION_EMAIL = 3 };
    /// Seconds between writing the file and the Java request, so the file is there first.
    static constexpr float kRequestDelay = 0.3f;

    /// The singleton. Main thread only.
    static LumoPrintScreenManager* getInstance();
    /// Tests only: drops the singleton and its picture.
    static void resetForTest();

    // ---- the picture -----------------------------------------------------------------------
    /// Draws the background, main and UI layers into the picture (window-sized RGBA, made on
    /// first use and reused) and returns it; the manager keeps ownership. Clears the saved flag.
    eng::RenderTexture* printScreen();
    /// The picture, or null before the first printScreen(). Owned by the manager.
    eng::RenderTexture* getPicture() const { return picture_.get(); }
    /// Whether the current picture was already handed to a file (or had no path).
    bool getSaved() const { return saved_; }
    /// The pending request (Action).
    int getAction() const { return action_; }

    // ---- handing it over -------------------------------------------------------------------
    /// Ask the Java side to store the file in the gallery, share it, or mail it.
    void savePrintScreen();
    void sharePrintScreen();
    void sendEmailPrintScreen();
    /// First time for this picture: writes it once as a PNG to the path "getSDPictures" names
    /// (nothing when the path is empty; the write happens during the next frame). Then, always,
    /// savePrintScreening() kRequestDelay seconds later on the running scene. A write that
    /// fails (a full device: one log line) clears the saved flag, so the next tap writes again.
    void beginSavePrintScreen();
    /// Calls the Java method of the pending request ("savePrintScreen", "sharePrintScreen" or
    /// "sendEmailPrintScreen"); skipped when the Java side lacks it, and when the picture's
    /// file was not written (failed, or not yet): the Java side is never handed a file that is
    /// not there.
    void savePrintScreening();

private:
    LumoPrintScreenManager() = default;
    void request(int action);

    eng::RefPtr<eng::RenderTexture> picture_;
    bool saved_ = false;
    bool fileMissing_ = false;  // the last write asked for has failed, or not happened yet
    unsigned writes_ = 0;       // counts writes, so the outcome of an older one is ignored
    int action_ = ACTION_NONE;
};

/// The screenshot popup, named "print_screen": takes a new picture when built and shows it in
/// the frame. While it is in the scene the effect layer is hidden and its own listener, at fixed
/// priority -4, takes every touch before anything else.
class PrintScreenView : public LumoBaseView {
public:
    /// Null when it cannot be built. Main thread only.
    static PrintScreenView* create();
    /// The shutter sound, the backdrop, "printscreen/printscreen.csb" and the picture in "png".
    void onRun() override;

    // ---- life ------------------------------------------------------------------------------
    /// Hides the effect layer and registers the listener.
    void onEnter() override;
    /// Shows the effect layer again and removes the listener.
    void onExit() override;

    // ---- touches ---------------------------------------------------------------------------
    /// Takes every touch; picks the first of "close", "email", "photo" under it.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// "email" mails, "photo" saves (the popup stays), "close" removes the popup.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

private:
    eng::RefPtr<eng::TouchListener> listener_;  // registered between enter and exit
};
