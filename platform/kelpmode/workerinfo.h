// Worker information: objects a parser attaches to its events so that a
// writer can later reproduce what the logical tree does not carry. They are
// counted by WorkerInfoPtr and delete themselves when the last pointer goes.
#ifndef WORKERINFO_H
#define WORKERINFO_H

#include "pwfdata.h"

#include <cstdint>

// A reference-counted object: the deleting destructor first, then the count.
class CPRCObject {
public:
    CPRCObject() : iRefCount(0) {}
    virtual ~CPRCObject();
    int32_t refCount() const { return iRefCount; }

private:
    friend class WorkerInfoPtr;
    CPRCObject(const CPRCObject&) = delete;
    CPRCObject& operator=(const CPRCObject&) = delete;
    int32_t iRefCount;
};

// The base every kind of worker information derives from. Only what the
// counted pointer needs lives here so far; the property operations come with
// the XML plug-in's information classes.
class WorkerInfo : public CPRCObject {
public:
    ~WorkerInfo() override;
};

// The value of a worker-information property that was never set.
extern const PWFData WorkerInfoNullData;

// A counted pointer to worker information. The counts are plain, not atomic:
// an object is handed to one thread at a time.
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
            if (old && --old->iRefCount == 0) delete old;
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
        if (iInfo) ++iInfo->iRefCount;
    }
    void releaseInfo()
    {
        if (iInfo && --iInfo->iRefCount == 0) delete iInfo;
        iInfo = nullptr;
    }

    WorkerInfo* iInfo;
};

#endif
