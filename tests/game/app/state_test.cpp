/*
 * Checks the state the game keeps outside its screens: the save, the sound switch and the requests
 * to Java. The save tests change the singletons, write them through LumoLocalManager into the
 * settings store and read them back after the singletons and the store are made anew, since a
 * value still in memory would prove nothing. The sound tests read the results from the fixture's
 * silent audio engine, or from one that counts effects. The Java tests look at the calls recorded
 * by the fixture's bridge and at the flags kept on the C++ side.
 */
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <climits>
#include <cstdlib>

#include "app/LumoApplication.h"
#include "app/LumoData.h"
#include "app/LumoLocalManager.h"
#include "app/LumoSDKManager.h"
#include "app/LumoSoundManager.h"
#include "extras/CollectionManager.h"
#include "extras/TrophyManager.h"
#include "lumo_fixture.h"
#include "scenes/MapManager.h"
#include "tests/engine/log_capture.h"
#include "tests/support/quiet_audio.h"

namespace lumo::test {
namespace {

// ---- persistence ------------------------------------------------------------------------------

using GameState = LumoTest;

TEST_F(GameState, FirstStartHasTheDefaults) {
    LumoLocalManager::getInstance()->onReadLocal();
    LumoData* data = LumoData::getInstance();
    EXPECT_EQ(data->getCoinNum(), 0);
    // The nine outfit numbers are compared as one list, so a failure prints them all; the order of
    // the getters must match the expected values.
    EXPECT_EQ((std::vector<int>{data->getTouFa(), data->getYiFu(), data->getShoe(),
                                data->getXiangLian(), data->getErHuan(), data->getBbTouFa(),
                                data->getBbYiFu(), data->getBbShoe(), data->getBbWanJu()}),
              (std::vector<int>{1, 3, 1, 0, 0, 1, 1, 1, 0}));
    // Ids start at 1, and step 1 is the one map step open from the beginning.
    for (int id = 1; id <= kMapStepCount; ++id)
        EXPECT_EQ(MapManager::getInstance()->getMap(id).open, id == 1);
    for (int id = 1; id <= kCardCount; ++id)
        EXPECT_FALSE(CollectionManager::getInstance()->getCollect(id).open);
    TrophyRecord trophy = TrophyManager::getInstance()->getTrophy(kTrophyCount);
    EXPECT_EQ((std::vector<int>{trophy.x, trophy.y, trophy.open}), (std::vector<int>{0, 0, 0}));
}

TEST_F(GameState, WrittenStateSurvivesARestart) {
    LumoLocalManager::getInstance()->onReadLocal();
    LumoData::getInstance()->setCoinNum(37);
    LumoData::getInstance()->setRewardVideoStepNum(4);
    // Changed but not part of the save: after the restart below the default 3 is back.
    LumoData::getInstance()->setYiFu(5);
    MapManager::getInstance()->getMapList()[3].open = true;                   // step 4
    CollectionManager::getInstance()->getCollectList()[11].open = true;       // card 12
    TrophyRecord& trophy = TrophyManager::getInstance()->getTrophyList()[1];  // trophy 2
    trophy = {2, 120, -40, true};
    std::vector<std::string> written;
    // Records the keys in the order they reach the store. Comparing them with getSavedValues()
    // then catches a key that is missing, written twice or out of order.
    eng::SettingsStore::getInstance().setWriteObserver(
        [&](const std::string& key, int) { written.push_back(key); });
    LumoLocalManager::getInstance()->onWriteLocal();
    std::vector<std::string> saved;
    for (const auto& [key, value] : LumoLocalManager::getInstance()->getSavedValues())
        saved.push_back(key);
    EXPECT_EQ(written, saved);
    EXPECT_EQ(saved.size(), std::size_t(kSavedValueCount));
    const std::string lastTrophy = "trophy" + std::to_string(kTrophyCount);
    // The highest id of each table is looked for by name, so a loop that stops one short is
    // noticed even if the total were adjusted to match.
    EXPECT_THAT(
        saved, testing::IsSupersetOf({std::string("coin"), std::string("rewardVideoStepNum"),
                                      "map" + std::to_string(kMapStepCount) + "_open",
                                      "collection" + std::to_string(kCardCount) + "_open",
                                      lastTrophy + "_x", lastTrophy + "_y", lastTrophy + "_open"}));

    // A new process: fresh singletons, the store reopened from its file.
    lumoResetForTest();
    eng::SettingsStore::resetInstance(storePath());
    // Stores step 1 as closed, so that finding it open below shows that reading opens it whatever
    // the file says.
    eng::SettingsStore::getInstance().setBool("map1_open", false);
    LumoLocalManager::getInstance()->onReadLocal();
    LumoData* data = LumoData::getInstance();
    EXPECT_EQ(data->getCoinNum(), 37);
    EXPECT_EQ(data->getRewardVideoStepNum(), 4);
    EXPECT_EQ(data->getYiFu(), 3);
    EXPECT_TRUE(MapManager::getInstance()->getMap(1).open);
    EXPECT_TRUE(MapManager::getInstance()->getMap(4).open);
    // The neighbours of the changed records are checked as well: index 3 holds step 4 and index 11
    // holds card 12, so a slip by one between index and id would open the wrong one.
    EXPECT_FALSE(MapManager::getInstance()->getMap(5).open);
    EXPECT_TRUE(CollectionManager::getInstance()->getCollect(12).open);
    EXPECT_FALSE(CollectionManager::getInstance()->getCollect(11).open);
    TrophyRecord read = TrophyManager::getInstance()->getTrophy(2);
    EXPECT_EQ((std::vector<int>{read.x, read.y, read.open}), (std::vector<int>{120, -40, 1}));
    EXPECT_FALSE(TrophyManager::getInstance()->getTrophy(3).open);
}

// A negative balance is nothing the game makes: read as 0, with one line; the top is kept.
TEST_F(GameState, StoredCoinsAreNeverNegative) {
    for (const int stored : {-5, INT_MIN, 0, INT_MAX}) {
        SCOPED_TRACE(stored);
        eng::SettingsStore::getInstance().setInt("coin", stored);
        // Opened after the value is stored, so the lines counted are those of the read alone.
        eng::test::LogCapture log;
        LumoLocalManager::getInstance()->onReadLocal();
        EXPECT_EQ(LumoData::getInstance()->getCoinNum(), stored < 0 ? 0 : stored);
        ASSERT_EQ(log.lines.size(), stored < 0 ? 1u : 0u);
        if (stored < 0) {
            EXPECT_NE(log.lines[0].find("\"coin\""), std::string::npos);
        }
    }
    // The sum is held between 0 and INT_MAX. INT_MAX + INT_MAX would overflow an int, INT_MAX - 1
    // + 1 reaches the top exactly, and 3 - 10 = -7 becomes 0. The last amount is 2147483648, one
    // more than an int can hold, so it is negated as a long long.
    EXPECT_EQ(lumoAddCoins(INT_MAX, INT_MAX), INT_MAX);
    EXPECT_EQ(lumoAddCoins(INT_MAX - 1, 1), INT_MAX);
    EXPECT_EQ(lumoAddCoins(3, -10), 0);
    EXPECT_EQ(lumoAddCoins(0, -static_cast<long long>(INT_MIN)), INT_MAX);
}

// A save another process kept from the file is written when the game goes to the background,
// the last moment the system promises before it may end the process.
TEST_F(GameState, HeldSaveIsWrittenWhenTheGameGoesToTheBackground) {
    launch();
    LumoLocalManager::getInstance()->onReadLocal();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so the
    // game's save finds the file locked.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LumoData::getInstance()->setCoinNum(12);
    {
        eng::test::LogCapture log;
        LumoLocalManager::getInstance()->onWriteLocal();
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // The lock has to go before onBackground(), or the second attempt would fail like the first.
    // Releasing it writes nothing by itself, which the isPersistent() check before the call shows.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(eng::SettingsStore::getInstance().isPersistent());
    eng::Application::getInstance()->onBackground();
    EXPECT_TRUE(eng::SettingsStore::getInstance().isPersistent());
    // Reopens the store, so that the 12 comes from the file and not from the values held in
    // memory.
    eng::SettingsStore::resetInstance(storePath());
    EXPECT_EQ(eng::SettingsStore::getInstance().getInt("coin"), 12);
}

// ---- sound ------------------------------------------------------------------------------------

using GameSound = LumoTest;

TEST_F(GameSound, SoundOffPlaysNothingAndOnResumesMusicButNotLoops) {
    LumoSoundManager* sound = LumoSoundManager::getInstance();
    sound->onPlayBgSound("sound/bg.mp3");
    sound->onPlayLoopEffect("shua.mp3");
    // The second member of each entry is the engine's number for the playing effect. It is kept
    // here because onStopSound() empties the list.
    int loop = sound->getLoopEffects().at(0).second;
    sound->onStopSound();
    EXPECT_FALSE(audio_->isEffectPlaying(loop));
    EXPECT_TRUE(sound->getLoopEffects().empty());
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPaused);
    sound->onPlayLoopEffect("shua.mp3");
    sound->onPlayEffect("tumo.mp3");
    // A fixed seed makes the draws repeat. With sound on, two draws in five start an effect, so 20
    // draws would almost surely start at least one.
    srand48(1);
    for (int i = 0; i < 20; ++i)
        sound->onRandEffect();
    EXPECT_TRUE(sound->getLoopEffects().empty());
    // The engine numbers effects one after another. Getting the number right after the loop's
    // proves that none of the requests made while sound was off reached it.
    EXPECT_EQ(audio_->playEffect("probe.mp3"), loop + 1) << "an effect started while sound was off";
    sound->onPlaySound();
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPlaying);
    EXPECT_FALSE(audio_->isEffectPlaying(loop));
}

// Stopped, not paused: the music is not started at all while sound is off.
TEST_F(GameSound, MusicStartedWhileOffStaysSilent) {
    LumoSoundManager::getInstance()->onStopSound();
    LumoSoundManager::getInstance()->onPlayBgSound("sound/bg.mp3");
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kStopped);
}

TEST_F(GameSound, StoppingALoopByNameStopsOnlyTheFirstCopy) {
    LumoSoundManager* sound = LumoSoundManager::getInstance();
    sound->onPlayLoopEffect("shua.mp3");
    sound->onPlayLoopEffect("tumo.mp3");
    sound->onPlayLoopEffect("shua.mp3");
    // A copy, because stopping a loop takes its entry out of the manager's list and the numbers
    // are still needed afterwards.
    auto loops = sound->getLoopEffects();
    std::string name = "shua.mp3";  // a different pointer than the literal
    // Names have to be compared by their text: a comparison of pointers would find no match here.
    // Of the two copies the first in the list stops, and the third entry plays on.
    sound->onStopLoopEffect(name.c_str());
    EXPECT_FALSE(audio_->isEffectPlaying(loops[0].second));
    EXPECT_TRUE(audio_->isEffectPlaying(loops[2].second));
    ASSERT_EQ(sound->getLoopEffects().size(), 2u);
    sound->onStopAllEffect();
    // onStopAllEffect() leaves the list of loops as it is, and so does a name that is not in it.
    EXPECT_EQ(sound->getLoopEffects().size(), 2u);
    sound->onStopLoopEffect("missing.mp3");
    EXPECT_EQ(sound->getLoopEffects().size(), 2u);
}

TEST_F(GameSound, RandomLaughIsOneInFiveEach) {
    // Counts the effects each draw started through an audio engine that records names.
    class Counting final : public eng::test::QuietAudio {
    public:
        int mother = 0, baby = 0, other = 0;

    protected:
        int doPlayEffect(const std::string& file, bool, float, float, float) override {
            (file == "mamaxiao.mp3" ? mother : file == "baobaoxiao.mp3" ? baby : other)++;
            return 1;
        }
    };
    auto owned = std::make_unique<Counting>();
    // The engine owns the object after install(), so this pointer is kept to read the counts.
    Counting* counting = owned.get();
    eng::AudioEngine::install(std::move(owned));
    srand48(20261223);
    constexpr int kDraws = 10000;
    for (int i = 0; i < kDraws; ++i)
        LumoSoundManager::getInstance()->onRandEffect();
    // Each laugh is expected 2000 times, give or take 200. The spread of such a count is about 40,
    // so the margin is five times that, and the fixed seed keeps the result the same on each run.
    EXPECT_NEAR(counting->mother, kDraws / 5, kDraws / 50);
    EXPECT_NEAR(counting->baby, kDraws / 5, kDraws / 50);
    EXPECT_EQ(counting->other, 0);
}

// ---- Java bridge ------------------------------------------------------------------------------

using GameSdk = LumoTest;

// "()V" is the JNI signature of a method that takes nothing and returns nothing. The names are
// compared as a list, so each request must make exactly one call, in the order of the requests.
TEST_F(GameSdk, RequestsCallTheirJavaMethodsWithoutArguments) {
    LumoSDKManager::showCBInterstial();
    LumoSDKManager::showAmobInterstial();
    LumoSDKManager::showExit();
    LumoSDKManager::showCommon();
    LumoSDKManager::onCommon();
    LumoSDKManager::onMore();
    std::vector<std::string> methods;
    for (const auto& call : bridge_->getCalls()) {
        EXPECT_EQ(call.signature, "()V");
        methods.push_back(call.method);
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"showChartBoostJNI", "showAdmobInterstitialAdJNI",
                                                 "showExit", "showCommon", "onCommon", "onMore"}));
}

// The flag is kept on the C++ side and must change even when the Java call has nowhere to go.
TEST_F(GameSdk, BannerFlagFollowsTheLastRequestEvenWithoutJava) {
    eng::JavaBridge::install(nullptr);  // no method exists
    LumoSDKManager::showBanner();
    EXPECT_TRUE(LumoData::getInstance()->getBannerVisible());
    LumoSDKManager::hideBanner();
    EXPECT_FALSE(LumoData::getInstance()->getBannerVisible());
}

// Follows one video through its life: it is not ready at first, the success callback makes it
// ready, and showing it uses that up, pauses the music and calls Java once. The close callback
// then resumes the music.
TEST_F(GameSdk, VideoReadyFromSuccessUntilTheNextVideoAndCloseResumesMusic) {
    LumoSoundManager::getInstance()->onPlayBgSound("sound/bg.mp3");
    EXPECT_FALSE(LumoSDKManager::isRewardVideoLoader());
    LumoSDKManager::onRewardVideoSuccess();
    EXPECT_TRUE(LumoSDKManager::isRewardVideoLoader());
    LumoSDKManager::showRewardVideo();
    EXPECT_FALSE(LumoSDKManager::isRewardVideoLoader());
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPaused);
    EXPECT_EQ(calls("showRewardVideoJNI"), 1);
    LumoSDKManager::onRewardVideoClose();
    EXPECT_EQ(audio_->getMusicState(), eng::SilentAudio::MusicState::kPlaying);
}

}  // namespace
}  // namespace lumo::test
