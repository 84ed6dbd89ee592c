// The game in a browser page: the same window host as the desktop, driven one frame per
// animation frame (emscripten_set_main_loop), over SDL's emscripten backend (WebGL through the
// opengles2 renderer, or SDL's software renderer into the canvas when the browser has no WebGL).
// The page (shell.html, lumo.js) mounts the save folder from IndexedDB before the game starts
// and syncs it back after every committed save and when the page is hidden; storage the browser
// refuses leaves the game playing in memory. The page hidden and shown is the app going to the
// background and back, and so is the phone held upright and turned; the browser's back button is
// the back key.
#include <SDL2/SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/io/FileUtils.h"
#include "engine/io/SettingsStore.h"
#include "extras/TrophyManager.h"
#include "host/WindowHost.h"
#include "host/runner/Dump.h"
#include "host/runner/GameHooks.h"
#include "host/runner/Selector.h"
#include "host/web/WebJavaSide.h"

namespace {

// Where the page's file system holds things: the packaged assets, and the save folder that
// lumo.js mounts over IndexedDB.
constexpr const char* kAssets = "/assets";
constexpr const char* kGeneratedAssets = "/assets-generated";
constexpr const char* kData = "/data/";

std::unique_ptr<eng::host::WindowHost> g_host;
bool g_saved = false;  // a save was committed since the last sync

// Wall time of the last frames (handling input, stepping, drawing), for the page's figures.
constexpr std::size_t kTimedFrames = 240;
std::array<double, kTimedFrames> g_frameMs{};
std::size_t g_framesTimed = 0;

// The running game's hooks; null before it starts and after it ends.
const eng::host::GameHooks* game() {
    if (!g_host) return nullptr;
    const eng::host::GameHooks& hooks = g_host->getGameHooks();
    return hooks.currentScene ? &hooks : nullptr;
}

EM_JS(void, lumo_sync_storage, (), { Module.lumoStorage.sync(); });
EM_JS(void, lumo_page_ready, (), { Module.lumoReady(); });
EM_JS(void, lumo_page_ended, (), { Module.lumoEnded(); });

void setUpFiles() {
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.setResourceRoot(kAssets);
    files.addFallbackRoot(kGeneratedAssets);
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
    files.setWritablePath(kData);
}

// Page hidden and shown, seen as SDL pushes them (the loop may not run while hidden).
int watchPage(void*, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT || !g_host) return 0;
    if (e->window.event == SDL_WINDOWEVENT_HIDDEN) {
        g_host->setInBackground(true);
        lumo_sync_storage();
    } else if (e->window.event == SDL_WINDOWEVENT_SHOWN) {
        g_host->setInBackground(false);
    }
    return 0;
}

void frame() {
    double start = emscripten_get_now();
    bool running = g_host->frame();
    g_frameMs[g_framesTimed++ % kTimedFrames] = emscripten_get_now() - start;
    if (!running) {
        g_host->close();
        emscripten_cancel_main_loop();
        lumo_sync_storage();
        lumo_page_ended();
        return;
    }
    if (g_saved) {
        g_saved = false;
        lumo_sync_storage();
    }
}

}  // namespace

// Called by lumo.js once the save folder is mounted (or refused).
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_start(int width, int height) {
    eng::host::WindowHost::Options options;
    options.size = {float(width), float(height)};
    options.highDpi = true;  // the canvas' buffer at the screen's pixels (lumo.js caps the ratio)
    g_host = std::make_unique<eng::host::WindowHost>();
    g_host->setJavaSide([](const eng::host::GameHooks& game) {
        return std::make_unique<eng::host::WebJavaSide>(game);
    });
    if (!g_host->open(options)) {
        lumo_page_ended();
        return;
    }
    // Every committed write (a batch's at its commit) marks the folder for the frame's sync.
    eng::SettingsStore::getInstance().setWriteObserver(
        [](const std::string&, int) { g_saved = true; });
    SDL_AddEventWatch(watchPage, nullptr);
    lumo_page_ready();
    emscripten_set_main_loop(frame, 0, false);
}

// The page holds the game in the background while the phone is upright (lumo.js shows the
// turn-the-phone picture), as it does while the page is hidden.
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_hold(int on) {
    if (g_host) g_host->setHeldInBackground(on != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE int lumo_in_background() {
    return g_host && g_host->isInBackground() ? 1 : 0;
}

// The browser's back button (lumo.js), as the Esc key of the desktop window.
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_back() {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&e);
}

// What the page's test reads and sets, as the desktop runner's commands do: the screen, where a
// node is (a runner selector; the centre of its box in game coordinates, from the bottom left),
// the coins and the trophies, and the frame times.
extern "C" EMSCRIPTEN_KEEPALIVE int lumo_scene() {
    return game() && game()->currentScene ? game()->currentScene() : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumo_change_scene(int id) {
    if (game() && game()->changeScene) game()->changeScene(id);
}

/// Writes x and y into `out`; returns 1 when the node exists and is shown, 0 otherwise.
extern "C" EMSCRIPTEN_KEEPALIVE int lumo_node_centre(const char* selector, float* out) {
    auto parsed = eng::host::Selector::parse(selector);
    eng::Node* node = parsed && game() ? parsed->resolve(*game()) : nullptr;
    if (!eng::host::isShown(node)) return 0;
    eng::Rect box = eng::host::worldBox(*node);
    out[0] = box.getMidX();
    out[1] = box.getMidY();
    return 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE int lumo_coins() {
    return game() && game()->coins ? game()->coins() : -1;
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumo_set_coins(int coins) {
    if (game() && game()->setCoins) game()->setCoins(coins);
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumo_win_trophy(int id) {
    if (game()) TrophyManager::getInstance()->onOpenTrophy(id);
}

extern "C" EMSCRIPTEN_KEEPALIVE int lumo_trophy_open(int id) {
    return game() && TrophyManager::getInstance()->getTrophy(id).open ? 1 : 0;
}

/// The median (which 0) or the longest (which 1) of the last frames' wall times, in ms.
extern "C" EMSCRIPTEN_KEEPALIVE double lumo_frame_ms(int which) {
    std::size_t n = std::min(g_framesTimed, kTimedFrames);
    if (n == 0) return 0;
    std::vector<double> times(g_frameMs.begin(), g_frameMs.begin() + long(n));
    std::sort(times.begin(), times.end());
    return which == 0 ? times[n / 2] : times.back();
}

extern "C" EMSCRIPTEN_KEEPALIVE void lumo_reset_frame_times() {
    g_framesTimed = 0;
}

int main() {
    setUpFiles();
    // The page mounts the save folder (asynchronously) and then calls lumo_start.
    EM_ASM({ Module.lumoStorage.mount(UTF8ToString($0)); }, kData);
    return 0;
}
