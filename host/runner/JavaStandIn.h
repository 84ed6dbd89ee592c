// The app's Java side on the desktop and in headless runs: answers every method the game calls
// and plays its part in game time (banner, overlays, a rewarded video that loads and plays).
// Owned by the host (usually through JavaBridge::install); it must die before the director.
#pragma once

#include <optional>
#include <string>

#include "engine/platform/JavaBridge.h"
#include "host/runner/GameHooks.h"

namespace eng::host {

class JavaStandIn final : public JavaBridge {
public:
    /// What covers the game, as the Java side would show it over the GL view.
    enum class Overlay { None, Common, MoreGames, Exit, Interstitial };
    enum class Video { Loading, Ready, Playing };

    /// Seconds of game time a rewarded video takes to load, and to play.
    static constexpr double kVideoLoadSeconds = 3;
    static constexpr double kVideoPlaySeconds = 3;
    /// Game seconds a page (interstitial, "common", more games, exit) stays up untouched, and
    /// a note stays up.
    static constexpr double kOverlaySeconds = 2.5;
    static constexpr double kNoteSeconds = 4;

    /// Starts loading a rewarded video now (the director's game time) and follows the
    /// director's frames from here on. `hooks` is copied; its Java callbacks are run through
    /// Director::runOnMainThread, so they arrive at the start of the frame after the event.
    /// Main thread; the director must exist.
    explicit JavaStandIn(GameHooks hooks);
    ~JavaStandIn() override;

    // ---- state for the window host ---------------------------------------------------------
    bool isBannerShown() const { return bannerShown_ && adsShown_; }
    /// The page up now; each closes by itself kOverlaySeconds after it opened.
    Overlay getOverlay() const { return overlay_; }
    /// With ads off the banner, interstitials and the "common" and more-games pages are never
    /// shown (the requests are answered and traced all the same); the exit page still is.
    void setAdsShown(bool on) { adsShown_ = on; }
    /// What a request with a visible result did ("photo saved: PATH"), for kNoteSeconds after
    /// it; empty when none.
    const std::string& getNote() const { return note_; }
    Video getVideo() const { return video_; }
    /// A tap or a key while an overlay shows closes it; returns whether one was closed (then the
    /// game must not see the event). Main thread.
    bool dismissOverlay();
    /// Counts the pictures handed out by "getSDPictures".
    int getPictureCount() const { return pictures_; }

    // ---- tester's shortcuts ----------------------------------------------------------------
    /// Makes a video ready at once and queues the ready callback, as the Java side would.
    void forceRewardReady();
    /// Ends a playing video at once (or just queues the closed callback when none plays).
    void forceRewardClosed();

protected:
    bool doCallStaticVoid(const std::string& method, const std::string& signature) override;
    std::optional<std::string> doCallStaticString(const std::string& method,
                                                  const std::string& signature) override;

private:
    void onFrame();
    void startLoading(double now);
    double now() const;
    void open(Overlay overlay);
    void note(const char* what);

    GameHooks hooks_;
    bool bannerShown_ = false;
    Overlay overlay_ = Overlay::None;
    Video video_ = Video::Loading;
    double videoDue_ = 0;  // game seconds when loading or playing ends
    double overlayDue_ = 0;
    bool adsShown_ = true;
    std::string note_;
    double noteDue_ = 0;
    std::string lastPicture_;  // the path last handed out by "getSDPictures"
    int pictures_ = 0;
};

/// The path "getSDPictures" hands out: "picture<n>.png" in the platform's pictures folder (made
/// when missing), n counting up from 1 in `counter`; "" with one log line when the folder cannot
/// be made.
std::string nextPicturePath(int& counter);

/// The script word of an overlay ("none", "common", ...).
const char* toString(JavaStandIn::Overlay overlay);

}  // namespace eng::host
