/*
 * Checks when reference-counted objects die: at a drain of the autorelease pool, through RefPtr
 * handles, and after a failed init. The tests drain the pool by hand with clear(), so each chooses
 * the moment when the pool's references go. The count of live probes is static, so tests that read
 * it set it to zero first.
 */
#include <gtest/gtest.h>

#include "engine/base/Ref.h"

namespace eng {
namespace {

// Counts live instances so a test can see exactly when an object dies.
class Probe : public Ref {
public:
    static int alive;
    Probe() { ++alive; }
    bool init() { return true; }
    ~Probe() override { --alive; }
};
int Probe::alive = 0;

class Failing : public Ref {
public:
    bool init() { return false; }
};

TEST(Ref, AutoreleasedObjectDiesAtDrainUnlessRetained) {
    Probe::alive = 0;
    Probe* kept = makeAutoreleased<Probe>();
    Probe* dropped = makeAutoreleased<Probe>();
    kept->retain();
    EXPECT_EQ(Probe::alive, 2);
    // One reference belongs to the pool and one to the retain; the drain takes the first.
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    EXPECT_TRUE(AutoreleasePool::getInstance().contains(dropped));

    AutoreleasePool::getInstance().clear();
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(Ref, FailedInitYieldsNullAndNoLeak) {
    EXPECT_EQ(makeAutoreleased<Failing>(), nullptr);
    EXPECT_EQ(AutoreleasePool::getInstance().size(), 0u);
}

TEST(Ref, HandleRetainsCopiesAndReleases) {
    Probe::alive = 0;
    RefPtr<Probe> a(makeAutoreleased<Probe>());
    AutoreleasePool::getInstance().clear();
    ASSERT_EQ(Probe::alive, 1);
    {
        RefPtr<Probe> b = a;
        EXPECT_EQ(a->getReferenceCount(), 2u);
        // A move hands over b's reference without a new retain, so the count stays 2, for a and c.
        RefPtr<Probe> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->getReferenceCount(), 2u);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a.reset();
    EXPECT_EQ(Probe::alive, 0);
}

// A destructor that autoreleases another object: the drain must take that one too.
class Chain : public Ref {
public:
    Ref* next = nullptr;
    bool init() { return true; }
    ~Chain() override {
        if (next) next->autorelease();
    }
};

TEST(Ref, DrainTakesObjectsAutoreleasedWhileDraining) {
    Probe::alive = 0;
    Chain* head = makeAutoreleased<Chain>();
    // Starts with a single reference, which Chain's destructor passes to the pool in the middle of
    // the drain.
    head->next = new Probe();
    AutoreleasePool::getInstance().clear();
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(AutoreleasePool::getInstance().size(), 0u);
}

}  // namespace
}  // namespace eng
