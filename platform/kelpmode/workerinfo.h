// Worker information: objects a parser attaches to its events so that a
// writer can later reproduce what the logical tree does not carry. They are
// counted by WorkerInfoPtr and delete themselves when the last pointer goes.
// The counts are atomic: a tree that holds an object may be printed and
// written on several threads at once, and trees may share one object.
#ifndef WORKERINFO_H
#define WORKERINFO_H

#include "pwfdata.h"

#include <atomic>
#include <cstdint>

// A reference-counted object: the deleting destructor first, then the count.
class CPRCObject {
public:
    CPRCObject() : iRefCount(0) {}
    virtual ~CPRCObject();
    int32_t refCount() const { return iRefCount.load(std::memory_order_relaxed); }

private:
    friend class WorkerInfoPtr;
    CPRCObject(const CPRCObject&) = delete;
    CPRCObject& operator=(const CPRCObject&) = delete;
    std::atomic<int32_t> iRefCount;
};
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "the count keeps its 32-bit place");

// The value of a worker-information property that was never set.
extern const PWFData WorkerInfoNullData;

// The base every kind of worker information derives from. Properties are
// numbered by keys the worker that made the object chose; the base keeps
// none: every data property reads as WorkerInfoNullData, every integer
// property as the smallest 32-bit integer, and setting one does nothing.
class WorkerInfo : public CPRCObject {
public:
    ~WorkerInfo() override;
    virtual const PWFData& getDataProperty(int32_t key) const;
    virtual int32_t getInt32Property(int32_t key) const;
    virtual void setProperty(int32_t key, int32_t value);
    virtual void setProperty(int32_t key, const PWFData& value);
};

// Fails a worker-information call with 0xC000157E (CP_INTERNAL_ERROR), the
// text as its insert, after the "Throwing exception" record at trace level 3
// and above; `line` names the place in this header's family of classes.
[[noreturn]] void workerInfoError(int32_t line, const char* function, const char* text);

// Worker information that keeps N data values under the keys 0 to N-1, each
// empty until set. Integer properties are not kept.
template <int N>
class DataWorkerInfo : public WorkerInfo {
public:
    static_assert(N > 0, "a data worker information keeps at least one value");

    const PWFData& getDataProperty(int32_t key) const override
    {
        if (key < 0 || key >= N) workerInfoError(203, "DataWorkerInfo::getDataProperty", "key out of range");
        return iValues[key];
    }
    int32_t getInt32Property(int32_t) const override
    {
        workerInfoError(186, "DataWorkerInfo::getInt32Property", "Not suppported");
    }
    void setProperty(int32_t, int32_t) override
    {
        workerInfoError(195, "DataWorkerInfo::setProperty", "key out of range");
    }
    void setProperty(int32_t key, const PWFData& value) override
    {
        if (key < 0 || key >= N) workerInfoError(213, "DataWorkerInfo::setProperty", "key out of range");
        iValues[key] = value;
    }

private:
    PWFData iValues[N];
};

// A counted pointer to worker information. A pointer itself is one
// thread's at a time; the object's count may change on several at once.
class WorkerInfoPtr {
public:
    constexpr WorkerInfoPtr() : iInfo(nullptr) {}
    WorkerInfoPtr(WorkerInfo* info) : iInfo(info) { take(); }
    WorkerInfoPtr(const WorkerInfoPtr& other) : iInfo(other.iInfo) { take(); }
    ~WorkerInfoPtr() { releaseInfo(); }

    WorkerInfoPtr& operator=(const WorkerInfoPtr& other) { return *this = other.iInfo; }
    WorkerInfoPtr& operator=(WorkerInfo* info)
    {
        if (iInfo != info) {
            // The new object is counted before the old one is let go: the old
            // one may be all that keeps the new one (or other) alive.
            WorkerInfo* old = iInfo;
            iInfo = info;
            take();
            let(old);
        }
        return *this;
    }

    WorkerInfo* get() const { return iInfo; }
    WorkerInfo* operator->() const { return iInfo; }
    WorkerInfo& operator*() const { return *iInfo; }
    bool isNull() const { return iInfo == nullptr; }

    // The pointer that carries no information, sent with every event to
    // which a worker attaches nothing.
    static const WorkerInfoPtr defaultWIP;

private:
    void take()
    {
        // Taken from a pointer that keeps the object: nothing to order.
        if (iInfo) iInfo->iRefCount.fetch_add(1, std::memory_order_relaxed);
    }
    // The last one to let an object go deletes it, after what every other
    // thread did with it.
    static void let(WorkerInfo* info)
    {
        if (info && info->iRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete info;
    }
    void releaseInfo()
    {
        let(iInfo);
        iInfo = nullptr;
    }

    WorkerInfo* iInfo;
};

#endif
