// The record writer, the filter, record construction and the named log
// source of the host.
#include "vornlog.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

int32_t VornLog::iEffectiveLogFilter = 0;
const VornWstring VornLog::iDefaultLogSource = VornWstringConvertor::toVornWstring(L"VornMessages");

namespace {
std::atomic<VornLog::Sink*> gSink{nullptr};
}

const char* VornLog::kindName(RecordKind kind)
{
    static const char* const names[] = {"warning", "user", "entry", "exit", "trace", "debug-entry", "debug-exit", "debug-trace"};
    return names[kind];
}

VornLog::Sink* VornLog::setSink(Sink* sink) { return gSink.exchange(sink); }

void VornLog::write(const Record& record)
{
    if (!isActive(record.kind)) return;
    if (Sink* sink = gSink.load()) sink->write(record);
}

// --- decimal ---

VornDecimal::VornDecimal(const char* text) : iText(nullptr)
{
    if (text) {
        size_t n = std::strlen(text) + 1;
        iText = new char[n];
        std::memcpy(iText, text, n);
    }
}

VornDecimal::VornDecimal(const VornDecimal& other) : VornDecimal(other.iText) {}

VornDecimal& VornDecimal::operator=(const VornDecimal& other)
{
    if (this != &other) {
        VornDecimal copy(other);
        std::swap(iText, copy.iText);
    }
    return *this;
}

VornDecimal::~VornDecimal() { delete[] iText; }

// --- inserts ---

// The texts here are numbers, a pointer or a truth value: a few ASCII
// characters, widened on the stack (every failure record carries some).
static VornWstring textOf(const std::string& s)
{
    VornWstring w;
    unsigned short units[64];
    if (s.size() > sizeof units / sizeof units[0]) {
        std::vector<unsigned short> wide(s.begin(), s.end());
        w.assignInternal(wide.data(), static_cast<unsigned int>(wide.size()), 0);
        return w;
    }
    for (size_t i = 0; i < s.size(); ++i) units[i] = static_cast<unsigned short>(s[i]);
    w.assignInternal(units, static_cast<unsigned int>(s.size()), 0);
    return w;
}

VornLog::Item::Insert::Insert(bool v) : iTag(Bool), iValue{}, iText(textOf(v ? "true" : "false")) { iValue.i64 = v; }
VornLog::Item::Insert::Insert(int v) : iTag(Int32), iValue{}, iText(textOf(std::to_string(v))) { iValue.i64 = v; }
VornLog::Item::Insert::Insert(unsigned int v) : iTag(UInt32), iValue{}, iText(textOf(std::to_string(v))) { iValue.u64 = v; }
VornLog::Item::Insert::Insert(long v) : iTag(Int64), iValue{}, iText(textOf(std::to_string(v))) { iValue.i64 = v; }
VornLog::Item::Insert::Insert(long long v) : iTag(Int64), iValue{}, iText(textOf(std::to_string(v))) { iValue.i64 = v; }
VornLog::Item::Insert::Insert(unsigned long v) : iTag(UInt64), iValue{}, iText(textOf(std::to_string(v))) { iValue.u64 = v; }
VornLog::Item::Insert::Insert(unsigned long long v) : iTag(UInt64), iValue{}, iText(textOf(std::to_string(v))) { iValue.u64 = v; }
VornLog::Item::Insert::Insert(unsigned short v) : iTag(Unit), iValue{}, iText(textOf(std::to_string(v))) { iValue.u64 = v; }

VornLog::Item::Insert::Insert(const void* v) : iTag(Pointer), iValue{}
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(v));
    iText = textOf(buf);
    iValue.p = v;
}

VornLog::Item::Insert::Insert(const char* v) : iTag(NarrowText), iValue{}
{
    new (slot()) VornNarrowString(v ? v : "", v ? static_cast<unsigned int>(std::strlen(v)) : 0);
}

VornLog::Item::Insert::Insert(const unsigned short* v) : iTag(WideText), iValue{}
{
    VornWstring* s = new (slot()) VornWstring();
    s->assignInternal(v, VornWstring::stringLength(v), 0);
}

VornLog::Item::Insert::Insert(const VornWstring& v) : iTag(WideString), iValue{} { new (slot()) VornWstring(v); }

VornLog::Item::Insert::Insert(const VornNarrowString& v) : iTag(NarrowString), iValue{}
{
    new (slot()) VornNarrowString(v);
}

VornLog::Item::Insert::Insert(const VornDecimal& v) : iTag(Decimal), iValue{} { new (slot()) VornDecimal(v); }

VornLog::Item::Insert::Insert(const Insert& other) : iTag(other.iTag), iValue{}, iText(other.iText)
{
    switch (iTag) {
    case Decimal:
        new (slot()) VornDecimal(*static_cast<const VornDecimal*>(other.slot()));
        break;
    case WideString:
    case WideText:
        new (slot()) VornWstring(*static_cast<const VornWstring*>(other.slot()));
        break;
    case NarrowText:
    case NarrowString:
        new (slot()) VornNarrowString(*static_cast<const VornNarrowString*>(other.slot()));
        break;
    default:
        iValue = other.iValue;
        break;
    }
}

std::string VornLog::Item::Insert::render() const
{
    switch (iTag) {
    case Decimal:
        return static_cast<const VornDecimal*>(slot())->text();
    case WideString:
    case WideText:
        return vornToUtf8(*static_cast<const VornWstring*>(slot()));
    case NarrowText:
    case NarrowString: {
        const VornNarrowString* s = static_cast<const VornNarrowString*>(slot());
        return std::string(s->c_str(), s->length());
    }
    default:
        return vornToUtf8(iText);
    }
}

// --- records ---

VornLog::Item::Item() : iInserts(nullptr), iCount(0), iCapacity(0) {}

VornLog::Item::Item(const Item& other) : iInserts(nullptr), iCount(0), iCapacity(0)
{
    if (other.iCount == 0) return;
    iInserts = static_cast<Insert*>(::operator new(sizeof(Insert) * size_t(other.iCount)));
    iCapacity = other.iCount;
    try {
        for (; iCount < other.iCount; ++iCount) new (&iInserts[iCount]) Insert(other.iInserts[iCount]);
    } catch (...) {
        for (int32_t i = 0; i < iCount; ++i) iInserts[i].~Insert();
        ::operator delete(iInserts);
        throw;
    }
}

VornLog::Item::Item(Item&& other) noexcept
    : iInserts(other.iInserts), iCount(other.iCount), iCapacity(other.iCapacity)
{
    other.iInserts = nullptr;
    other.iCount = 0;
    other.iCapacity = 0;
}

VornLog::Item& VornLog::Item::add(const Insert& insert)
{
    if (iCount == iCapacity) {
        int32_t capacity = iCapacity ? iCapacity * 2 : 8;
        Insert* grown = static_cast<Insert*>(::operator new(sizeof(Insert) * size_t(capacity)));
        // Inserts are not trivially relocatable in general; copy, then destroy.
        int32_t moved = 0;
        try {
            for (; moved < iCount; ++moved) new (&grown[moved]) Insert(iInserts[moved]);
        } catch (...) {
            for (int32_t i = 0; i < moved; ++i) grown[i].~Insert();
            ::operator delete(grown);
            throw;
        }
        for (int32_t i = 0; i < iCount; ++i) iInserts[i].~Insert();
        ::operator delete(iInserts);
        iInserts = grown;
        iCapacity = capacity;
    }
    new (&iInserts[iCount]) Insert(insert);
    ++iCount;
    return *this;
}

VornLog::Item& VornLog::Item::operator<<(const ComplexItem& nested)
{
    addNestedItem(nested);
    return *this;
}

std::vector<std::string> VornLog::Item::insertTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(size_t(iCount));
    for (int32_t i = 0; i < iCount; ++i) texts.push_back(iInserts[i].render());
    return texts;
}

void VornLog::Item::writeAs(RecordKind kind) const
{
    if (!isActive(kind)) return;
    Record r;
    r.kind = kind;
    r.function = functionNameString();
    r.file = fileNameString();
    r.line = lineNumber();
    r.messageNumber = messageNumber();
    r.logType = vornToUtf8(objectType());
    r.logName = vornToUtf8(objectName());
    r.logLabel = vornToUtf8(objectLabel());
    r.inserts = insertTexts();
    r.nestedItems = nestedItemCount();
    write(r);
}

void VornLog::Item::writeToFile() const { writeAs(Trace); }

VornLog::TraceLogItem::TraceLogItem(const VornLogSource* source, const char* function)
    : iSource(source), iFunction(function ? function : "")
{
}

VornLog::TraceLogItem::TraceLogItem(const char* function) : TraceLogItem(nullptr, function) {}

VornWstring VornLog::TraceLogItem::functionName() const
{
    return VornWstringConvertor::toVornWstring(std::wstring(iFunction, iFunction + std::strlen(iFunction)).c_str());
}
const char* VornLog::TraceLogItem::functionNameString() const { return iFunction; }
VornWstring VornLog::TraceLogItem::objectType() const { return iSource ? iSource->logType() : VornWstring(); }
VornWstring VornLog::TraceLogItem::objectName() const { return iSource ? iSource->logName() : VornWstring(); }
VornWstring VornLog::TraceLogItem::objectLabel() const { return iSource ? iSource->logLabel() : VornWstring(); }

static VornNarrowString narrow(const char* s)
{
    return VornNarrowString(s ? s : "", s ? static_cast<unsigned int>(std::strlen(s)) : 0);
}

VornLog::ComplexItem::ComplexItem(const VornLogSource* source, const char* file, int32_t line, const char* function,
                                  const VornWstring& messageSource, uint32_t number)
    : iNested(nullptr), iOwnedString(nullptr), iFile(narrow(file)), iFunction(narrow(function)), iLine(line),
      iNumber(number)
{
    if (source) {
        iObjectType = source->logType();
        iObjectName = source->logName();
        iObjectLabel = source->logLabel();
    }
    // Allocated last: nothing after it can fail and leave it behind.
    iOwnedString = new VornWstring(messageSource);
}

VornLog::ComplexItem::ComplexItem(const char* file, int32_t line, const char* function,
                                  const VornWstring& messageSource, uint32_t number)
    : ComplexItem(nullptr, file, line, function, messageSource, number)
{
}

VornLog::ComplexItem::ComplexItem(const ComplexItem& other)
    : Item(other), iNested(nullptr), iOwnedString(nullptr), iFile(other.iFile), iFunction(other.iFunction),
      iLine(other.iLine), iNumber(other.iNumber), iObjectType(other.iObjectType), iObjectName(other.iObjectName),
      iObjectLabel(other.iObjectLabel)
{
    // The two heap members are taken over only once both copies exist, so a
    // failed allocation leaves nothing behind.
    std::unique_ptr<std::vector<ComplexItem>> nested(other.iNested ? new std::vector<ComplexItem>(*other.iNested)
                                                                   : nullptr);
    std::unique_ptr<VornWstring> owned(other.iOwnedString ? new VornWstring(*other.iOwnedString) : nullptr);
    iNested = nested.release();
    iOwnedString = owned.release();
}

VornLog::ComplexItem::ComplexItem(ComplexItem&& other)
    : Item(std::move(other)), iNested(other.iNested), iOwnedString(other.iOwnedString), iFile(other.iFile),
      iFunction(other.iFunction), iLine(other.iLine), iNumber(other.iNumber), iObjectType(other.iObjectType),
      iObjectName(other.iObjectName), iObjectLabel(other.iObjectLabel)
{
    other.iNested = nullptr;
    other.iOwnedString = nullptr;
}

static VornWstring wideOf(const VornNarrowString& s)
{
    return textOf(std::string(s.c_str(), s.length()));
}

VornWstring VornLog::ComplexItem::fileName() const { return wideOf(iFile); }
int32_t VornLog::ComplexItem::lineNumber() const { return iLine; }
VornWstring VornLog::ComplexItem::functionName() const { return wideOf(iFunction); }
VornWstring VornLog::ComplexItem::objectType() const { return iObjectType; }
VornWstring VornLog::ComplexItem::objectName() const { return iObjectName; }
VornWstring VornLog::ComplexItem::objectLabel() const { return iObjectLabel; }
VornWstring VornLog::ComplexItem::logSourceName() const { return iOwnedString ? *iOwnedString : VornWstring(); }
uint32_t VornLog::ComplexItem::messageNumber() const { return iNumber; }
const char* VornLog::ComplexItem::fileNameString() const { return iFile.c_str(); }
const char* VornLog::ComplexItem::functionNameString() const { return iFunction.c_str(); }
const unsigned short* VornLog::ComplexItem::objectTypeString() const { return iObjectType.c_str(); }
const unsigned short* VornLog::ComplexItem::objectNameString() const { return iObjectName.c_str(); }
const unsigned short* VornLog::ComplexItem::objectLabelString() const { return iObjectLabel.c_str(); }
const unsigned short* VornLog::ComplexItem::logSourceNameString() const
{
    return iOwnedString ? iOwnedString->c_str() : iNullCharacter;
}

void VornLog::ComplexItem::addNestedItem(const ComplexItem& item)
{
    if (!iNested) iNested = new std::vector<ComplexItem>();
    iNested->push_back(item);
}

// --- fast records ---

VornLog::FastItem::FastItem(RecordKind kind, const VornLogSource* source, const char* function, bool active)
    : iActive(active && isActive(kind))
{
    if (!iActive) return;
    iRecord.kind = kind;
    iRecord.function = function ? function : "";
    if (source) source->addLogInserts(*this);
}

VornLog::FastItem::FastItem(RecordKind kind, const VornLogSource* source, const char* file, int32_t line,
                            const char* function, const VornWstring&, uint32_t number, bool active)
    : FastItem(kind, source, function, active)
{
    iRecord.file = file ? file : "";
    iRecord.line = line;
    iRecord.messageNumber = number;
}

VornLog::FastItem::~FastItem()
{
    if (!iActive) return;
    try {
        write(iRecord);
    } catch (...) {
    }
}

VornLog::FastItem& VornLog::FastItem::add(const Item::Insert& insert)
{
    if (iActive) iRecord.inserts.push_back(insert.render());
    return *this;
}

void VornLog::FastItem::setIdentity(const VornWstring& type, const VornWstring& name, const VornWstring& label)
{
    iRecord.logType = vornToUtf8(type);
    iRecord.logName = vornToUtf8(name);
    iRecord.logLabel = vornToUtf8(label);
}

void VornLog::writeOne(RecordKind kind, const VornLogSource* source, const char* function, const char* text)
{
    if (!isActive(kind)) return;
    FastItem item(kind, source, function, true);
    if (text) item << text;
}

void VornLog::writeEntry(const VornLogSource* s, const char* f) { writeOne(Entry, s, f, nullptr); }
void VornLog::writeExit(const VornLogSource* s, const char* f) { writeOne(Exit, s, f, nullptr); }
void VornLog::writeTrace(const VornLogSource* s, const char* f, const char* t) { writeOne(Trace, s, f, t); }
void VornLog::writeDebugEntry(const VornLogSource* s, const char* f) { writeOne(DebugEntry, s, f, nullptr); }
void VornLog::writeDebugExit(const VornLogSource* s, const char* f) { writeOne(DebugExit, s, f, nullptr); }
void VornLog::writeDebugTrace(const VornLogSource* s, const char* f, const char* t) { writeOne(DebugTrace, s, f, t); }

// --- log sources ---

void VornOwnedLogSource::addLogInserts(VornLog::FastItem& item) const
{
    item.setIdentity(logType(), logName(), logLabel());
}

VornNamedLogSource::VornNamedLogSource(const VornWstring& type, const VornWstring& name, const VornWstring& label,
                                       LogLevel userTraceFilter, LogLevel traceFilter)
    : iType(type), iName(name), iLabel(label), iUserTraceFilter(userTraceFilter), iTraceFilter(traceFilter)
{
}

bool VornNamedLogSource::isNamed() const { return true; }
VornWstring VornNamedLogSource::logType() const { return iType; }
VornWstring VornNamedLogSource::logName() const { return iName; }
VornWstring VornNamedLogSource::logLabel() const { return iLabel; }
VornLogSource::LogLevel VornNamedLogSource::userTraceFilter() const { return iUserTraceFilter; }
VornLogSource::LogLevel VornNamedLogSource::traceFilter() const { return iTraceFilter; }
bool VornNamedLogSource::isUserTraceActive() const { return iUserTraceFilter > 0; }
bool VornNamedLogSource::isUserDebugTraceActive() const { return iUserTraceFilter > 1; }
bool VornNamedLogSource::isTraceActive() const { return iTraceFilter > 2; }
bool VornNamedLogSource::isDebugTraceActive() const { return iTraceFilter > 3; }
void VornNamedLogSource::addLogInserts(VornLog::FastItem& item) const
{
    item.setIdentity(iType, iName, iLabel);
}

// Insert layout of this build: tag, a 40-byte value slot, then the text.
static_assert(sizeof(VornLog::Item::Insert) == 56, "insert is tag + 40-byte slot + string");
