// Record and log-source members compiled into every plug-in: the defaults of
// the base record, the destructors of records and inserts, and the owned log
// source through which worker-side objects trace under their owner's name.
#include "vornlog.h"

#include <new>

VornLogSource::~VornLogSource() {}

// --- owned log source ---

bool VornOwnedLogSource::isNamed() const { return false; }

// A function that builds the text at each call, so every ownerless name below is a fresh empty
// string returned by value.
static VornWstring emptyName() { return VornWstringConvertor::toVornWstring(L""); }

// The owner is asked at each call and nothing is cached, so a new owner, or a changed filter in
// the same one, shows at once.
VornWstring VornOwnedLogSource::logType() const { return iOwner ? iOwner->logType() : emptyName(); }
VornWstring VornOwnedLogSource::logName() const { return iOwner ? iOwner->logName() : emptyName(); }
VornWstring VornOwnedLogSource::logLabel() const { return iOwner ? iOwner->logLabel() : emptyName(); }
VornLogSource::LogLevel VornOwnedLogSource::userTraceFilter() const { return iOwner ? iOwner->userTraceFilter() : 0; }
VornLogSource::LogLevel VornOwnedLogSource::traceFilter() const { return iOwner ? iOwner->traceFilter() : 0; }
// With no owner these four answer true although the two filters above answer 0, so neither answer
// can be worked out from the other.
bool VornOwnedLogSource::isUserTraceActive() const { return iOwner ? iOwner->isUserTraceActive() : true; }
bool VornOwnedLogSource::isUserDebugTraceActive() const { return iOwner ? iOwner->isUserDebugTraceActive() : true; }
bool VornOwnedLogSource::isTraceActive() const { return iOwner ? iOwner->isTraceActive() : true; }
bool VornOwnedLogSource::isDebugTraceActive() const { return iOwner ? iOwner->isDebugTraceActive() : true; }

VornOwnedLogSource& VornOwnedLogSource::setOwner(const VornNamedLogSource* owner)
{
    // Only the pointer is kept. The owner must outlive this object or be replaced first, and null
    // goes back to the ownerless answers above.
    iOwner = owner;
    return *this;
}

const VornNamedLogSource* VornOwnedLogSource::owner() const { return iOwner; }

// --- base record defaults ---

const unsigned short VornLog::Item::iNullCharacter[1] = {0};

VornWstring VornLog::Item::fileName() const { return VornWstring(); }
int32_t VornLog::Item::lineNumber() const { return 0; }
VornWstring VornLog::Item::functionName() const { return VornWstring(); }
VornWstring VornLog::Item::objectType() const { return VornWstring(); }
VornWstring VornLog::Item::objectName() const { return VornWstring(); }
VornWstring VornLog::Item::objectLabel() const { return VornWstring(); }
VornWstring VornLog::Item::logSourceName() const { return VornWstring(); }
uint32_t VornLog::Item::messageNumber() const { return 0; }
// The pointer forms give an empty text, not null, so a caller can read to the terminator without a
// test.
const char* VornLog::Item::fileNameString() const { return ""; }
const char* VornLog::Item::functionNameString() const { return ""; }
const unsigned short* VornLog::Item::objectTypeString() const { return iNullCharacter; }
const unsigned short* VornLog::Item::objectNameString() const { return iNullCharacter; }
const unsigned short* VornLog::Item::objectLabelString() const { return iNullCharacter; }
const unsigned short* VornLog::Item::logSourceNameString() const { return iNullCharacter; }
// The base drops the nested item, which agrees with its count of 0 and its null for every index.
void VornLog::Item::addNestedItem(const ComplexItem&) {}
int32_t VornLog::Item::nestedItemCount() const { return 0; }
const VornLog::ComplexItem* VornLog::Item::nestedItem(int32_t) const { return nullptr; }

// --- destruction ---

VornLog::Item::Insert::~Insert()
{
    // The value was built in place in slot(), so its destructor has to be called by hand, chosen
    // by iTag. A new tag whose value owns memory needs a case here, or that memory is never
    // released.
    switch (iTag) {
    case Decimal:
        static_cast<VornDecimal*>(slot())->~VornDecimal();
        break;
    case WideString:
    case WideText:
        static_cast<VornWstring*>(slot())->~VornWstring();
        break;
    case NarrowText:
    case NarrowString:
        static_cast<VornNarrowString*>(slot())->~VornNarrowString();
        break;
    default:
        break;
    }
}

VornLog::Item::~Item()
{
    // Only the first iCount inserts are destroyed; the block is then released as raw memory, which
    // runs no destructors itself.
    for (int32_t i = 0; i < iCount; ++i) iInserts[i].~Insert();
    ::operator delete(iInserts);
    iInserts = nullptr;
    iCount = iCapacity = 0;
}

VornLog::TraceLogItem::~TraceLogItem()
{
    // A record that cannot be written is dropped: a destructor must not throw.
    try {
        // Members and bases are destroyed only after this body, so the record is still whole while
        // it is written.
        writeToFile();
    } catch (...) {
    }
}

VornLog::ComplexItem::~ComplexItem()
{
    delete iOwnedString;
    delete iNested;
}

VornLog::EventLogItem::~EventLogItem()
{
    // An exception leaving a destructor would normally end the program through std::terminate, so
    // a failed write is swallowed here too.
    try {
        writeAs(EventLogWarning);
    } catch (...) {
    }
}

int32_t VornLog::ComplexItem::nestedItemCount() const
{
    return iNested ? static_cast<int32_t>(iNested->size()) : 0;
}

const VornLog::ComplexItem* VornLog::ComplexItem::nestedItem(int32_t i) const
{
    // With two nested items, 0 and 1 are found while -1 and 2 give null. The pointer leads into
    // iNested and is good only while this record keeps it.
    if (!iNested || i < 0 || i >= static_cast<int32_t>(iNested->size())) return nullptr;
    return &(*iNested)[i];
}

// The comparison is strict: a filter of 2 gives false, 3 gives true.
bool VornLog::isTraceActive() { return iEffectiveLogFilter > 2; }
