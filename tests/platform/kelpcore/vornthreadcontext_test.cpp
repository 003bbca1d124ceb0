/*
 * Checks how thread contexts and their slots work together. A slot number comes from the shared
 * manager and is valid on any thread, while the object stored under it belongs to the context of
 * the thread that stored it. The tests take their slot numbers from the one process-wide manager,
 * so they give back what they take or keep it deliberately in a static.
 */
#include "vornexception.h"
#include "vornthreadcontext.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Counts how many of its kind were deleted.
struct Counted : VornBaseContext {
    explicit Counted(int* deleted) : iDeleted(deleted) {}
    ~Counted() override { ++*iDeleted; }
    int* iDeleted;
};

}  // namespace

TEST(VornThreadContextTest, SlotDataBelongsToTheCallingThread)
{
    // Static, so repeating the test in one process does not use up another slot each time.
    static const int slot = VornThreadManager::instance()->acquireThreadContextSlotNumber();
    VornThreadContext* mine = VornThreadManager::threadContext();
    EXPECT_EQ(mine, VornThreadManager::instance()->acquireThreadContext());
    EXPECT_EQ(mine->dataForSlot(slot), nullptr);

    int deleted = 0;
    Counted* ours = new Counted(&deleted);
    mine->setDataForSlot(slot, ours);

    VornThreadContext* theirs = nullptr;
    // Starts non-null, so the null found later must come from the other thread's lookup.
    VornBaseContext* seenThere = ours;
    std::thread other([&] {
        theirs = VornThreadManager::threadContext();
        seenThere = theirs->dataForSlot(slot);
        theirs->setDataForSlot(slot, new Counted(&deleted));
    });
    // After the join the thread's context cleanup is over too, so the captured variables and the
    // count can be read without a race.
    other.join();

    EXPECT_NE(theirs, mine);
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(deleted, 1) << "the other thread's object goes when that thread ends";
    EXPECT_EQ(mine->dataForSlot(slot), ours);
    // Clearing the slot leaves the object to the caller. Without this the context would keep a
    // dangling pointer after the delete.
    mine->setDataForSlot(slot, nullptr);
    delete ours;
}

TEST(VornThreadContextTest, NumbersThatAreNotSlots)
{
    VornThreadContext* context = VornThreadManager::threadContext();
    EXPECT_EQ(context->dataForSlot(-1), nullptr);
    EXPECT_EQ(context->dataForSlot(VornThreadContext::SLOT_COUNT), nullptr);
    try {
        context->setDataForSlot(VornThreadContext::SLOT_COUNT, nullptr);
        FAIL() << "no exception";
    } catch (const VornFatalException& e) {
        EXPECT_EQ(e.messageNumber(), 0xC000157Eu);
    }
}

TEST(VornThreadContextTest, SlotNumbersGivenBackAreHandedOutAgain)
{
    VornThreadManager* manager = VornThreadManager::instance();
    const int first = manager->acquireThreadContextSlotNumber();
    const int second = manager->acquireThreadContextSlotNumber();
    EXPECT_NE(first, second);
    manager->releaseThreadContextSlotNumber(first);
    manager->releaseThreadContextSlotNumber(first);  // not held any more: nothing changes
    manager->releaseThreadContextSlotNumber(-1);
    manager->releaseThreadContextSlotNumber(VornThreadContext::SLOT_COUNT);
    EXPECT_EQ(manager->acquireThreadContextSlotNumber(), first) << "the lowest free slot";
    manager->releaseThreadContextSlotNumber(first);
    manager->releaseThreadContextSlotNumber(second);

    // Every free slot can be taken, and then none is left.
    std::vector<int> taken;
    try {
        // One round more than there are slots, so the exception must come in the last round at the
        // latest. The numbers taken before it stay in the vector to be given back.
        for (int i = 0; i <= VornThreadContext::SLOT_COUNT; ++i) taken.push_back(manager->acquireThreadContextSlotNumber());
        ADD_FAILURE() << "more slots than there are";
    } catch (const VornFatalException& e) {
        EXPECT_EQ(e.messageNumber(), 0xC000157Eu);
    }
    // Not an exact count, because other code in the process may hold slots, as the static one
    // above does.
    EXPECT_LE(taken.size(), static_cast<size_t>(VornThreadContext::SLOT_COUNT));
    for (int slot : taken) manager->releaseThreadContextSlotNumber(slot);
}
