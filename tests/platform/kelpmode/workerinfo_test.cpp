#include "workerinfo.h"

#include <gtest/gtest.h>

namespace {

struct Tracked : WorkerInfo {
    explicit Tracked(int* deleted) : iDeleted(deleted) {}
    ~Tracked() override { ++*iDeleted; }
    int* iDeleted;
};

}  // namespace

TEST(WorkerInfoPtrTest, CountsCopiesAndAssignments)
{
    int deleted = 0;
    Tracked* a = new Tracked(&deleted);
    Tracked* b = new Tracked(&deleted);
    {
        WorkerInfoPtr p(a);
        EXPECT_EQ(a->refCount(), 1);
        WorkerInfoPtr q(p);
        EXPECT_EQ(a->refCount(), 2);
        q = q;
        q = p;
        EXPECT_EQ(a->refCount(), 2) << "assigning the same object changes nothing";
        q = a;
        EXPECT_EQ(a->refCount(), 2);
        WorkerInfoPtr r(b);
        q = r;
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(b->refCount(), 2);
        p = b;
        EXPECT_EQ(deleted, 1) << "a went with its last pointer";
        EXPECT_EQ(b->refCount(), 3);
        EXPECT_EQ(p.get(), b);
    }
    EXPECT_EQ(deleted, 2);
}

// Information that keeps a pointer to more of it, as a chain.
struct Linked : Tracked {
    using Tracked::Tracked;
    WorkerInfoPtr next;
};

TEST(WorkerInfoPtrTest, AssigningWhatOnlyTheOldObjectHolds)
{
    int deleted = 0;
    Linked* head = new Linked(&deleted);
    Linked* tail = new Linked(&deleted);
    head->next = tail;
    WorkerInfoPtr p(head);
    p = static_cast<Linked*>(p.get())->next;  // head goes, and with it the only other pointer to tail
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(p.get(), tail);
    EXPECT_EQ(tail->refCount(), 1);

    Linked* first = new Linked(&deleted);
    first->next = new Linked(&deleted);
    WorkerInfoPtr q(first);
    q = first->next.get();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(q->refCount(), 1);
}

TEST(WorkerInfoPtrTest, EmptyPointers)
{
    WorkerInfoPtr empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(WorkerInfoPtr::defaultWIP.isNull());
    WorkerInfoPtr copy(WorkerInfoPtr::defaultWIP);
    copy = empty;
    EXPECT_TRUE(copy.isNull());
    EXPECT_TRUE(WorkerInfoNullData.isNothing());
}
