// The game killed at any moment while it saves: the next start must read one whole save, never
// a mix of two, and never lose a save that the game had finished.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "app/LumoData.h"
#include "app/LumoLocalManager.h"
#include "extras/CollectionManager.h"
#include "extras/TrophyManager.h"
#include "lumo_fixture.h"
#include "scenes/MapManager.h"

namespace lumo::test {
namespace {

// Save number n: the coins are n and every record flips from one save to the next, so a read
// that mixes a save with the one before it matches neither.
void makeSave(int n) {
    LumoData* data = LumoData::getInstance();
    data->setCoinNum(n);
    data->setRewardVideoStepNum(2 * n);
    for (MapStepRecord& step : MapManager::getInstance()->getMapList())
        step.open = (n + step.id) % 2 == 0;
    for (CardRecord& card : CollectionManager::getInstance()->getCollectList())
        card.open = (n + card.id) % 2 == 1;
    for (TrophyRecord& trophy : TrophyManager::getInstance()->getTrophyList())
        trophy = {trophy.id, 10 * n + trophy.id, -n - trophy.id, (n + trophy.id) % 2 == 0};
}

// What the game holds, one line; map step 1 is left out because a start always opens it.
std::string describeState() {
    LumoData* data = LumoData::getInstance();
    std::string text = "coins " + std::to_string(data->getCoinNum()) + ", video steps " +
                       std::to_string(data->getRewardVideoStepNum()) + ", maps ";
    for (const MapStepRecord& step : MapManager::getInstance()->getMapList())
        if (step.id != 1) text += step.open ? '1' : '0';
    text += ", cards ";
    for (const CardRecord& card : CollectionManager::getInstance()->getCollectList())
        text += card.open ? '1' : '0';
    text += ", trophies";
    for (const TrophyRecord& trophy : TrophyManager::getInstance()->getTrophyList())
        text += " (" + std::to_string(trophy.x) + " " + std::to_string(trophy.y) + " " +
                (trophy.open ? "open" : "closed") + ")";
    return text;
}

// The state of save number n (0: nothing saved yet, the defaults), as describeState writes it.
std::string describeSave(int n) {
    lumoResetForTest();
    if (n > 0) makeSave(n);
    std::string text = describeState();
    lumoResetForTest();
    return text;
}

// What a child tells the parent, in memory shared across fork(): that the game is up, and the
// number of the last save it finished (onWriteLocal returned).
struct ChildProgress {
    std::atomic<bool> up{false};
    std::atomic<int> finished{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "shared across processes");

class KilledGame : public LumoTest {
protected:
    void SetUp() override {
        LumoTest::SetUp();
        void* shared = mmap(nullptr, sizeof(ChildProgress), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        progress_ = new (shared) ChildProgress;
    }
    void TearDown() override {
        if (progress_) munmap(progress_, sizeof(ChildProgress));
        LumoTest::TearDown();
    }

    // Runs in the forked child, which must not touch gtest: starts the game, which reads the
    // last save, and saves the next numbers as fast as it can, a frame between saves, until
    // killed.
    [[noreturn]] void saveUntilKilled() {
        alarm(30);                          // in case the parent dies before killing us
        eng::Trace::getInstance().close();  // the parent's trace file
        lumoStartUp();
        if (!eng::Application::getInstance()->onLaunched()) _exit(3);
        int n = LumoData::getInstance()->getCoinNum();
        progress_->finished.store(n);
        progress_->up.store(true);
        for (;;) {
            makeSave(++n);
            LumoLocalManager::getInstance()->onWriteLocal();
            progress_->finished.store(n);
            director_->step(1.0f / 60);
        }
    }

    // Until the child has finished `saves` more saves after its start, or has died.
    void waitForSaves(pid_t child, int saves) {
        int startedAt = -1;
        for (;;) {
            siginfo_t info{};
            // Left unreaped: the test reads its status after the kill.
            if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                return;
            if (progress_->up.load()) {
                if (startedAt < 0) startedAt = progress_->finished.load();
                if (progress_->finished.load() >= startedAt + saves) return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    ChildProgress* progress_ = nullptr;
};

TEST_F(KilledGame, FreshStartReadsOneWholeSave) {
    constexpr int kRounds = 200;
    std::mt19937 random(20261223);
    // The kill comes a random time after a random number of finished saves: counted in saves,
    // so a loaded machine still kills children that got somewhere.
    std::uniform_int_distribution<int> savesFirst(0, 3);
    std::uniform_int_distribution<int> thenMicros(0, 1500);
    int lastSeen = 0;
    int roundsWithProgress = 0;

    // One start here fills the process-wide caches (parsed layouts) that every child inherits,
    // so each of the children's starts takes milliseconds, not tens of them.
    launch();
    frames(1);
    lumoResetForTest();
    eng::Director::destroyInstance();
    director_ = eng::Director::getInstance();
    director_->setWinSize({1024, 680});
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Closed in this process: a connection must never be shared across fork().
        eng::SettingsStore::resetInstance(storePath());
        progress_->up.store(false);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) saveUntilKilled();
        waitForSaves(child, savesFirst(random));
        std::this_thread::sleep_for(std::chrono::microseconds(thenMicros(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ASSERT_TRUE(progress_->up.load()) << "the game did not start";
        const int finished = progress_->finished.load();

        // A fresh start: new singletons, the store reopened from its file.
        lumoResetForTest();
        eng::SettingsStore::resetInstance(storePath());
        LumoLocalManager::getInstance()->onReadLocal();
        const std::string read = describeState();
        const int n = LumoData::getInstance()->getCoinNum();
        ASSERT_EQ(read, describeSave(n));
        // The last finished save, or the next one if the kill came after its commit.
        ASSERT_TRUE(n == finished || n == finished + 1)
            << n << " read, " << finished << " finished";
        roundsWithProgress += n > lastSeen ? 1 : 0;
        lastSeen = n;
    }
    // Three rounds in four wait for a finished save: without progress nothing was tested.
    EXPECT_GT(roundsWithProgress, kRounds / 2);
}

}  // namespace
}  // namespace lumo::test
