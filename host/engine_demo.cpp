// Engine smoke program: a small scene of sprites, text, a progress bar, particles and a button,
// driven by actions and timers in fixed 1/60 s steps, drawn headless for a few seconds of game
// time with a screenshot every second. (The game itself plays in a window through lumo.)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Label.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/Menu.h"
#include "engine/widgets/ParticleSystem.h"

namespace {

constexpr float kStep = 1.0f / 60;
constexpr eng::Size kWindow{1024, 680};

struct Options {
    int seconds = 4;
    std::string out = "out/demo";
};

// Reads the flags in pairs where they take a value. A flag that is last on the line, with its
// value missing, fails the `i + 1 < argc` test and falls through to the usage text and exit code
// 2, as an unknown flag does.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") {
            // accepted for compatibility: the demo is always headless
        } else if (a == "--seconds" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so "--seconds abc" runs for 1 second, as
            // do 0 and negative values.
            o.seconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--out" && i + 1 < argc) {
            o.out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: eng_demo [--seconds N] [--out DIR]\n");
            std::exit(2);
        }
    }
    return o;
}

eng::ParticleConfig sparkles() {
    eng::ParticleConfig c;
    c.textureFile = "particle/lizi_xing.png";
    c.maxParticles = 120;
    c.duration = -1;
    c.lifespan = 1.2f;
    c.lifespanVariance = 0.4f;
    c.angle = 90;
    c.angleVariance = 40;
    c.speed = 160;
    c.speedVariance = 40;
    c.gravity = {0, -200};
    c.startSize = 24;
    c.endSize = 6;
    c.startColor = {1, 0.9f, 0.3f, 1};
    c.endColor = {1, 0.4f, 0.1f, 0};
    c.blend = eng::BlendMode::Additive;
    return c;
}

// Builds the showcase; returns the label that shows the frame count.
eng::Label* buildScene(eng::Scene* scene) {
    using namespace eng;
    Size win = Director::getInstance()->getWinSize();

    Sprite* background = Sprite::create("loading.png");
    background->setPosition(win.width / 2, win.height / 2);
    Size bg = background->getContentSize();
    // The larger of the two ratios makes the picture cover the whole window, cropping one
    // direction if the shapes differ: an 800x600 picture in 1024x680 gives 1.28 and 1.13, so it is
    // drawn at 1024x768. A picture with no size is left unscaled, which avoids dividing by zero.
    if (bg.width > 0 && bg.height > 0)
        background->setScale(std::max(win.width / bg.width, win.height / bg.height));
    scene->addChild(background, -1);

    Sprite* logo = Sprite::create("logo.png");
    logo->setPosition(win.width / 2, win.height * 0.6f);
    logo->setScale(0.4f);
    // The loop ends at the scale set above, 0.4, so each 1.2 s round joins the next without a
    // jump.
    logo->runAction(RepeatForever::create(Sequence::create(
        {EaseBackOut::create(ScaleTo::create(0.6f, 0.45f)), ScaleTo::create(0.6f, 0.4f)})));
    scene->addChild(logo);

    for (int n = 1; n <= 4; ++n) {
        Sprite* balloon = Sprite::create("qiu" + std::to_string(n) + ".png");
        // Centres at 0.15, 0.38, 0.61 and 0.84 of the width: about 154 for the first balloon and
        // 860 for the fourth at 1024.
        float x = win.width * (0.15f + 0.23f * (n - 1));
        balloon->setPosition(x, -60);
        balloon->setScale(0.6f);
        // The delay is inside the repeated sequence, so it is paid every round: the rounds last
        // 3.4, 3.8, 4.2 and 4.6 s and the balloons drift apart. The zero-length move puts the
        // balloon back under the bottom edge while it is out of sight.
        balloon->runAction(RepeatForever::create(
            Sequence::create({Delay::create(0.4f * n), MoveTo::create(3.0f, {x, win.height + 60}),
                              MoveTo::create(0, {x, -60})})));
        // Runs beside the climb as a separate action, so the sway keeps its own 1.6 s rhythm.
        balloon->runAction(RepeatForever::create(
            Sequence::create({RotateTo::create(0.8f, 12), RotateTo::create(0.8f, -12)})));
        scene->addChild(balloon);
    }

    Sprite* hand = Sprite::create("head.png");
    hand->setAnchorPoint({0.2f, 1.0f});
    hand->setPosition(200, 200);
    // The way back takes 0.01 s, less than one 1/60 s step, so the hand appears to jump to its
    // start.
    hand->runAction(RepeatForever::create(
        Sequence::create({MoveTo::create(1.0f, {420, 320}), MoveTo::create(0.01f, {200, 200})})));
    scene->addChild(hand, 5);

    ParticleSystem* sparks = ParticleSystem::create(sparkles());
    sparks->setPosition(win.width * 0.8f, win.height * 0.2f);
    scene->addChild(sparks, 2);

    LoadingBar* bar = LoadingBar::create("mainbtn_next.png");
    bar->setPosition(win.width / 2, 60);
    bar->setScale(2.5f, 0.6f);
    scene->addChild(bar, 3);
    // Adds 2 every 0.05 s, so the bar fills from 0 to 100 in 50 ticks, about 2.5 s; the tick after
    // that starts it again from 0.
    bar->schedule(
        [bar](float) { bar->setPercent(bar->getPercent() >= 100 ? 0 : bar->getPercent() + 2); },
        "fill", 0.05f);

    Label* label = Label::create("eng demo", "", 28);
    label->setTextColor({20, 20, 60});
    label->setPosition(win.width / 2, win.height - 40);
    scene->addChild(label, 4);

    auto* music = MenuItemImage::create("mainbtn_music_on.png", "mainbtn_music_off.png", "",
                                        [label](MenuItem*) { label->setString("button tapped"); });
    music->setPosition(win.width - 80, win.height - 80);
    Menu* menu = Menu::create({music});
    scene->addChild(menu, 6);
    return label;
}

// Has to run before buildScene, which names its pictures without their folders and relies on these
// search paths.
void setUpFiles() {
    eng::FileUtils& files = eng::FileUtils::getInstance();
    files.setResourceRoot(LUMO_ASSETS_DIR);
    files.addFallbackRoot(LUMO_GENERATED_ASSETS_DIR);
    for (const char* path : {"common", "sound", "particle"})
        files.addSearchPath(path);
}

int runHeadless(const Options& o) {
    auto renderer = eng::SdlRenderer::createHeadless(kWindow);
    if (!renderer) return 1;
    eng::Director* director = eng::Director::getInstance();
    director->setRenderer(renderer.get());
    // Steps only advance the game; the loop below calls drawScene itself for the frames it saves.
    director->setDrawEveryFrame(false);
    eng::Scene* scene = eng::Scene::create();
    director->runWithScene(scene);
    eng::Label* label = buildScene(scene);

    std::filesystem::create_directories(o.out);
    // With the default 4 seconds this is 240 steps, saved as frame60.png, frame120.png,
    // frame180.png and frame240.png.
    int frames = o.seconds * 60;
    for (int f = 1; f <= frames; ++f) {
        label->setString("frame " + std::to_string(f));
        director->step(kStep);
        if (f % 60 == 0) {
            std::string path = o.out + "/frame" + std::to_string(f) + ".png";
            // The request comes before the draw, so that the draw on the next line is the one it
            // applies to.
            renderer->requestScreenshot(path);
            director->drawScene();
            std::printf("eng_demo: wrote %s (%s)\n", path.c_str(),
                        renderer->getBackendName().c_str());
        }
    }
    // The director was given a bare pointer, while the renderer belongs to this function and dies
    // on return. It is detached first, and the director is destroyed while the renderer still
    // exists.
    director->setRenderer(nullptr);
    eng::Director::destroyInstance();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    setUpFiles();
    return runHeadless(o);
}
