#include "vornexception.h"
#include "vornthreadcontext.h"

#include <gtest/gtest.h>

#include <thread>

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
    static const int slot = VornThreadManager::instance()->acquireThreadContextSlotNumber();
    VornThreadContext* mine = VornThreadManager::threadContext();
    EXPECT_EQ(mine, VornThreadManager::instance()->acquireThreadContext());
    EXPECT_EQ(mine->dataForSlot(slot), nullptr);

    int deleted = 0;
    Counted* ours = new Counted(&deleted);
    mine->setDataForSlot(slot, ours);

    VornThreadContext* theirs = nullptr;
    VornBaseContext* seenThere = ours;
    std::thread other([&] {
        theirs = VornThreadManager::threadContext();
        seenThere = theirs->dataForSlot(slot);
        theirs->setDataForSlot(slot, new Counted(&deleted));
    });
    other.join();

    EXPECT_NE(theirs, mine);
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(deleted, 1) << "the other thread's object goes when that thread ends";
    EXPECT_EQ(mine->dataForSlot(slot), ours);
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
