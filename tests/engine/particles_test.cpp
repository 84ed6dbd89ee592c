/*
 * Turns particle settings into running systems and checks each stage: how a property list becomes
 * a ParticleConfig and what is logged for bad values, how particles are born, move and die, and
 * which vertices reach the renderer. The last tests do the same for the points and the strip of a
 * MotionStreak. Time passes through frames() and seconds(), at sixty frames a second, so counts
 * and positions can be worked out by hand. The particle fixture collects log lines, deletes the
 * files a test wrote and fixes the random seed. Tests that draw give the director a local recorder
 * and take it back before it goes out of scope.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/Trace.h"
#include "engine/render/RecordingRenderer.h"
#include "engine/render/Texture.h"
#include "engine/widgets/MotionStreak.h"
#include "engine/widgets/ParticleSystem.h"
#include "tests/engine/engine_fixture.h"

namespace eng {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// One particle a frame, no spread, living long: every number in a test is then exact.
ParticleConfig steadyConfig() {
    ParticleConfig c;
    // At 60 births a second the cap of 1000 is met only after more than 16 seconds, so short tests
    // run into neither the cap nor the end of a life unless they set their own.
    c.maxParticles = 1000;
    c.emissionRate = 60;
    c.lifespan = 100;
    c.startSize = 10;
    return c;
}

// Tests write their input with writePlist(), run it, and then read logs_. Set-up and tear-down
// must stay paired, because the log sink is shared by the whole process.
class ParticlesTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A line that was already logged is held back when it comes again. Forgetting the earlier
        // ones lets each test see its own lines, whatever ran before it.
        forgetRepeatedLogs();
        // The sink keeps a pointer to this fixture, so the former one is saved here and must be
        // put back before the fixture is destroyed.
        previousSink_ = setLogSink([this](std::string_view line) { logs_.emplace_back(line); });
        // Systems that get no seed of their own take theirs from this one, so they behave alike in
        // every run.
        ParticleSystem::setRandomSeed(1);
    }
    void TearDown() override {
        setLogSink(std::move(previousSink_));
        for (const std::string& path : files_)
            std::remove(path.c_str());
        EngineTest::TearDown();
    }

    // Writes a property list whose top dict holds `entries` and returns its path.
    std::string writePlist(const std::string& entries) { return writeFile(plistText(entries)); }
    // The process id keeps test programs running side by side apart, and the number of files so
    // far keeps the files of one test apart. The second part works only because each path is added
    // to files_ after its name is made.
    std::string writeFile(const std::string& text) {
        std::string path = testing::TempDir() + "particles_test_" + std::to_string(getpid()) + "_" +
                           std::to_string(files_.size()) + ".plist";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a reader sees the whole text.
        std::ofstream(path) << text;
        files_.push_back(path);
        return path;
    }
    // The entries go in as they are, without escaping, so a caller must pass well-formed XML.
    static std::string plistText(const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
               entries + "</dict></plist>\n";
    }

    // The pointer returned is borrowed: the scene holds the system. A test that reads it after it
    // may have left the scene has to hold a RefPtr.
    ParticleSystem* addSystem(const ParticleConfig& config, Vec2 at = {200, 300}) {
        ParticleSystem* system = ParticleSystem::create(config);
        system->setPosition(at);
        scene_->addChild(system);
        return system;
    }

    std::vector<std::string> logs_;
    std::vector<std::string> files_;
    LogSink previousSink_;
};

// ---- reading particle files ------------------------------------------------------------------

TEST_F(ParticlesTest, EveryKeyOfAParticleFileLandsInItsField) {
    using Field = float (*)(const ParticleConfig&);
    // A function is used for the field because some values sit one level deeper, such as gravity.x
    // or startColor.r, where a plain pointer to a member can't reach. Lambdas without captures
    // convert to it.
    struct Key {
        const char* name;
        Field field;
    };
    // The names in the file and in the struct do not always match: maxRadius lands in startRadius,
    // minRadius in endRadius, and the finish keys in the end fields.
    const Key keys[] = {
        {"duration", [](const ParticleConfig& c) { return c.duration; }},
        {"emissionRate", [](const ParticleConfig& c) { return c.emissionRate; }},
        {"particleLifespan", [](const ParticleConfig& c) { return c.lifespan; }},
        {"particleLifespanVariance", [](const ParticleConfig& c) { return c.lifespanVariance; }},
        {"angle", [](const ParticleConfig& c) { return c.angle; }},
        {"angleVariance", [](const ParticleConfig& c) { return c.angleVariance; }},
        {"speed", [](const ParticleConfig& c) { return c.speed; }},
        {"speedVariance", [](const ParticleConfig& c) { return c.speedVariance; }},
        {"gravityx", [](const ParticleConfig& c) { return c.gravity.x; }},
        {"gravityy", [](const ParticleConfig& c) { return c.gravity.y; }},
        {"radialAcceleration", [](const ParticleConfig& c) { return c.radialAccel; }},
        {"radialAccelVariance", [](const ParticleConfig& c) { return c.radialAccelVariance; }},
        {"tangentialAcceleration", [](const ParticleConfig& c) { return c.tangentialAccel; }},
        {"tangentialAccelVariance",
         [](const ParticleConfig& c) { return c.tangentialAccelVariance; }},
        {"sourcePositionVariancex",
         [](const ParticleConfig& c) { return c.sourcePositionVariance.x; }},
        {"sourcePositionVariancey",
         [](const ParticleConfig& c) { return c.sourcePositionVariance.y; }},
        {"startParticleSize", [](const ParticleConfig& c) { return c.startSize; }},
        {"startParticleSizeVariance", [](const ParticleConfig& c) { return c.startSizeVariance; }},
        {"finishParticleSize", [](const ParticleConfig& c) { return c.endSize; }},
        {"finishParticleSizeVariance", [](const ParticleConfig& c) { return c.endSizeVariance; }},
        {"startColorRed", [](const ParticleConfig& c) { return c.startColor.r; }},
        {"startColorGreen", [](const ParticleConfig& c) { return c.startColor.g; }},
        {"startColorBlue", [](const ParticleConfig& c) { return c.startColor.b; }},
        {"startColorAlpha", [](const ParticleConfig& c) { return c.startColor.a; }},
        {"startColorVarianceRed", [](const ParticleConfig& c) { return c.startColorVariance.r; }},
        {"startColorVarianceGreen", [](const ParticleConfig& c) { return c.startColorVariance.g; }},
        {"startColorVarianceBlue", [](const ParticleConfig& c) { return c.startColorVariance.b; }},
        {"startColorVarianceAlpha", [](const ParticleConfig& c) { return c.startColorVariance.a; }},
        {"finishColorRed", [](const ParticleConfig& c) { return c.endColor.r; }},
        {"finishColorGreen", [](const ParticleConfig& c) { return c.endColor.g; }},
        {"finishColorBlue", [](const ParticleConfig& c) { return c.endColor.b; }},
        {"finishColorAlpha", [](const ParticleConfig& c) { return c.endColor.a; }},
        {"finishColorVarianceRed", [](const ParticleConfig& c) { return c.endColorVariance.r; }},
        {"finishColorVarianceGreen", [](const ParticleConfig& c) { return c.endColorVariance.g; }},
        {"finishColorVarianceBlue", [](const ParticleConfig& c) { return c.endColorVariance.b; }},
        {"finishColorVarianceAlpha", [](const ParticleConfig& c) { return c.endColorVariance.a; }},
        {"rotationStart", [](const ParticleConfig& c) { return c.startRotation; }},
        {"rotationStartVariance", [](const ParticleConfig& c) { return c.startRotationVariance; }},
        {"rotationEnd", [](const ParticleConfig& c) { return c.endRotation; }},
        {"rotationEndVariance", [](const ParticleConfig& c) { return c.endRotationVariance; }},
        {"maxRadius", [](const ParticleConfig& c) { return c.startRadius; }},
        {"maxRadiusVariance", [](const ParticleConfig& c) { return c.startRadiusVariance; }},
        {"minRadius", [](const ParticleConfig& c) { return c.endRadius; }},
        {"minRadiusVariance", [](const ParticleConfig& c) { return c.endRadiusVariance; }},
        {"rotatePerSecond", [](const ParticleConfig& c) { return c.rotatePerSecond; }},
        {"rotatePerSecondVariance",
         [](const ParticleConfig& c) { return c.rotatePerSecondVariance; }},
    };
    // A distinct value per key, so that two keys read into one field cannot both pass.
    std::string entries =
        "<key>emitterType</key><integer>1</integer><key>maxParticles</key><real>123</real>"
        "<key>blendFuncSource</key><integer>770</integer>"
        "<key>blendFuncDestination</key><integer>1</integer>"
        "<key>textureFileName</key><string>spark.png</string>";
    // The values run 0.25, 1.25, 2.25 and so on. A quarter is exact in binary and in the six
    // decimals of to_string, so nothing is lost on the way through the text.
    for (std::size_t i = 0; i < std::size(keys); ++i)
        entries += "<key>" + std::string(keys[i].name) + "</key><real>" +
                   std::to_string(0.25 + static_cast<double>(i)) + "</real>";

    std::optional<ParticleConfig> config = ParticleSystem::loadConfig(writePlist(entries));

    // Everything below reads through the optional, so an empty one must end the test here.
    ASSERT_TRUE(config.has_value());
    EXPECT_TRUE(logs_.empty()) << logs_[0];
    EXPECT_EQ(config->mode, ParticleConfig::Mode::Radius);
    // The file gives this as a real number, and it has to arrive as a whole one.
    EXPECT_EQ(config->maxParticles, 123);
    EXPECT_EQ(config->blend, BlendMode::Additive);
    EXPECT_EQ(config->textureFile, "spark.png");
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_FLOAT_EQ(keys[i].field(*config), 0.25f + static_cast<float>(i)) << keys[i].name;
}

TEST_F(ParticlesTest, BlendFactorsMapToAlphaOrAdditive) {
    struct Case {
        const char* entries;
        BlendMode expected;
        bool logged;
    };
    // With destination 771 the result is Alpha and with 1 it is Additive, whether the source is
    // 770 or 1. No factors at all means Alpha without a log line, while the unmatched pair falls
    // back to Alpha and is reported.
    const Case cases[] = {
        {"", BlendMode::Alpha, false},
        {"<key>blendFuncSource</key><integer>770</integer>"
         "<key>blendFuncDestination</key><integer>771</integer>",
         BlendMode::Alpha, false},
        {"<key>blendFuncSource</key><integer>1</integer>"
         "<key>blendFuncDestination</key><integer>771</integer>",
         BlendMode::Alpha, false},
        {"<key>blendFuncSource</key><integer>770</integer>"
         "<key>blendFuncDestination</key><integer>1</integer>",
         BlendMode::Additive, false},
        {"<key>blendFuncSource</key><integer>1</integer>"
         "<key>blendFuncDestination</key><integer>1</integer>",
         BlendMode::Additive, false},
        {"<key>blendFuncSource</key><integer>774</integer>"
         "<key>blendFuncDestination</key><integer>0</integer>",
         BlendMode::Alpha, true},
    };
    for (const Case& c : cases) {
        // The count below is for one case, so lines from the pass before must go.
        logs_.clear();
        std::optional<ParticleConfig> config = ParticleSystem::loadConfig(writePlist(c.entries));
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->blend, c.expected) << c.entries;
        EXPECT_EQ(logs_.size(), c.logged ? 1u : 0u) << c.entries;
        // The size check above does not stop the test when it fails, so the first line is read
        // only if there is one.
        if (c.logged && !logs_.empty()) {
            EXPECT_NE(logs_[0].find("blendFuncSource"), std::string::npos) << logs_[0];
        }
    }
}

TEST_F(ParticlesTest, ABadFieldLogsOneLineNamingFileAndKeyAndKeepsASafeValue) {
    // Each case looks at different fields, so it brings its own check as a function.
    struct Case {
        const char* entries;
        const char* key;
        bool (*holds)(const ParticleConfig&);
    };
    // Wrong types leave the default, and numbers out of range are pulled to the nearest limit: a
    // count of 1000000000 becomes 10000, -5 becomes 0 and 1e300 becomes 1e6. The first case also
    // shows that a bad speed does not stop the angle beside it from being read.
    const Case cases[] = {
        {"<key>speed</key><string>fast</string><key>angle</key><real>45</real>", "speed",
         [](const ParticleConfig& c) { return c.speed == 0 && c.angle == 45; }},
        {"<key>maxParticles</key><integer>1000000000</integer>", "maxParticles",
         [](const ParticleConfig& c) { return c.maxParticles == 10000; }},
        {"<key>maxParticles</key><integer>-5</integer>", "maxParticles",
         [](const ParticleConfig& c) { return c.maxParticles == 0; }},
        {"<key>emitterType</key><integer>3</integer>", "emitterType",
         [](const ParticleConfig& c) { return c.mode == ParticleConfig::Mode::Gravity; }},
        {"<key>gravityy</key><real>1e300</real>", "gravityy",
         [](const ParticleConfig& c) { return c.gravity.y == 1e6f; }},
        {"<key>textureFileName</key><integer>4</integer>", "textureFileName",
         [](const ParticleConfig& c) { return c.textureFile.empty(); }},
    };
    for (const Case& c : cases) {
        logs_.clear();
        // The path is kept because the log line has to name it. It is new on every pass, so no
        // line can be held back as a repeat.
        std::string path = writePlist(c.entries);
        std::optional<ParticleConfig> config = ParticleSystem::loadConfig(path);
        ASSERT_TRUE(config.has_value()) << c.entries;
        EXPECT_TRUE(c.holds(*config)) << c.entries;
        ASSERT_EQ(logs_.size(), 1u) << c.entries;
        EXPECT_NE(logs_[0].find(path), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find(c.key), std::string::npos) << logs_[0];
    }
}

TEST_F(ParticlesTest, ANaNInADocumentMadeInCodeLogsOneLineAndKeepsTheDefault) {
    // No range check catches NaN, and turning it into maxParticles' int is undefined.
    for (const char* key : {"maxParticles", "speed", "gravityx"}) {
        logs_.clear();
        nlohmann::json document = {{"angle", 45}};
        // JSON text has no way to write NaN, so the value is put straight into the document.
        document[key] = std::nan("");
        std::optional<ParticleConfig> config = ParticleSystem::configFromPlist(document, "made");
        // The whole struct is compared with a default one that differs in the angle alone. This
        // catches a NaN that lands in its own field as well as one that disturbs another.
        ParticleConfig expected;
        expected.angle = 45;
        ASSERT_TRUE(config.has_value()) << key;
        EXPECT_EQ(*config, expected) << key;
        ASSERT_EQ(logs_.size(), 1u) << key;
        EXPECT_NE(logs_[0].find("made"), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find(key), std::string::npos) << logs_[0];
    }
}

TEST_F(ParticlesTest, AMissingOrBrokenFileGivesAnEmptySystemThatFinishesAtOnce) {
    // In turn: no file at all, a text cut off in the middle, a dict without the plist around it,
    // and a list where the top dict should be.
    const std::string cases[] = {
        testing::TempDir() + "no_such_particles.plist",
        writeFile("<plist><dict><key>speed</key>"),
        writeFile("<dict><key>speed</key><real>1</real></dict>"),
        writeFile("<plist><array><real>1</real></array></plist>"),
    };
    RecordingRenderer renderer(RecordingRenderer::Keep::Calls);
    director_->setRenderer(&renderer);
    for (const std::string& path : cases) {
        logs_.clear();
        // The system leaves the scene during the frame below and is read afterwards, so the test
        // holds its own reference.
        RefPtr<ParticleSystem> system = ParticleSystem::create(path);
        ASSERT_TRUE(system);
        ASSERT_EQ(logs_.size(), 1u) << path;
        EXPECT_NE(logs_[0].find(path), std::string::npos) << logs_[0];
        // An empty system is inactive from the start, before any frame, which is why one frame is
        // enough for it to finish and be removed.
        EXPECT_FALSE(system->isActive());
        system->setAutoRemoveOnFinish(true);
        scene_->addChild(system.get());
        frames(1);
        EXPECT_EQ(system->getParticleCount(), 0);
        EXPECT_EQ(system->getParent(), nullptr) << path;
        EXPECT_TRUE(renderer.getCalls().empty());
    }
    // The recorder is a local object, so the director must let go of it before this function
    // returns.
    director_->setRenderer(nullptr);
}

TEST_F(ParticlesTest, TheTextureIsFoundNextToTheFileElseOneLogLineAndUntexturedSquares) {
    // The image lies beside the particle file, which names it without a folder.
    std::string image = "particles_test_spark_" + std::to_string(getpid()) + ".png";
    // Three by two pixels of four bytes each make the 24 bytes. The odd width of 3 is what
    // identifies this image further down.
    ASSERT_TRUE(Texture::createWithPixels(3, 2, std::vector<uint8_t>(24, 200))
                    ->saveToPng(testing::TempDir() + image));
    // Once listed here, the image is deleted in TearDown with the other files.
    files_.push_back(testing::TempDir() + image);
    struct Case {
        std::string entries;
        const char* logged;  // nullptr: textured, nothing logged
    };
    const Case cases[] = {
        {"<key>textureFileName</key><string>" + image + "</string>", nullptr},
        {"<key>textureFileName</key><string>no_such_spark.png</string>", "textureFileName"},
        {"<key>textureFileName</key><string></string><key>textureImageData</key>"
         "<string>H4sIAAAAAAAAA</string>",
         "textureImageData"},
    };
    for (const Case& c : cases) {
        logs_.clear();
        std::string path = writePlist(c.entries);
        RefPtr<ParticleSystem> system = ParticleSystem::create(path);
        if (!c.logged) {
            ASSERT_NE(system->getTexture(), nullptr);
            EXPECT_FALSE(system->getTexture()->isPlaceholder());
            EXPECT_EQ(system->getTexture()->getWidth(), 3);
            EXPECT_TRUE(logs_.empty()) << logs_[0];
            continue;
        }
        // A failed texture leaves a null pointer and no placeholder, and the system itself is
        // still made.
        EXPECT_EQ(system->getTexture(), nullptr);
        ASSERT_EQ(logs_.size(), 1u) << c.entries;
        EXPECT_NE(logs_[0].find(path), std::string::npos) << logs_[0];
        // The line names the key that failed, so a reader can tell a missing image file from
        // unusable image data.
        EXPECT_NE(logs_[0].find(c.logged), std::string::npos) << logs_[0];
    }
}

TEST_F(ParticlesTest, MakingASystemFromAFileIsTraced) {
    std::string tracePath =
        testing::TempDir() + "particles_trace_" + std::to_string(getpid()) + ".jsonl";
    // The trace is opened before the systems are made and closed before the file is read, so that
    // every event is in it by then.
    ASSERT_TRUE(Trace::getInstance().open(tracePath));
    std::string path = writePlist("<key>maxParticles</key><integer>5</integer>");
    ParticleSystem::create(path);
    ParticleSystem::create(steadyConfig());  // not from a file: no event
    Trace::getInstance().close();

    std::ifstream in(tracePath);
    std::vector<nlohmann::json> events;
    // Each line of the trace is one JSON document, so it is parsed by itself.
    for (std::string line; std::getline(in, line);)
        events.push_back(nlohmann::json::parse(line));
    std::remove(tracePath.c_str());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["ev"], "particle");
    EXPECT_EQ(events[0]["file"], path);
}

// ---- simulation ------------------------------------------------------------------------------

TEST_F(ParticlesTest, EmissionFollowsTheRateWithinOneParticle) {
    struct Case {
        float rate;  // 0: derived from maxParticles / lifespan
        int maxParticles;
        float lifespan;
        double seconds;
        float expectedRate;
    };
    const Case cases[] = {
        {10, 1000, 100, 0.5, 10},   {10, 1000, 100, 3, 10},
        {7.5f, 1000, 100, 2, 7.5f}, {0, 50, 2, 1, 25},  // derived: 50 / 2 s
        {600, 1000, 100, 1, 600},                       // several a frame
    };
    // Each system is removed at the end of its pass, and its count is read from the system itself,
    // so the cases do not mix.
    for (const Case& c : cases) {
        ParticleConfig config = steadyConfig();
        config.emissionRate = c.rate;
        config.maxParticles = c.maxParticles;
        config.lifespan = c.lifespan;
        ParticleSystem* system = addSystem(config);
        seconds(c.seconds);
        // Births fall on whole frames, so the count may be one away from rate times time. At 7.5 a
        // second one is due every 8 frames, which makes 15 in 2 seconds.
        EXPECT_NEAR(system->getParticleCount(), c.expectedRate * c.seconds, 1.0)
            << "rate " << c.rate << " for " << c.seconds << " s";
        system->removeFromParent();
    }
}

TEST_F(ParticlesTest, NoMoreThanMaxParticlesLiveAtOnce) {
    ParticleConfig config = steadyConfig();
    config.maxParticles = 5;
    // At 1000 a second more than 16 are due in one frame, so the cap of 5 is met on the very
    // first. The ten frames after it show that births held back do not come through later.
    config.emissionRate = 1000;
    ParticleSystem* system = addSystem(config);
    frames(1);
    EXPECT_EQ(system->getParticleCount(), 5);
    frames(10);
    EXPECT_EQ(system->getParticleCount(), 5);
}

TEST_F(ParticlesTest, SizesAndCountsBeyondWhatCanBeDrawnAreBoundedWithOneLine) {
    // Inside the reader's own limits, yet each square would be a thousand windows wide.
    struct Case {
        const char* entries;
        float largest;  // the edge no particle may pass
        int count;      // the bounded maxParticles
    };
    // The count is cut along with the edge: 16 squares of 1024 and 256 squares of 256 cover the
    // same 16777216 units. The second case starts small and grows, so its final size and the
    // variance on it must be bounded too.
    const Case cases[] = {
        {"<key>startParticleSize</key><real>1000000</real>", 1024, 16},
        {"<key>startParticleSize</key><real>10</real><key>finishParticleSize</key>"
         "<real>900000</real><key>finishParticleSizeVariance</key><real>5000</real>",
         1024, 16},
        {"<key>startParticleSize</key><real>256</real>", 256, 256},
    };
    RecordingRenderer renderer;
    director_->setRenderer(&renderer);
    for (const Case& c : cases) {
        logs_.clear();
        // At 1e5 births a second over 1600 are due in a frame, so each system is filled to its
        // bounded count at once, whichever case is added.
        std::string path = writePlist(std::string("<key>maxParticles</key><integer>10000"
                                                  "</integer><key>emissionRate</key><real>1e5"
                                                  "</real><key>particleLifespan</key><real>2"
                                                  "</real>") +
                                      c.entries);
        ParticleSystem* system = ParticleSystem::create(path);
        // One line is enough even where both the size and the count were cut.
        ASSERT_EQ(logs_.size(), 1u) << c.entries;
        EXPECT_NE(logs_[0].find(path), std::string::npos) << logs_[0];
        EXPECT_EQ(system->getConfig().maxParticles, c.count) << c.entries;
        scene_->addChild(system);
        // Ninety frames are 1.5 of the 2 seconds of a life, so sizes are followed over three
        // quarters of the way from start to finish. The check runs on each frame because a size
        // may pass the limit only in between.
        for (int frame = 0; frame < 90; ++frame) {
            frames(1);
            ASSERT_LE(system->getParticleCount(), c.count);
            for (int i = 0; i < system->getParticleCount(); ++i)
                ASSERT_LE(system->getParticle(i).size, c.largest)
                    << c.entries << " frame " << frame;
        }
        system->removeFromParent(true);
    }
    director_->setRenderer(nullptr);

    // A system made in code is bounded the same way.
    logs_.clear();
    ParticleConfig huge = steadyConfig();
    huge.startSize = 5e5f;
    EXPECT_EQ(ParticleSystem::create(huge)->getConfig().startSize, 1024);
    EXPECT_EQ(logs_.size(), 1u);
}

TEST_F(ParticlesTest, ABrokenFileMetAgainAndAgainIsLoggedOnceAndCountedAtTheFlush) {
    std::string path = writePlist("<key>speed</key><string>fast</string>");
    // All 195 systems meet the same fault in the same file, so the first one logs it and the
    // others are merely counted.
    for (int i = 0; i < 195; ++i)
        ParticleSystem::create(path);
    ASSERT_EQ(logs_.size(), 1u);
    flushRepeatedLogs();
    ASSERT_EQ(logs_.size(), 2u);
    // The total takes in the first time, when the line itself was written: 195 and not 194.
    EXPECT_EQ(logs_[1], logs_[0] + " (seen 195 times)");
}

TEST_F(ParticlesTest, AParticleDiesOnTheFrameItsLifespanEnds) {
    ParticleConfig config = steadyConfig();
    // With room for a single particle, index 0 is certain to be the one alive, and a successor can
    // appear only once it has died.
    config.maxParticles = 1;
    config.lifespan = 0.5f;  // 30 frames
    ParticleSystem* system = addSystem(config);
    frames(29);
    ASSERT_EQ(system->getParticleCount(), 1);
    // A particle ages on the frame it is born, so after 29 frames it has used 29/60 of a second
    // and has 1/60 left.
    EXPECT_NEAR(system->getParticle(0).timeLeft, 1.0f / 60, 1e-4);
    frames(1);
    // Its room is free on the same frame: the one alive now is its successor.
    ASSERT_EQ(system->getParticleCount(), 1);
    // The successor has already been aged by its birth frame, hence one frame less than the full
    // half second.
    EXPECT_NEAR(system->getParticle(0).timeLeft, 0.5f - 1.0f / 60, 1e-4);

    // Without this a third particle would take the place of the second and the count would never
    // reach 0.
    system->stopSystem();
    frames(28);  // the successor has lived 29 frames
    EXPECT_EQ(system->getParticleCount(), 1);
    frames(1);
    EXPECT_EQ(system->getParticleCount(), 0);
}

TEST_F(ParticlesTest, GravityModeFollowsVelocityTimesTimePlusHalfGravityTimeSquared) {
    ParticleConfig config = steadyConfig();
    // One particle that lives 100 seconds means index 0 is the same one at all three checks.
    config.maxParticles = 1;
    config.speed = 100;
    config.angle = 30;
    config.gravity = {10, -200};
    const Vec2 emitter{200, 300};
    ParticleSystem* system = addSystem(config, emitter);
    // The speed of 100 is split by the angle: 30 degrees is pi / 6, which gives about 86.6 across
    // and 50 up.
    Vec2 v{100 * std::cos(kPi / 6), 100 * std::sin(kPi / 6)};
    int stepped = 0;
    for (int frame : {1, 30, 90}) {
        // The list holds frames counted from the start, so only the difference to the last one is
        // stepped.
        frames(frame - stepped);
        stepped = frame;
        float t = frame / 60.0f;
        // At frame 90, t is 1.5, so y is 300 + 50 * 1.5 - 200 * 1.125 = 150. The margin of 0.01 is
        // tight on purpose: adding the gravity of a whole frame before each move would already be
        // 2.5 units off by then.
        Vec2 expected = emitter + v * t + config.gravity * (t * t / 2);
        ASSERT_EQ(system->getParticleCount(), 1);
        Vec2 got = system->getParticle(0).position;
        EXPECT_NEAR(got.x, expected.x, 0.01) << "frame " << frame;
        EXPECT_NEAR(got.y, expected.y, 0.01) << "frame " << frame;
    }
}

TEST_F(ParticlesTest, RadiusModeCirclesTheBirthPointWhileTheRadiusMovesFromStartToEnd) {
    struct Case {
        float startRadius, endRadius, degreesPerSecond;
        double seconds;
        float expectedRadius, expectedDegrees;
    };
    // Angles start at 0 on the right of the emitter and grow counter-clockwise, so -60 degrees at
    // a radius of 30 means an offset of about (15, -26).
    const Case cases[] = {
        {50, 50, 90, 0.5, 50, 45},
        {50, 50, 90, 2, 50, 180},
        {50, 10, -60, 1, 30, -60},  // lifespan 2 s: half way at 1 s
    };
    for (const Case& c : cases) {
        ParticleConfig config = steadyConfig();
        config.mode = ParticleConfig::Mode::Radius;
        config.maxParticles = 1;
        // A life of 2.5 seconds outlasts the longest case of 2 seconds, so the particle measured
        // is still the first one.
        config.lifespan = 2.5f;
        // A moving radius is spread over the life, so the life has to be known: after 1 of 2
        // seconds, 50 to 10 stands at 30.
        if (c.startRadius != c.endRadius) config.lifespan = 2;
        config.startRadius = c.startRadius;
        config.endRadius = c.endRadius;
        config.rotatePerSecond = c.degreesPerSecond;
        const Vec2 emitter{200, 300};
        ParticleSystem* system = addSystem(config, emitter);
        seconds(c.seconds);
        ASSERT_EQ(system->getParticleCount(), 1);
        // The position is in the space of the emitter's parent, so the emitter is subtracted to
        // get the arm of the circle.
        Vec2 offset = system->getParticle(0).position - emitter;
        float radians = c.expectedDegrees * kPi / 180;
        EXPECT_NEAR(offset.length(), c.expectedRadius, 0.01) << c.seconds;
        EXPECT_NEAR(offset.x, c.expectedRadius * std::cos(radians), 0.01) << c.seconds;
        EXPECT_NEAR(offset.y, c.expectedRadius * std::sin(radians), 0.01) << c.seconds;
        system->removeFromParent();
    }
}

TEST_F(ParticlesTest, MovingTheEmitterLeavesLiveParticlesWhereTheyAre) {
    ParticleConfig config = steadyConfig();
    ParticleSystem* system = addSystem(config, {100, 100});
    frames(1);
    // The move comes between two births, so the first particle belongs to the old place and the
    // second to the new one.
    system->setPosition(300, 50);
    frames(1);
    ASSERT_EQ(system->getParticleCount(), 2);
    // Index 0 is the older particle. Neither has any speed, so the positions can be compared
    // exactly.
    EXPECT_EQ(system->getParticle(0).position, (Vec2{100, 100}));
    EXPECT_EQ(system->getParticle(1).position, (Vec2{300, 50}));
}

TEST_F(ParticlesTest, DurationEndsEmissionAndAutoRemoveTakesTheNodeAwayAfterTheLastParticle) {
    for (bool autoRemove : {true, false}) {
        ParticleConfig config = steadyConfig();
        config.duration = 0.5f;
        // At 20 a second one is born every 3 frames, at frames 3, 6 and so on up to 30, which
        // makes ten in the half second.
        config.emissionRate = 20;
        config.lifespan = 0.25f;  // 15 frames
        // With auto-removal the scene lets go of the system in the loop below, so this reference
        // keeps it readable.
        RefPtr<ParticleSystem> system = addSystem(config);
        system->setAutoRemoveOnFinish(autoRemove);
        frames(29);
        EXPECT_TRUE(system->isActive());
        frames(1);  // 0.5 s: the tenth and last particle is born
        EXPECT_FALSE(system->isActive());
        // A life of 15 frames with a birth every 3 leaves five alive: those born at frames 18, 21,
        // 24, 27 and 30.
        EXPECT_EQ(system->getParticleCount(), 5);
        // The last particle spent its first frame of life at birth, so after 13 more it has one
        // left. The system is idle by now but must stay in the scene until that one is gone.
        frames(13);
        EXPECT_EQ(system->getParticleCount(), 1);
        EXPECT_EQ(system->getParent(), scene_);
        frames(1);
        EXPECT_EQ(system->getParticleCount(), 0);
        EXPECT_EQ(system->getParent(), autoRemove ? nullptr : scene_) << autoRemove;
        // This clears the scene for the next pass when the system was told to stay.
        system->removeFromParent();
    }
}

TEST_F(ParticlesTest, StopEndsEmissionAndResetStartsAfresh) {
    ParticleConfig config = steadyConfig();
    config.duration = 1;
    ParticleSystem* system = addSystem(config);
    frames(10);
    system->stopSystem();
    EXPECT_FALSE(system->isActive());
    frames(10);
    EXPECT_EQ(system->getParticleCount(), 10);  // still alive, no new ones

    // A reset does more than clear the particles: it also makes a stopped system active again.
    system->resetSystem();
    EXPECT_TRUE(system->isActive());
    EXPECT_EQ(system->getParticleCount(), 0);
    // Twenty frames had passed before the reset. Had they counted, emission would have ended after
    // 40 more and not after 60.
    frames(60);  // a full duration again after the reset
    EXPECT_EQ(system->getParticleCount(), 60);
    EXPECT_FALSE(system->isActive());
}

// ---- determinism -----------------------------------------------------------------------------

ParticleConfig spreadConfig() {
    // Nearly every property gets a spread, so two different random sequences can hardly give the
    // same particles by chance.
    ParticleConfig c = steadyConfig();
    c.emissionRate = 120;
    c.lifespan = 1;
    c.lifespanVariance = 0.5f;
    c.speed = 80;
    c.speedVariance = 40;
    c.angleVariance = 180;
    c.sourcePositionVariance = {20, 10};
    c.gravity = {0, -50};
    c.radialAccelVariance = 30;
    c.tangentialAccelVariance = 30;
    c.startSizeVariance = 5;
    c.startColorVariance = {0.5f, 0.5f, 0.5f, 0.2f};
    c.startRotationVariance = 90;
    return c;
}

void expectSameParticles(const ParticleSystem& a, const ParticleSystem& b, bool same) {
    // Two empty systems would count as equal and prove nothing, so there must be particles to
    // compare.
    ASSERT_GT(a.getParticleCount(), 0);
    bool equal = a.getParticleCount() == b.getParticleCount();
    // The loop stops at the first difference. If the counts differ it does not run at all, so b is
    // not read past its end.
    for (int i = 0; equal && i < a.getParticleCount(); ++i) {
        ParticleSystem::ParticleState pa = a.getParticle(i), pb = b.getParticle(i);
        // The values are compared exactly, with no margin, because the same seed has to repeat
        // every bit of the arithmetic.
        equal = pa.position == pb.position && pa.size == pb.size && pa.rotation == pb.rotation &&
                pa.color == pb.color && pa.timeLeft == pb.timeLeft;
    }
    EXPECT_EQ(equal, same);
}

TEST_F(ParticlesTest, TheSameSeedGivesTheSameParticles) {
    ParticleSystem* a = addSystem(spreadConfig());
    ParticleSystem* b = addSystem(spreadConfig());
    ParticleSystem* c = addSystem(spreadConfig());
    // The seeds are set before the first frame, so no particle has been drawn from the old ones
    // yet.
    a->setSeed(7);
    b->setSeed(7);
    c->setSeed(8);
    seconds(1.5);
    expectSameParticles(*a, *b, true);
    expectSameParticles(*a, *c, false);

    // The engine-wide seed: the n-th system after it draws the same numbers in every run.
    ParticleSystem::setRandomSeed(99);
    ParticleSystem* first = addSystem(spreadConfig());
    ParticleSystem* second = addSystem(spreadConfig());
    ParticleSystem::setRandomSeed(99);
    // This is the first system after the second seeding, so it must match the first one after the
    // earlier seeding and not the one made just before it.
    ParticleSystem* replay = addSystem(spreadConfig());
    seconds(1);
    expectSameParticles(*first, *replay, true);
    expectSameParticles(*first, *second, false);
}

TEST_F(ParticlesTest, ParticlesLeaveTheGamesRandomSequenceAlone) {
    srand48(1234);
    // Values in a braced list are evaluated from left to right, so these are the first three draws
    // in order. The seed is then set again to bring the sequence back to its start.
    long expected[3] = {lrand48(), lrand48(), lrand48()};
    srand48(1234);
    addSystem(spreadConfig());
    // Making a system from a file is covered as well as making one from settings in code.
    ParticleSystem::create(writePlist("<key>maxParticles</key><integer>9</integer>"));
    seconds(1);
    // If the particles had drawn from this shared sequence, even once, the values would be shifted
    // and the comparison would fail.
    for (long value : expected)
        EXPECT_EQ(lrand48(), value);
}

// ---- drawing ---------------------------------------------------------------------------------

TEST_F(ParticlesTest, DrawsAllParticlesInOneCallOfRotatedQuadsThroughTheWorldTransform) {
    RecordingRenderer renderer(RecordingRenderer::Keep::Calls);
    director_->setRenderer(&renderer);
    ParticleConfig config = steadyConfig();
    config.blend = BlendMode::Additive;
    // Start and end are the same for colour and rotation, so the age of a particle has no part in
    // the numbers below.
    config.startColor = config.endColor = {1, 0.5f, 0, 1};
    config.startRotation = config.endRotation = 90;
    Node* parent = Node::create();
    parent->setScale(2);
    scene_->addChild(parent);
    ParticleSystem* system = ParticleSystem::create(config);
    system->setPosition(50, 40);  // (100, 80) in the world
    system->setOpacity(128);
    parent->addChild(system);
    // Three frames give three particles. The recorder shows the last frame alone, since each of
    // the three frames has drawn something and yet one call is expected.
    frames(3);

    ASSERT_EQ(renderer.getCalls().size(), 1u);
    const RecordingRenderer::Call& call = renderer.getCalls()[0];
    // Each particle takes four corners and six indices, so three make 12 and 18.
    ASSERT_EQ(call.vertices.size(), 12u);
    ASSERT_EQ(call.indices.size(), 18u);
    EXPECT_EQ(call.blend, BlendMode::Additive);
    EXPECT_EQ(call.texture, nullptr);
    for (int index : call.indices)
        EXPECT_LT(index, 12);
    // Size 10 at scale 2: a 20-unit square around the emitter; turned 90° clockwise, the
    // image's top-left corner lies top-right.
    const Vertex& topLeft = call.vertices[0];
    EXPECT_NEAR(topLeft.position.x, 110, 1e-3);
    EXPECT_NEAR(topLeft.position.y, 90, 1e-3);
    EXPECT_EQ(topLeft.texCoord, (Vec2{0, 0}));
    // Vertex 2 is the corner opposite to vertex 0, so the two lie at equal distances from the
    // centre at (100, 80).
    EXPECT_NEAR(call.vertices[2].position.x, 90, 1e-3);
    EXPECT_NEAR(call.vertices[2].position.y, 70, 1e-3);
    // The particle's own alpha is 1, so the 128 comes from the opacity of the node. The green of
    // 0.5 is 127.5 and is rounded up.
    EXPECT_EQ(topLeft.color, (Color4B{255, 128, 0, 128}));

    system->resetSystem();  // kills every particle ...
    // The order matters: a reset turns emission on again, so stopping first would leave the system
    // running.
    system->stopSystem();   // ... and nothing new is born
    frames(1);
    EXPECT_TRUE(renderer.getCalls().empty());  // nothing alive: no call at all
    director_->setRenderer(nullptr);
}

// ---- motion streak ---------------------------------------------------------------------------

class MotionStreakTest : public test::EngineTest {
protected:
    // The streak belongs to the scene, so the pointer is good for as long as it stays there.
    MotionStreak* addStreak(float fade, float minSegment) {
        MotionStreak* streak = MotionStreak::create(fade, minSegment, 4, Color3B{255, 0, 0}, "");
        scene_->addChild(streak);
        return streak;
    }
};

TEST_F(MotionStreakTest, AddsAPointOnlyOnceTheNodeIsMinSegmentFromTheLast) {
    // The fade time of 10 seconds is far longer than this test, so points can't be lost to age
    // while they are being counted.
    MotionStreak* streak = addStreak(10, 10);
    frames(1);
    EXPECT_EQ(streak->getPointCount(), 1);  // where it starts
    struct Step {
        Vec2 to;
        int points;
    };
    // The distance is the straight line from the last stored point, not from the last position.
    // From (10, 0), (14, 3) is 5 away and adds nothing, while (16, 8) is exactly 10 away and does,
    // so the limit itself counts.
    const Step steps[] = {{{5, 0}, 1}, {{9.9f, 0}, 1}, {{10, 0}, 2}, {{14, 3}, 2}, {{16, 8}, 3}};
    for (const Step& s : steps) {
        streak->setPosition(s.to);
        frames(1);
        EXPECT_EQ(streak->getPointCount(), s.points) << s.to.x << "," << s.to.y;
    }
    EXPECT_EQ(streak->getPoint(1), (Vec2{10, 0}));
    EXPECT_EQ(streak->getPoint(2), (Vec2{16, 8}));

    streak->reset();
    EXPECT_EQ(streak->getPointCount(), 0);
    // After a reset the next frame stores a point where the node stands, without any movement.
    frames(1);
    EXPECT_EQ(streak->getPointCount(), 1);
    EXPECT_EQ(streak->getPoint(0), (Vec2{16, 8}));
}

TEST_F(MotionStreakTest, DropsEachPointOnceItIsOlderThanTheFadeTime) {
    MotionStreak* streak = addStreak(0.5f, 1);  // 30 frames
    frames(1);
    streak->setPosition(20, 0);
    // The first point dates from frame 1 and the second from frame 2, the first of these ten.
    frames(10);
    ASSERT_EQ(streak->getPointCount(), 2);
    frames(19);  // the first point is 29 frames old
    EXPECT_EQ(streak->getPointCount(), 2);
    // The frame on which its age reaches 30 drops the first point, and the second becomes index 0.
    frames(1);
    EXPECT_EQ(streak->getPointCount(), 1);
    EXPECT_EQ(streak->getPoint(0), (Vec2{20, 0}));
    frames(1);  // the second point came a frame later, so it goes a frame later
    EXPECT_EQ(streak->getPointCount(), 0);  // standing still adds nothing new
    // A streak that has faded out stays empty while the node stands still, unlike one that was
    // reset.
    frames(60);
    EXPECT_EQ(streak->getPointCount(), 0);
}

TEST_F(MotionStreakTest, DrawsAStripOfStrokeWidthFadingTowardTheTail) {
    RecordingRenderer renderer(RecordingRenderer::Keep::Calls);
    director_->setRenderer(&renderer);
    // The streak hangs under a shifted parent here, so the helper that adds it to the scene is not
    // used.
    Node* parent = Node::create();
    parent->setPosition(100, 0);
    scene_->addChild(parent);
    MotionStreak* streak = MotionStreak::create(1, 8, 4, Color3B{255, 0, 0}, "");
    parent->addChild(streak);
    // The stops are 10 apart, more than the 8 needed for a new point, so each adds one. The whole
    // run of 31 frames is short of the fade time of 1 second, so all three are still there.
    for (float x : {0.0f, 10.0f, 20.0f}) {
        streak->setPosition(x, 0);
        frames(10);
    }
    streak->setPosition(25, 0);  // the head, short of a new point
    frames(1);

    ASSERT_EQ(renderer.getCalls().size(), 1u);
    const RecordingRenderer::Call& call = renderer.getCalls()[0];
    ASSERT_EQ(streak->getPointCount(), 3);
    // Three points and the head give four pairs of vertices. The three pieces between them take
    // six indices each, which makes 18.
    ASSERT_EQ(call.vertices.size(), 8u);  // two per point and two for the head
    EXPECT_EQ(call.indices.size(), 18u);
    // In the parent's space, carried into the world by the parent's position.
    EXPECT_NEAR(call.vertices[0].position.x, 100, 1e-4);
    // The streak runs level, so the two vertices of a pair lie straight above each other, a stroke
    // width apart.
    EXPECT_NEAR(call.vertices[0].position.y - call.vertices[1].position.y, 4, 1e-4);
    // The strip reaches to where the node is now, 25 from the parent at 100, although no point is
    // stored there.
    EXPECT_NEAR(call.vertices[6].position.x, 125, 1e-4);
    // Each pair has one alpha, read here from its first vertex. The tail is the oldest point and
    // the faintest, and the head has no age and so keeps full strength.
    uint8_t tail = call.vertices[0].color.a, middle = call.vertices[2].color.a,
            head = call.vertices[6].color.a;
    EXPECT_LT(tail, middle);
    EXPECT_LT(middle, head);
    EXPECT_EQ(head, 255);
    EXPECT_EQ(call.vertices[6].color.r, 255);
    EXPECT_EQ(call.vertices[6].color.g, 0);
    director_->setRenderer(nullptr);
}

}  // namespace
}  // namespace eng
