/*
 * Checks the reference-counted pointer to worker information and two kinds of information behind
 * it. The count lives in the object itself, so raw pointers and smart pointers to the same object
 * can be mixed, and the last pointer to go deletes it. The base class ignores what is set, while
 * the template keeps data under a fixed range of keys and refuses everything else with an
 * exception.
 */
#include "workerinfo.h"

#include "vornexception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reports its deletion through a counter outside the object, which can still be read once the
// object is gone.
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
        // Assigning the raw pointer joins the existing count and does not start a second one,
        // which would delete the object twice.
        q = a;
        EXPECT_EQ(a->refCount(), 2);
        WorkerInfoPtr r(b);
        q = r;
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(b->refCount(), 2);
        // Only p still holds a here, so this assignment deletes it. b is then held by p, q and r.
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
    // Deleting the object releases this pointer too, so a whole chain can go with its head.
    WorkerInfoPtr next;
};

TEST(WorkerInfoPtrTest, AssigningWhatOnlyTheOldObjectHolds)
{
    int deleted = 0;
    Linked* head = new Linked(&deleted);
    Linked* tail = new Linked(&deleted);
    head->next = tail;
    WorkerInfoPtr p(head);
    // The source of the assignment lies inside the object being released, so the new target must
    // be counted before the old one is let go.
    p = static_cast<Linked*>(p.get())->next;  // head goes, and with it the only other pointer to tail
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(p.get(), tail);
    EXPECT_EQ(tail->refCount(), 1);

    Linked* first = new Linked(&deleted);
    first->next = new Linked(&deleted);
    WorkerInfoPtr q(first);
    // The same order matters for a raw pointer: if first were released before the new object was
    // counted, its next would delete that object.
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

namespace {

PWFData text(const char* s)
{
    // One unit for each char, without the terminating zero, which suits the ASCII texts used here.
    std::vector<unsigned short> units(s, s + std::strlen(s));
    return PWFData(units.data(), static_cast<int32_t>(units.size()));
}

// The message number and the text insert of a failed call.
template <class F>
std::pair<uint32_t, std::string> failure(F call)
{
    try {
        call();
    } catch (const VornParserException& e) {
        const std::vector<std::string> inserts = e.insertTexts();
        return {e.messageNumber(), inserts.empty() ? std::string() : inserts.front()};
    }
    // A call that does not throw gives a pair that matches no expected failure, so the comparison
    // fails. Exceptions of other types pass through to the test framework.
    return {0, "no failure"};
}

}  // namespace

TEST(WorkerInfoTest, BaseKeepsNothing)
{
    WorkerInfoPtr p(new WorkerInfo);
    p->setProperty(0, text("x"));
    p->setProperty(3, 7);
    // Comparing addresses shows that the one shared empty object is returned by reference, here
    // even for a negative key.
    EXPECT_EQ(&p->getDataProperty(0), &WorkerInfoNullData);
    EXPECT_EQ(&p->getDataProperty(-5), &WorkerInfoNullData);
    EXPECT_EQ(p->getInt32Property(0), INT32_MIN);
}

TEST(WorkerInfoTest, DataWorkerInfoKeepsItsKeysOnly)
{
    // Valid keys are 0 to 2, so 3 is the first one refused below.
    DataWorkerInfo<3>* info = new DataWorkerInfo<3>;
    WorkerInfoPtr p(info);
    EXPECT_TRUE(p->getDataProperty(2).isNothing()) << "a value never set reads empty";
    p->setProperty(2, text("last"));
    p->setProperty(0, text("first"));
    EXPECT_EQ(p->getDataProperty(2), text("last"));
    EXPECT_EQ(p->getDataProperty(0), text("first"));
    EXPECT_TRUE(p->getDataProperty(1).isNothing());

    const std::pair<uint32_t, std::string> outOfRange{0xC000157Eu, "key out of range"};
    EXPECT_EQ(failure([&] { p->getDataProperty(3); }), outOfRange);
    EXPECT_EQ(failure([&] { p->getDataProperty(-1); }), outOfRange);
    EXPECT_EQ(failure([&] { p->setProperty(3, text("x")); }), outOfRange);
    // Key 0 is valid for data, so this refusal comes from the integer type despite its text.
    EXPECT_EQ(failure([&] { p->setProperty(0, 5); }), outOfRange) << "integer properties are not kept";
    EXPECT_EQ(failure([&] { p->getInt32Property(0); }), (std::pair<uint32_t, std::string>{0xC000157Eu, "Not suppported"}));
    EXPECT_EQ(p->getDataProperty(0), text("first")) << "a refused call changes nothing";
}
