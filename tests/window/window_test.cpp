// The real window host under SDL's offscreen video driver (no display server needed): events
// pushed into SDL's queue as a window system or a touch screen would send them, the picture read
// back, and the sound SDL's disk audio driver writes to a file.
#include "host/WindowHost.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlMixerAudio.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Trace.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/software/SoftwareRenderer.h"
#include "engine/scene/Director.h"
#include "host/StandInOverlay.h"
#include "host/runner/Dump.h"
#include "host/runner/JavaStandIn.h"
#include "host/runner/Runner.h"
#include "host/runner/Selector.h"

namespace eng::host::test {
namespace {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = fs::temp_directory_path() /
               ("lumo_window_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        FileUtils& files = FileUtils::getInstance();
        files.setResourceRoot(LUMO_ASSETS_DIR);
        files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
        for (const char* path : {"common", "sound", "particle"})
            files.addSearchPath(path);
        files.setWritablePath((dir_ / "data").string());
        setLogSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.emplace_back(line);
        });
    }
    void TearDown() override {
        host_.close();
        setLogSink({});
    }

    void open(bool realTime = false,
              SdlRenderer::WindowDrawing drawing = SdlRenderer::WindowDrawing::Auto) {
        WindowHost::Options options;
        options.realTime = realTime;
        options.drawing = drawing;
        ASSERT_TRUE(host_.open(options));
    }

    /// Runs frames until `done` holds, at most `frames`; false when it never did.
    template <typename Done>
    bool until(Done done, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            if (!host_.frame()) return false;
        }
        return done();
    }
    void frames(int n) {
        until([] { return false; }, n);
    }

    Node* node(const char* selector) {
        auto sel = Selector::parse(selector);
        return sel ? sel->resolve(host_.getGameHooks()) : nullptr;
    }
    bool shown(const char* selector) {
        Node* n = node(selector);
        return n && isShown(n);
    }
    int scene() { return host_.getGameHooks().currentScene(); }

    /// Where a node's centre is in the window's logical pixels (top-left origin).
    SDL_FPoint windowPoint(const char* selector) {
        Node* n = node(selector);
        EXPECT_TRUE(n) << selector;
        if (!n) return {0, 0};
        Rect box = worldBox(*n);
        return {box.origin.x + box.size.width / 2, Director::getInstance()->getWinSize().height -
                                                       (box.origin.y + box.size.height / 2)};
    }

    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static void mouse(Uint32 type, SDL_FPoint p, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = which;
            e.motion.x = int(p.x), e.motion.y = int(p.y);
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(p.x), e.button.y = int(p.y);
        }
        push(e);
    }
    void click(const char* selector) {
        SDL_FPoint p = windowPoint(selector);
        mouse(SDL_MOUSEBUTTONDOWN, p);
        mouse(SDL_MOUSEBUTTONUP, p);
    }
    /// A finger event at a point of the logical frame (given in its pixels), as a touch
    /// screen reports it: 0..1 across the window, where SDL shows the frame letterboxed.
    void finger(Uint32 type, SDL_FingerID id, SDL_FPoint p, SDL_TouchID device = 1) {
        Size frame = host_.getFrameSize();
        int w = 0, h = 0;
        SDL_GetWindowSize(host_.getWindow(), &w, &h);
        float scale = std::min(float(w) / frame.width, float(h) / frame.height);
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = ((float(w) - frame.width * scale) / 2 + p.x * scale) / float(w);
        e.tfinger.y = ((float(h) - frame.height * scale) / 2 + p.y * scale) / float(h);
        e.tfinger.pressure = 1;
        push(e);
    }
    static void simple(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        push(e);
    }
    void windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(host_.getWindow());
        push(e);
    }

    /// The window's picture as it was last drawn, read back through a screenshot.
    RefPtr<Texture> picture(const std::string& name) {
        std::string path = (dir_ / name).string();
        host_.getRenderer()->requestScreenshot(path);
        frames(1);
        std::string bytes;
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        return RefPtr<Texture>(Texture::createFromEncoded(bytes));
    }

    void clearLog() {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
    }
    /// The whole window's frame (the picture and the strip) as the next frame draws it.
    RefPtr<Texture> wholeFrame() {
        Size frame = host_.getFrameSize();
        std::vector<uint8_t> pixels;
        host_.getRenderer()->runAtEndOfFrame([&] { pixels = host_.getRenderer()->readFrame(); });
        frames(1);
        return RefPtr<Texture>(
            Texture::createWithPixels(int(frame.width), int(frame.height), std::move(pixels)));
    }
    /// What the window's own renderer holds to show at the end of the next frame (read before it
    /// is presented), beside the frame drawn: {shown, drawn}.
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> shownAndDrawn() {
        Size frame = host_.getFrameSize();
        int w = int(frame.width), h = int(frame.height);
        std::vector<uint8_t> shown(std::size_t(w) * std::size_t(h) * 4), drawn;
        host_.getRenderer()->runAtEndOfFrame([&] {
            SDL_Rect all{0, 0, w, h};
            SDL_RenderReadPixels(SDL_GetRenderer(host_.getWindow()), &all, SDL_PIXELFORMAT_RGBA32,
                                 shown.data(), w * 4);
            drawn = host_.getRenderer()->readFrame();
        });
        frames(1);
        for (std::size_t i = 3; i < drawn.size(); i += 4)
            drawn[i] = shown[i] = 255;  // the window's frame is opaque
        return {shown, drawn};
    }

    void deviceResetUploadsEveryTextureAgain();

    std::vector<std::string> logged() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return log_;
    }

    fs::path dir_;
    WindowHost host_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// The share of pixels of `t` that are not the clear colour (black).
double drawnShare(const Texture& t) {
    const std::vector<uint8_t>& p = t.getPixels();
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 3 < p.size(); i += 4)
        lit += (p[i] | p[i + 1] | p[i + 2]) != 0;
    return p.empty() ? 0 : double(lit) / double(p.size() / 4);
}

// The share of pixels that differ between two pictures of one size.
double differingShare(const Texture& a, const Texture& b) {
    const std::vector<uint8_t>&pa = a.getPixels(), &pb = b.getPixels();
    if (pa.size() != pb.size() || pa.empty()) return 1;
    std::size_t differ = 0;
    for (std::size_t i = 0; i + 3 < pa.size(); i += 4)
        differ += std::memcmp(&pa[i], &pb[i], 3) != 0;
    return double(differ) / double(pa.size() / 4);
}

TEST_F(WindowTest, MouseAndFingersPlayFromTheLogoThroughHomeToTheMap) {
    open();
    ASSERT_TRUE(until([&] { return scene() == 2 && shown("screen:start"); }, 60 * 6));

    // A finger on the banner strip below the picture reaches nothing of the game; a second
    // finger down at the same time is a touch of its own; a mouse event made from a touch (or
    // a touch made from the mouse) is not taken a second time.
    SDL_FPoint start = windowPoint("screen:start");
    Size frame = host_.getFrameSize();
    finger(SDL_FINGERDOWN, 7, {start.x, frame.height - 10});
    mouse(SDL_MOUSEBUTTONDOWN, start, SDL_TOUCH_MOUSEID);
    mouse(SDL_MOUSEBUTTONUP, start, SDL_TOUCH_MOUSEID);
    finger(SDL_FINGERDOWN, 9, start, SDL_MOUSE_TOUCHID);  // and a touch made from the mouse
    finger(SDL_FINGERUP, 9, start, SDL_MOUSE_TOUCHID);
    frames(30);
    EXPECT_EQ(scene(), 2);
    finger(SDL_FINGERDOWN, 8, start);
    finger(SDL_FINGERUP, 8, start);
    finger(SDL_FINGERUP, 7, {start.x, frame.height - 10});
    ASSERT_TRUE(until([&] { return scene() == 3; }, 60));

    // The map's HUD comes; the mouse folds it out.
    ASSERT_TRUE(until([&] { return shown("hud::mainbtn_set_on"); }, 60 * 3));
    click("hud::mainbtn_set_on");
    EXPECT_TRUE(until([&] { return shown("hud::mainbtn_home"); }, 60));
    frames(60);  // the loading view has gone, the HUD folded out

    RefPtr<Texture> shot = picture("map.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getWidth(), 1024);
    EXPECT_EQ(shot->getHeight(), 680);  // the picture, without the strip below it
    EXPECT_GT(drawnShare(*shot), 0.9) << "the map fills the picture";

    // Esc is the back key: the first press asks for the "common" page, shown in the window.
    SDL_Event esc{};
    esc.type = SDL_KEYUP;
    esc.key.keysym.sym = SDLK_ESCAPE;
    push(esc);
    frames(2);
    EXPECT_EQ(host_.getJavaStandIn()->getOverlay(), JavaStandIn::Overlay::Common);
    // Android's back button, SDL's AC Back key, is the same back key: it closes the page.
    SDL_Event acBack = esc;
    acBack.key.keysym.sym = SDLK_AC_BACK;
    push(acBack);
    frames(2);
    EXPECT_EQ(host_.getJavaStandIn()->getOverlay(), JavaStandIn::Overlay::None);
}

TEST_F(WindowTest, ResizedWindowStillMapsFingersAndMouseThroughTheLetterbox) {
    open();
    ASSERT_TRUE(until([&] { return scene() == 2 && shown("screen:common"); }, 60 * 6));
    SDL_SetWindowSize(host_.getWindow(), 2000, 800);  // wide: bars left and right
    frames(2);
    // The "common" button sits near the picture's left edge, far from where it would be if
    // the bars were not taken off.
    SDL_FPoint common = windowPoint("screen:common");
    finger(SDL_FINGERDOWN, 1, common);
    finger(SDL_FINGERUP, 1, common);
    EXPECT_TRUE(until(
        [&] { return host_.getJavaStandIn()->getOverlay() == JavaStandIn::Overlay::Common; }, 30));
}

TEST_F(WindowTest, BackgroundStopsTheGameAndForegroundStartsItAgain) {
    open();
    frames(10);
    Director* director = Director::getInstance();
    for (auto [away, back] :
         {std::pair<Uint32, Uint32>{SDL_APP_WILLENTERBACKGROUND, SDL_APP_DIDENTERFOREGROUND},
          {SDL_WINDOWEVENT, SDL_WINDOWEVENT}}) {
        if (away == SDL_WINDOWEVENT)
            windowEvent(SDL_WINDOWEVENT_MINIMIZED);
        else
            simple(away);
        frames(1);
        EXPECT_TRUE(host_.isInBackground());
        EXPECT_FALSE(director->isAnimating());
        double t = director->getTotalTime();
        int before = scene();
        frames(240);  // the logo would have asked for Home by now
        EXPECT_EQ(scene(), before);
        EXPECT_EQ(director->getTotalTime(), t) << "the game's clock stands";
        if (back == SDL_WINDOWEVENT)
            windowEvent(SDL_WINDOWEVENT_RESTORED);
        else
            simple(back);
        frames(1);
        EXPECT_FALSE(host_.isInBackground());
        EXPECT_TRUE(director->isAnimating());
    }
    EXPECT_TRUE(until([&] { return scene() == 2; }, 60 * 4));
}

// Held in the background (the browser edition while the phone is upright), the game stays there
// when the window comes back, and returns only when released and shown both.
TEST_F(WindowTest, HeldInTheBackgroundTheGameWaitsForTheReleaseAndTheWindow) {
    open();
    frames(10);
    Director* director = Director::getInstance();
    host_.setHeldInBackground(true);
    frames(1);
    EXPECT_TRUE(host_.isInBackground());
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    frames(1);
    EXPECT_TRUE(host_.isInBackground()) << "the window's return does not end the hold";
    EXPECT_FALSE(director->isAnimating());
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    frames(1);
    host_.setHeldInBackground(false);
    frames(1);
    EXPECT_TRUE(host_.isInBackground()) << "released while minimised, it stays away";
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    frames(1);
    EXPECT_FALSE(host_.isInBackground());
    EXPECT_TRUE(director->isAnimating());
}

TEST_F(WindowTest, DeviceResetUploadsEveryTextureAgain) {
    for (auto drawing : {SdlRenderer::WindowDrawing::Gl, SdlRenderer::WindowDrawing::Software}) {
        SCOPED_TRACE(drawing == SdlRenderer::WindowDrawing::Gl ? "OpenGL" : "ours");
        host_.close();
        open(false, drawing);
        deviceResetUploadsEveryTextureAgain();
    }
}

TEST_F(WindowTest, OursShowsOnTheWindowWhatItDrewAsTheHeadlessRendererDrawsIt) {
    open(false, SdlRenderer::WindowDrawing::Software);
    EXPECT_EQ(host_.getRenderer()->getBackendName(), "software");
    ASSERT_TRUE(until([&] { return scene() == 2 && shown("screen:start"); }, 60 * 6));
    frames(60);  // Home settles: frames change little or nothing
    auto [settled, drawn] = shownAndDrawn();
    EXPECT_TRUE(settled == drawn) << "the whole frame, as drawn";
    // The note changes the strip's rows only; the picture above was uploaded frames ago.
    host_.getJavaStandIn()->callStaticVoid("savePrintScreen");
    for (int i = 0; i < 3; ++i) {
        auto [shownNow, drawnNow] = shownAndDrawn();
        EXPECT_TRUE(shownNow == drawnNow) << "frame " << i << " after the note";
        EXPECT_FALSE(drawnNow == drawn);
    }
    // The window's screenshot is what a headless renderer draws of the same scene, byte for
    // byte.
    RefPtr<Texture> window = picture("window.png");
    ASSERT_TRUE(window);
    auto headless = SoftwareRenderer::createHeadless({1024, 680});
    ASSERT_TRUE(headless);
    Director* director = Director::getInstance();
    director->setRenderer(headless.get());
    director->drawScene();
    std::vector<uint8_t> alone = headless->readPixels({0, 0, 1024, 680});
    director->setRenderer(host_.getRenderer());
    for (std::size_t i = 3; i < alone.size(); i += 4)
        alone[i] = 255;
    EXPECT_TRUE(alone == window->getPixels());
}

void WindowTest::deviceResetUploadsEveryTextureAgain() {
    frames(60);  // Home settles
    RefPtr<Texture> before = picture("before.png");
    ASSERT_TRUE(before);
    for (Uint32 reset : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
        clearLog();
        simple(reset);
        RefPtr<Texture> after = picture("after.png");
        ASSERT_TRUE(after);
        std::vector<std::string> lines = logged();
        ASSERT_EQ(lines.size(), 1u);
        int n = 0;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "lumo: graphics %*s reset; %d", &n), 1) << lines[0];
        EXPECT_GT(n, 5) << "every texture on screen goes back to the device";
        EXPECT_LT(differingShare(*after, *before), 0.2) << "the same picture again";
        EXPECT_GT(drawnShare(*after), 0.9);
    }
}

TEST_F(WindowTest, StandInShowsItsStripBelowThePictureAndPagesCloseByThemselves) {
    open();
    ASSERT_TRUE(until([&] { return scene() == 2 && shown("screen:start"); }, 60 * 6));
    JavaStandIn* java = host_.getJavaStandIn();
    ASSERT_TRUE(java->isBannerShown());  // Home shows the banner
    int w = 0, h = 0;
    SDL_GetWindowSize(host_.getWindow(), &w, &h);
    const int strip = int(StandInOverlay::kStripHeight);
    EXPECT_EQ(h, 680 + strip);
    // The banner's grey fills the strip's corners; the picture's last row is the game's.
    RefPtr<Texture> all = wholeFrame();
    all->saveToPng((dir_ / "window.png").string());
    auto pixel = [&](int x, int y) {
        const uint8_t* p =
            &all->getPixels()[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> grey{40, 40, 48};
    EXPECT_EQ(pixel(2, 680 + 2), grey);
    EXPECT_EQ(pixel(w - 3, 680 + strip - 3), grey);
    EXPECT_NE(pixel(2, 679), grey);
    EXPECT_NE(pixel(w - 3, 679), grey);

    // The page closes by itself, without a tap.
    java->callStaticVoid("showChartBoostJNI");
    frames(1);
    EXPECT_EQ(java->getOverlay(), JavaStandIn::Overlay::Interstitial);
    wholeFrame()->saveToPng((dir_ / "window-page.png").string());
    frames(int(JavaStandIn::kOverlaySeconds * 60));
    EXPECT_EQ(java->getOverlay(), JavaStandIn::Overlay::None);

    // A tap closes a page, and goes no further: Start under it is not pressed.
    java->callStaticVoid("onMore");
    clearLog();
    SDL_FPoint start = windowPoint("screen:start");
    finger(SDL_FINGERDOWN, 3, start);
    finger(SDL_FINGERMOTION, 3, start);
    finger(SDL_FINGERUP, 3, start);
    frames(30);
    EXPECT_EQ(java->getOverlay(), JavaStandIn::Overlay::None);
    EXPECT_EQ(scene(), 2);
    EXPECT_TRUE(logged().empty());

    // A saved photo's note, with the picture's path, takes the strip's place of the banner.
    std::string path = java->callStaticString("getSDPictures").value_or("");
    java->callStaticVoid("savePrintScreen");
    frames(1);
    all = wholeFrame();
    all->saveToPng((dir_ / "window-note.png").string());
    int noteInk = 0;
    for (int y = 680; y < 680 + strip; ++y)
        for (int x = 0; x < w; ++x)
            noteInk += pixel(x, y)[2] > 120 && pixel(x, y)[0] > 200 && pixel(x, y)[2] < 200;
    EXPECT_GT(noteInk, 50) << "the note's yellow letters";
    EXPECT_EQ(java->getNote(), "photo saved to " + path);
}

TEST_F(WindowTest, BadInputGivesOneLineAtMostAndTheGameGoesOn) {
    open();
    frames(5);
    clearLog();
    Size frame = host_.getFrameSize();
    finger(SDL_FINGERUP, 99, {10, 10});      // an end without a begin
    finger(SDL_FINGERMOTION, 98, {10, 10});  // a finger never seen
    mouse(SDL_MOUSEBUTTONUP, {10, 10});      // the mouse let go of nothing
    SDL_SetWindowSize(host_.getWindow(), 1, 1);
    finger(SDL_FINGERDOWN, 5, {frame.width / 2, frame.height / 2});
    finger(SDL_FINGERUP, 5, {frame.width / 2, frame.height / 2});
    frames(60);
    SDL_SetWindowSize(host_.getWindow(), int(frame.width), int(frame.height));
    EXPECT_TRUE(until([&] { return scene() == 2; }, 60 * 5)) << "the game went on";
    EXPECT_LE(logged().size(), 1u);
}

TEST_F(WindowTest, F12TakesTheNextFreeNumberAndSaysWhere) {
    open();
    frames(5);
    fs::path shots = dir_ / "data" / "shots";
    fs::create_directories(shots);
    std::ofstream(shots / "shot1.png") << "an older session's";
    clearLog();
    SDL_Event key{};
    key.type = SDL_KEYUP;
    key.key.keysym.sym = SDLK_F12;
    push(key);
    push(key);
    frames(2);
    std::ifstream older(shots / "shot1.png");
    std::string kept((std::istreambuf_iterator<char>(older)), {});
    EXPECT_EQ(kept, "an older session's");
    EXPECT_TRUE(fs::exists(shots / "shot2.png"));
    EXPECT_TRUE(fs::exists(shots / "shot3.png"));
    std::vector<std::string> lines = logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find((shots / "shot2.png").string()), std::string::npos) << lines[0];
}

TEST_F(WindowTest, NoAudioDeviceIsOneLineAndTheGamePlaysSilent) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    open();
    EXPECT_TRUE(until([&] { return scene() == 2; }, 60 * 5));
    std::vector<std::string> lines = logged();
    ASSERT_EQ(lines.size(), 2u);  // the audio's, and the game's own start-up line
    EXPECT_NE(lines[0].find("playing silent"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "main: lumoStartUp");
}

TEST_F(WindowTest, NoDisplayIsOneLineAndNothingStaysOpen) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(host_.open({}));
    EXPECT_EQ(logged().size(), 1u);
    EXPECT_FALSE(host_.frame());
    EXPECT_EQ(host_.getWindow(), nullptr);
}

// The sound SDL's disk driver wrote: stereo frames of 32-bit floats (the mixer's format).
struct Recording {
    std::vector<float> mono;  // -1..1
    float loudest = 0;        // the largest magnitude of any sample of either side
    int rate = 44100;

    float peak(std::size_t first, std::size_t last = SIZE_MAX) const {
        float p = 0;
        for (std::size_t i = first; i < std::min(last, mono.size()); ++i)
            p = std::max(p, std::fabs(mono[i]));
        return p;
    }
    // The best normalised cross-correlation of `sound` with the recording, its start sought
    // within [from, to): near 1 where the recording holds the sound (over quieter music).
    double find(const std::vector<float>& sound, std::size_t from, std::size_t to) const {
        double best = 0, own = 0;
        for (float s : sound)
            own += double(s) * s;
        for (std::size_t at = from; at < to && at + sound.size() <= mono.size(); ++at) {
            double dot = 0, here = 0;
            for (std::size_t i = 0; i < sound.size(); ++i) {
                dot += double(sound[i]) * mono[at + i];
                here += double(mono[at + i]) * mono[at + i];
            }
            if (here > 0) best = std::max(best, dot / std::sqrt(own * here));
        }
        return best;
    }
};

Recording readRecording(const std::string& path, std::size_t bytes, int rate) {
    Recording r;
    r.rate = rate;
    std::ifstream in(path, std::ios::binary);
    std::vector<float> raw(bytes / sizeof(float));
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size() * sizeof(float)));
    raw.resize(std::size_t(in.gcount()) / sizeof(float));
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        r.mono.push_back((raw[i] + raw[i + 1]) / 2);
        r.loudest = std::max({r.loudest, std::fabs(raw[i]), std::fabs(raw[i + 1])});
    }
    return r;
}

// A decoded sound file, mono, as the mixer holds it.
std::vector<float> decoded(const std::string& file) {
    std::vector<float> mono;
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) return mono;
    const auto* stereo = reinterpret_cast<const float*>(chunk->abuf);
    for (std::size_t i = 0; i + 1 < chunk->alen / sizeof(float); i += 2)
        mono.push_back((stereo[i] + stereo[i + 1]) / 2);
    Mix_FreeChunk(chunk);
    return mono;
}

// The notes aubio's tracker hears in a stretch of the recording: (MIDI note, onset).
std::vector<int> notesIn(const Recording& r, std::size_t from, std::size_t to,
                         const fs::path& dir) {
    const fs::path wav = dir / "music.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        auto put = [&out](uint32_t v, int n) {
            for (int b = 0; b < n; ++b)
                out.put(char((v >> (8 * b)) & 0xff));
        };
        const uint32_t size = uint32_t((to - from) * 2);
        out.write("RIFF", 4), put(36 + size, 4), out.write("WAVEfmt ", 8), put(16, 4);
        put(1, 2), put(1, 2), put(uint32_t(r.rate), 4), put(uint32_t(r.rate) * 2, 4), put(2, 2);
        put(16, 2), out.write("data", 4), put(size, 4);
        for (std::size_t i = from; i < to; ++i)
            put(uint16_t(std::lround(std::clamp(r.mono[i], -1.0f, 1.0f) * 32767)), 2);
    }
    std::vector<int> notes;
    if (FILE* pipe = popen(("aubionotes -i '" + wav.string() + "' 2>/dev/null").c_str(), "r")) {
        char line[256];
        double note, onset, offset;
        while (std::fgets(line, sizeof line, pipe))
            if (std::sscanf(line, "%lf %lf %lf", &note, &onset, &offset) == 3)
                notes.push_back(int(std::lround(note)));
        pclose(pipe);
    }
    return notes;
}

TEST_F(WindowTest, WindowPlaysTheMusicAndTheClickNeverClipsAndSoundOffSilencesIt) {
    std::string wav = (dir_ / "sound.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", wav.c_str(), 1);
    open(/*realTime=*/true);
    auto realUntil = [&](auto done, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            if (!host_.frame()) return false;
            SDL_Delay(2);
        }
        return done();
    };
    auto realWait = [&](double seconds) { realUntil([] { return false; }, seconds); };
    auto recorded = [&] { return std::size_t(fs::file_size(wav)) / 8; };  // frames so far
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1) << "the disk driver opened";
    ASSERT_EQ(format, AUDIO_F32SYS);
    ASSERT_EQ(channels, 2);

    // The bounds are generous: under a sanitizer on a loaded machine a screen takes a while.
    ASSERT_TRUE(realUntil([&] { return scene() == 2 && shown("screen:start"); }, 30));
    const std::size_t musicFrom = recorded();
    realWait(4);  // the music plays from the first Home
    const std::size_t musicTo = recorded();
    click("screen:start");
    ASSERT_TRUE(realUntil([&] { return shown("hud::mainbtn_set_on"); }, 20));
    realWait(0.3);
    const std::size_t clickFrom = recorded();
    click("hud::mainbtn_set_on");  // the click
    ASSERT_TRUE(realUntil([&] { return shown("hud::mainbtn_music_on"); }, 10));
    realWait(0.6);
    const std::size_t clickTo = recorded();

    // The worst a screen does at once, and worse: the chime three times in one frame (as the
    // carousel's finale does) over chimes from fast taps, then every effect of the game at once.
    AudioEngine& audio = AudioEngine::getInstance();
    for (int tap = 0; tap < 4; ++tap) {
        audio.playEffect("lingling.mp3");
        realWait(0.05);
    }
    for (int i = 0; i < 3; ++i)
        audio.playEffect("lingling.mp3");
    std::vector<std::string> effects;
    for (const auto& entry : fs::recursive_directory_iterator(LUMO_GENERATED_ASSETS_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".mp3" && name != "bg.mp3")
            effects.push_back(entry.path().lexically_relative(LUMO_GENERATED_ASSETS_DIR).string());
    }
    const std::size_t crowdFrom = recorded();
    for (const std::string& effect : effects)
        audio.playEffect(effect);
    realWait(1.5);
    const std::size_t crowdTo = recorded();

    click("hud::mainbtn_music_on");  // sound off
    ASSERT_TRUE(realUntil([&] { return shown("hud::mainbtn_music_off"); }, 10));
    realWait(0.5);  // what the device had queued drains
    std::size_t offAt = recorded();
    realWait(1.5);
    std::vector<float> click =
        decoded((fs::path(LUMO_GENERATED_ASSETS_DIR) / "sound/click_btn.mp3").string());
    host_.close();

    Recording r = readRecording(wav, fs::file_size(wav), rate);
    ASSERT_GT(r.mono.size(), offAt + rate);
    // The music has a tune: the note tracker hears several pitches in its first seconds.
    std::vector<int> notes = notesIn(r, musicFrom, musicTo, dir_);
    std::set<int> pitches(notes.begin(), notes.end());
    EXPECT_GE(notes.size(), 6u) << "notes in the music's first 4 s";
    EXPECT_GE(pitches.size(), 4u) << "pitches in the music's first 4 s";
    // The click is there, over the music.
    ASSERT_FALSE(click.empty());
    EXPECT_GT(r.find(click, clickFrom, clickTo), 0.5) << "the click";
    // However much plays at once, nothing reaches full scale; the crowd was loud enough that it
    // would have.
    EXPECT_GT(r.peak(crowdFrom, crowdTo), 0.5f) << "the effects sounded";
    EXPECT_LE(r.loudest, SdlMixerAudio::kLimiterCeiling + 1e-4f) << "never at full scale";
    EXPECT_LT(r.peak(offAt), 0.001f) << "silent once sound is off";
}

// When the game started each effect, in game seconds, from a trace (JSON Lines): (file, time).
std::vector<std::pair<std::string, double>> effectStarts(const fs::path& trace) {
    std::vector<std::pair<std::string, double>> starts;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const auto file = line.find("\"file\":\"");
        if (line.find("\"ev\":\"sound\"") == std::string::npos || file == std::string::npos)
            continue;
        const auto name = file + 8;
        starts.emplace_back(line.substr(name, line.find('"', name) - name),
                            std::stod(line.substr(line.find("\"t\":") + 4)));
    }
    return starts;
}

// A session through the loudest screens, scripted in the window in real time as a person hears
// it: Home and its music, the carousel played to its finale (the chime three times at once over
// chimes still ringing), the stage show with its fireworks and shutter, the bottle game and
// whack-a-mole to its bomb. The disk driver's file holds every sample the device got.
TEST_F(WindowTest, AScriptedSessionThroughTheLoudestScreensNeverClipsWithMusicThroughout) {
    const std::string wav = (dir_ / "session.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", wav.c_str(), 1);
    const fs::path script = dir_ / "loudest.lumo";
    {
        std::ofstream out(script);
        out << "wait-for screen:start shown 5\nwait 1.5\n";  // the music starts on Home
        for (const char* part : {"muma", "show", "rongpingzi", "dadishu"})
            out << std::ifstream(fs::path(LUMO_TEST_SCRIPTS_DIR) / (part + std::string(".lumo")))
                       .rdbuf();
    }
    const fs::path trace = dir_ / "trace.jsonl";
    ASSERT_TRUE(Trace::getInstance().open(trace.string()));
    open(/*realTime=*/true);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1) << "the disk driver opened";
    auto recorded = [&] { return std::size_t(fs::file_size(wav)) / 8; };  // frames so far
    const double startTime = Director::getInstance()->getTotalTime();
    const std::size_t from = recorded();
    ASSERT_EQ(host_.playScript(script.string()), Runner::kOk);
    const std::size_t to = recorded();
    const double endTime = Director::getInstance()->getTotalTime();
    Trace::getInstance().close();
    std::map<std::string, std::vector<float>> effects;
    const auto starts = effectStarts(trace);
    for (const auto& start : starts)
        if (!effects.count(start.first))
            effects[start.first] =
                decoded(FileUtils::getInstance().fullPathForFilename(start.first));
    host_.close();

    Recording r = readRecording(wav, fs::file_size(wav), rate);
    ASSERT_GE(r.mono.size(), to);
    // Game time to the recording: the disk driver's clock runs a little behind real time.
    auto frameAt = [&](double t) {
        return from + std::size_t((t - startTime) / (endTime - startTime) * double(to - from));
    };
    EXPECT_LT(r.loudest, 1.0f) << "no sample at full scale";
    EXPECT_LE(r.loudest, SdlMixerAudio::kLimiterCeiling + 1e-4f) << "the limiter's ceiling";

    // The music heard throughout, under every screen: each stretch of 10 s holds a tune.
    const std::size_t piece = std::size_t(10 * rate);
    for (std::size_t at = frameAt(startTime + 2); at + piece <= to; at += piece) {
        std::vector<int> notes = notesIn(r, at, at + piece, dir_);
        std::set<int> pitches(notes.begin(), notes.end());
        EXPECT_GE(notes.size(), 10u) << "notes at " << double(at - from) / rate << " s";
        EXPECT_GE(pitches.size(), 5u) << "pitches at " << double(at - from) / rate << " s";
    }

    // Effects heard when the game started them: each sound's beginning is in the recording
    // near its start (the mapping above and the device's buffer allow a few tenths of a
    // second), over the music and the others (a voice over the held chords reads about 0.5),
    // and more clearly than in the second before.
    for (const char* file : {"defen.mp3", "huanhu.mp3", "minigame/rongpingzi/success.mp3",
                             "minigame/dishu/zhadan.mp3"}) {
        auto start = std::find_if(starts.begin(), starts.end(),
                                  [&](const auto& s) { return s.first == file; });
        ASSERT_NE(start, starts.end()) << file << " started";
        std::vector<float> head = effects[file];
        ASSERT_FALSE(head.empty()) << file;
        head.resize(std::min(head.size(), std::size_t(rate / 5)));
        const std::size_t at = frameAt(start->second);
        const std::size_t slack = std::size_t(rate * 3 / 10);
        const double here = r.find(head, at - std::min(at, slack), at + slack);
        const double before = r.find(head, at - std::min(at, 4 * slack), at - std::min(at, slack));
        EXPECT_GT(here, 0.4) << file;
        EXPECT_GT(here, before + 0.2) << file << ": heard when it started, not before";
    }
}

}  // namespace
}  // namespace eng::host::test
