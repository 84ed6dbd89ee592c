/*
 * Plays the Java side with states and due times in game time. Calls from the game arrive by method
 * name and change state at once, while a callback run every frame closes pages, clears notes and
 * moves the video on. The video goes from loading to ready by itself, waits there for a request,
 * plays, and then starts loading again. The scheduler holds a callback into this object,
 * registered in the constructor and removed in the destructor.
 */
#include "host/runner/JavaStandIn.h"

#include <filesystem>
#include <utility>

#include "engine/base/Log.h"
#include "engine/io/Platform.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"

namespace eng::host {

namespace {

// JNI signatures: no arguments with a void result, and no arguments with a String result.
constexpr const char* kVoid = "()V";
constexpr const char* kString = "()Ljava/lang/String;";
// Game time is a sum of float frame steps: a due time that is off by float error still counts.
constexpr double kSlack = 1e-4;

}  // namespace

JavaStandIn::JavaStandIn(GameHooks hooks) : hooks_(std::move(hooks)) {
    startLoading(now());
    Director::getInstance()->getScheduler()->scheduleUpdate([this](float) { onFrame(); }, this);
}

JavaStandIn::~JavaStandIn() {
    if (Director* director = Director::instanceIfAny())
        director->getScheduler()->unscheduleUpdate(this);
}

double JavaStandIn::now() const {
    Director* director = Director::instanceIfAny();
    return director ? director->getTotalTime() : 0;
}

void JavaStandIn::startLoading(double now) {
    video_ = Video::Loading;
    videoDue_ = now + kVideoLoadSeconds;
}

void JavaStandIn::onFrame() {
    if (overlay_ != Overlay::None && now() + kSlack >= overlayDue_) overlay_ = Overlay::None;
    if (!note_.empty() && now() + kSlack >= noteDue_) note_.clear();
    // Ready has no due time, as only a request ends it. With a due time of 13, a clock at 12.99995
    // already counts, since the slack lifts it to 13.00005.
    if (video_ == Video::Ready || now() + kSlack < videoDue_) return;
    if (video_ == Video::Loading) {
        forceRewardReady();
    } else {
        forceRewardClosed();
    }
}

void JavaStandIn::forceRewardReady() {
    video_ = Video::Ready;
    // A copy is moved into the queue, so the hook itself is still there for the next video.
    auto ready = hooks_.javaRewardReady;
    if (ready) Director::getInstance()->runOnMainThread(std::move(ready));
}

void JavaStandIn::forceRewardClosed() {
    // The next video starts loading once this one is closed, as the ad network does.
    if (video_ != Video::Ready) startLoading(now());
    auto closed = hooks_.javaRewardClosed;
    if (closed) Director::getInstance()->runOnMainThread(std::move(closed));
}

bool JavaStandIn::dismissOverlay() {
    if (overlay_ == Overlay::None) return false;
    overlay_ = Overlay::None;
    return true;
}

// A page opened over another replaces it and gets the full time of its own.
void JavaStandIn::open(Overlay overlay) {
    if (!adsShown_ && overlay != Overlay::Exit) return;
    overlay_ = overlay;
    overlayDue_ = now() + kOverlaySeconds;
}

void JavaStandIn::note(const char* what) {
    // No picture path has been handed out yet, or the last attempt failed, when lastPicture_ is
    // empty.
    note_ = what + (lastPicture_.empty() ? std::string("the screen") : lastPicture_);
    noteDue_ = now() + kNoteSeconds;
    logLine("java: " + note_);
}

// False means the method or signature is unknown here. A known request returns true even if it
// shows nothing, as with ads off or no video ready.
bool JavaStandIn::doCallStaticVoid(const std::string& method, const std::string& signature) {
    if (signature != kVoid) return false;
    if (method == "showAdmobJNI") {
        bannerShown_ = true;
    } else if (method == "hideAdmobJNI") {
        bannerShown_ = false;
    } else if (method == "showChartBoostJNI" || method == "showAdmobInterstitialAdJNI") {
        open(Overlay::Interstitial);
    } else if (method == "showCommon" || method == "onCommon") {
        open(Overlay::Common);
    } else if (method == "onMore") {
        open(Overlay::MoreGames);
    } else if (method == "showExit") {
        open(Overlay::Exit);
    } else if (method == "savePrintScreen") {
        note("photo saved to ");
    } else if (method == "sharePrintScreen") {
        note("picture shared: ");
    } else if (method == "sendEmailPrintScreen") {
        note("e-mail sent with ");
    } else if (method == "showRewardVideoJNI") {
        // Like the ad network, a request while no video is loaded shows nothing.
        if (video_ == Video::Ready) {
            video_ = Video::Playing;
            videoDue_ = now() + kVideoPlaySeconds;
        }
    } else {
        return false;
    }
    return true;
}

std::optional<std::string> JavaStandIn::doCallStaticString(const std::string& method,
                                                           const std::string& signature) {
    if (method != "getSDPictures" || signature != kString) return std::nullopt;
    lastPicture_ = nextPicturePath(pictures_);
    return lastPicture_;
}

std::string nextPicturePath(int& counter) {
    std::string folder = Platform::getInstance().picturesFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        logf("%s: cannot make the pictures folder (%s)", folder.c_str(), ec.message().c_str());
        return std::string();
    }
    // The counter rises only once the folder exists, so a failure uses up no number: from 0 the
    // first path ends in "picture1.png". The name is appended directly, so the folder string must
    // bring its own trailing separator.
    return folder + "picture" + std::to_string(++counter) + ".png";
}

const char* toString(JavaStandIn::Overlay overlay) {
    switch (overlay) {
        case JavaStandIn::Overlay::None:
            return "none";
        case JavaStandIn::Overlay::Common:
            return "common";
        case JavaStandIn::Overlay::MoreGames:
            return "more";
        case JavaStandIn::Overlay::Exit:
            return "exit";
        case JavaStandIn::Overlay::Interstitial:
            return "interstitial";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new overlay lacks its word.
    return "?";
}

}  // namespace eng::host
