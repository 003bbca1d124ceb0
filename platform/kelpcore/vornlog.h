// Records, log sources and the effective log filter.
//
// Every record is gated by the process-wide filter before it is built:
//   event-log warnings at 0 and above, user trace above 0,
//   service trace (entry, exit, trace, "Throwing exception") above 2,
//   debug trace above 3.
// Written records go to the installed sink; without one nothing is printed.
#ifndef VORNLOG_H
#define VORNLOG_H

#include "vornwstring.h"

#include <cstdint>
#include <string>
#include <vector>

class VornLogSource;
class VornNamedLogSource;

// Exact decimal value as text, the one insert kind that owns a non-string
// object in the insert's value slot.
class VornDecimal {
public:
    VornDecimal() : iText(nullptr) {}
    explicit VornDecimal(const char* text);
    VornDecimal(const VornDecimal& other);
    VornDecimal& operator=(const VornDecimal& other);
    ~VornDecimal();
    const char* text() const { return iText ? iText : ""; }
private:
    char* iText;
};

class VornLog {
public:
    static int32_t iEffectiveLogFilter;
    static const VornWstring iDefaultLogSource;
    static bool isTraceActive();

    enum RecordKind {
        EventLogWarning,
        UserTrace,
        Entry,
        Exit,
        Trace,
        DebugEntry,
        DebugExit,
        DebugTrace
    };
    // Lowest filter at which a record kind is written.
    // Inline: parses ask it several times per event.
    static constexpr int32_t filterFor(RecordKind kind)
    {
        return kind == EventLogWarning ? 0 : kind == UserTrace ? 1 : kind <= Trace ? 3 : 4;
    }
    static bool isActive(RecordKind kind) { return iEffectiveLogFilter >= filterFor(kind); }
    static const char* kindName(RecordKind kind);

    // What a written record hands to the sink.
    struct Record {
        RecordKind kind = Trace;
        std::string function;
        std::string file;
        int32_t line = 0;
        uint32_t messageNumber = 0;
        std::string logType, logName, logLabel;
        std::vector<std::string> inserts;
        int32_t nestedItems = 0;
    };
    class Sink {
    public:
        virtual ~Sink() {}
        virtual void write(const Record& record) = 0;
    };
    // Installs a sink (null: print nothing) and returns the previous one.
    static Sink* setSink(Sink* sink);
    // Writes a record when the filter allows its kind.
    static void write(const Record& record);

    class ComplexItem;
    class FastItem;

    class Item {
    public:
        class Insert {
        public:
            enum Tag : int32_t {
                Bool = 1, Int32 = 2, Int64 = 3, Decimal = 4, WideString = 5, Unit = 6, Pointer = 7,
                UInt32 = 8, UInt64 = 9, WideText = 12, NarrowText = 13, NarrowString = 14
            };
            Insert(bool v);
            Insert(int v);
            Insert(unsigned int v);
            Insert(long v);
            Insert(long long v);
            Insert(unsigned long v);
            Insert(unsigned long long v);
            Insert(unsigned short v);
            Insert(const void* v);
            Insert(const char* v);
            Insert(const unsigned short* v);
            Insert(const VornWstring& v);
            Insert(const VornNarrowString& v);
            Insert(const VornDecimal& v);
            Insert(const Insert& other);
            Insert& operator=(const Insert&) = delete;
            ~Insert();

            int32_t tag() const { return iTag; }
            // The insert as UTF-8 text.
            std::string render() const;

        private:
            void* slot() { return iValue.raw; }
            const void* slot() const { return iValue.raw; }
            int32_t iTag;
            union {
                unsigned char raw[40];
                long long i64;
                unsigned long long u64;
                const void* p;
            } iValue;
            VornWstring iText;
        };

        Item();
        Item(const Item& other);
        // Takes the inserts over; other is left without any.
        Item(Item&& other) noexcept;
        Item& operator=(const Item&) = delete;
        virtual ~Item();
        virtual VornWstring fileName() const;
        virtual int32_t lineNumber() const;
        virtual VornWstring functionName() const;
        virtual VornWstring objectType() const;
        virtual VornWstring objectName() const;
        virtual VornWstring objectLabel() const;
        virtual VornWstring logSourceName() const;
        virtual uint32_t messageNumber() const;
        virtual const char* fileNameString() const;
        virtual const char* functionNameString() const;
        virtual const unsigned short* objectTypeString() const;
        virtual const unsigned short* objectNameString() const;
        virtual const unsigned short* objectLabelString() const;
        virtual const unsigned short* logSourceNameString() const;
        virtual void addNestedItem(const ComplexItem& item);
        virtual int32_t nestedItemCount() const;
        virtual const ComplexItem* nestedItem(int32_t i) const;

        Item& operator<<(const char* v) { return add(Insert(v)); }
        Item& operator<<(bool v) { return add(Insert(v)); }
        Item& operator<<(int v) { return add(Insert(v)); }
        Item& operator<<(unsigned int v) { return add(Insert(v)); }
        Item& operator<<(long v) { return add(Insert(v)); }
        Item& operator<<(unsigned long v) { return add(Insert(v)); }
        Item& operator<<(long long v) { return add(Insert(v)); }
        Item& operator<<(unsigned long long v) { return add(Insert(v)); }
        Item& operator<<(unsigned short v) { return add(Insert(v)); }
        Item& operator<<(const unsigned short* v) { return add(Insert(v)); }
        Item& operator<<(const void* v) { return add(Insert(v)); }
        Item& operator<<(const VornWstring& v) { return add(Insert(v)); }
        Item& operator<<(const VornNarrowString& v) { return add(Insert(v)); }
        Item& operator<<(const VornDecimal& v) { return add(Insert(v)); }
        // A caught exception passed on as an insert becomes a nested item.
        Item& operator<<(const ComplexItem& nested);

        int32_t insertCount() const { return iCount; }
        const Insert& insert(int32_t i) const { return iInserts[i]; }
        std::vector<std::string> insertTexts() const;

        // Writes the record as a trace record.
        void writeToFile() const;

        static const unsigned short iNullCharacter[1];

    protected:
        void writeAs(RecordKind kind) const;
        Item& add(const Insert& insert);

    private:
        Insert* iInserts;
        int32_t iCount;
        int32_t iCapacity;
    };

    // A record written when it is destroyed.
    class TraceLogItem : public Item {
    public:
        TraceLogItem(const VornLogSource* source, const char* function);
        explicit TraceLogItem(const char* function);
        ~TraceLogItem() override;
        VornWstring functionName() const override;
        const char* functionNameString() const override;
        VornWstring objectType() const override;
        VornWstring objectName() const override;
        VornWstring objectLabel() const override;
    private:
        const VornLogSource* iSource;
        const char* iFunction;
    };

    class TraceItem : public TraceLogItem {
    public:
        TraceItem(const VornLogSource* source, const char* function) : TraceLogItem(source, function) {}
        explicit TraceItem(const char* function) : TraceLogItem(function) {}
    };

    // The record of a message: exceptions and event-log records.
    class ComplexItem : public Item {
    public:
        ComplexItem(const VornLogSource* source, const char* file, int32_t line, const char* function,
                    const VornWstring& messageSource, uint32_t number);
        ComplexItem(const char* file, int32_t line, const char* function, const VornWstring& messageSource,
                    uint32_t number);
        ComplexItem(const ComplexItem& other);
        // Takes the inserts, nested items and message source over: an
        // exception thrown or stored this way is not copied, nested records
        // and all. other is left without them.
        ComplexItem(ComplexItem&& other);
        ~ComplexItem() override;
        VornWstring fileName() const override;
        int32_t lineNumber() const override;
        VornWstring functionName() const override;
        VornWstring objectType() const override;
        VornWstring objectName() const override;
        VornWstring objectLabel() const override;
        VornWstring logSourceName() const override;
        uint32_t messageNumber() const override;
        const char* fileNameString() const override;
        const char* functionNameString() const override;
        const unsigned short* objectTypeString() const override;
        const unsigned short* objectNameString() const override;
        const unsigned short* objectLabelString() const override;
        const unsigned short* logSourceNameString() const override;
        void addNestedItem(const ComplexItem& item) override;
        int32_t nestedItemCount() const override;
        const ComplexItem* nestedItem(int32_t i) const override;

    private:
        std::vector<ComplexItem>* iNested;
        VornWstring* iOwnedString;  // the message source
        VornNarrowString iFile;
        VornNarrowString iFunction;
        int32_t iLine;
        uint32_t iNumber;
        VornWstring iObjectType;
        VornWstring iObjectName;
        VornWstring iObjectLabel;
    };

    // An event-log record (a warning), written when it is destroyed.
    class EventLogItem : public ComplexItem {
    public:
        using ComplexItem::ComplexItem;
        ~EventLogItem() override;
    };
    class WarningItem : public EventLogItem {
    public:
        using EventLogItem::EventLogItem;
    };

    // A stack record: built, filled, closed with the end marker and written by
    // its destructor.
    class FastItem {
    public:
        struct MagicInsert;
        static constexpr MagicInsert* end = nullptr;

        FastItem(RecordKind kind, const VornLogSource* source, const char* function, bool active);
        FastItem(RecordKind kind, const VornLogSource* source, const char* file, int32_t line, const char* function,
                 const VornWstring& messageSource, uint32_t number, bool active);
        FastItem(const FastItem&) = delete;
        FastItem& operator=(const FastItem&) = delete;
        ~FastItem();

        FastItem& operator<<(MagicInsert*) { return *this; }
        // An insert is only built (a string copy, a rendering) for a record
        // that is written.
        FastItem& operator<<(bool v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(int v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(unsigned int v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(long v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(unsigned long v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(long long v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(unsigned long long v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(unsigned short v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(const char* v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(const unsigned short* v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(const void* v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(const VornWstring& v) { return iActive ? add(Item::Insert(v)) : *this; }
        FastItem& operator<<(const VornNarrowString& v) { return iActive ? add(Item::Insert(v)) : *this; }

        // Called by a log source's addLogInserts.
        void setIdentity(const VornWstring& type, const VornWstring& name, const VornWstring& label);

    private:
        FastItem& add(const Item::Insert& insert);
        Record iRecord;
        bool iActive;
    };

    class FastEntryItem : public FastItem {
    public:
        FastEntryItem(const VornLogSource* s, const char* f, bool a) : FastItem(Entry, s, f, a) {}
        FastEntryItem(const char* f, bool a) : FastItem(Entry, nullptr, f, a) {}
    };
    class FastExitItem : public FastItem {
    public:
        FastExitItem(const VornLogSource* s, const char* f, bool a) : FastItem(Exit, s, f, a) {}
        FastExitItem(const char* f, bool a) : FastItem(Exit, nullptr, f, a) {}
    };
    class FastTraceItem : public FastItem {
    public:
        FastTraceItem(const VornLogSource* s, const char* f, bool a) : FastItem(Trace, s, f, a) {}
        FastTraceItem(const char* f, bool a) : FastItem(Trace, nullptr, f, a) {}
    };
    class FastDebugEntryItem : public FastItem {
    public:
        FastDebugEntryItem(const VornLogSource* s, const char* f, bool a) : FastItem(DebugEntry, s, f, a) {}
        FastDebugEntryItem(const char* f, bool a) : FastItem(DebugEntry, nullptr, f, a) {}
    };
    class FastDebugExitItem : public FastItem {
    public:
        FastDebugExitItem(const VornLogSource* s, const char* f, bool a) : FastItem(DebugExit, s, f, a) {}
        FastDebugExitItem(const char* f, bool a) : FastItem(DebugExit, nullptr, f, a) {}
    };
    class FastDebugTraceItem : public FastItem {
    public:
        FastDebugTraceItem(const VornLogSource* s, const char* f, bool a) : FastItem(DebugTrace, s, f, a) {}
        FastDebugTraceItem(const char* f, bool a) : FastItem(DebugTrace, nullptr, f, a) {}
    };
    class FastUserTraceItem : public FastItem {
    public:
        FastUserTraceItem(const VornLogSource* s, const char* file, int32_t line, const char* f,
                          const VornWstring& messageSource, uint32_t number, bool a)
            : FastItem(UserTrace, s, file, line, f, messageSource, number, a) {}
    };

    // One-shot records.
    static void writeEntry(const VornLogSource* source, const char* function);
    static void writeEntry(const char* function) { writeEntry(nullptr, function); }
    static void writeExit(const VornLogSource* source, const char* function);
    static void writeExit(const char* function) { writeExit(nullptr, function); }
    static void writeTrace(const VornLogSource* source, const char* function, const char* text);
    static void writeTrace(const char* function, const char* text) { writeTrace(nullptr, function, text); }
    static void writeDebugEntry(const VornLogSource* source, const char* function);
    static void writeDebugEntry(const char* function) { writeDebugEntry(nullptr, function); }
    static void writeDebugExit(const VornLogSource* source, const char* function);
    static void writeDebugExit(const char* function) { writeDebugExit(nullptr, function); }
    static void writeDebugTrace(const VornLogSource* source, const char* function, const char* text);
    static void writeDebugTrace(const char* function, const char* text) { writeDebugTrace(nullptr, function, text); }

private:
    static void writeOne(RecordKind kind, const VornLogSource* source, const char* function, const char* text);
};

// The log-source interface.
class VornLogSource {
public:
    typedef int32_t LogLevel;
    virtual bool isNamed() const = 0;
    virtual VornWstring logType() const = 0;
    virtual VornWstring logName() const = 0;
    virtual VornWstring logLabel() const = 0;
    virtual LogLevel userTraceFilter() const = 0;
    virtual LogLevel traceFilter() const = 0;
    virtual bool isUserTraceActive() const = 0;
    virtual bool isUserDebugTraceActive() const = 0;
    virtual bool isTraceActive() const = 0;
    virtual bool isDebugTraceActive() const = 0;
    virtual void addLogInserts(VornLog::FastItem& item) const = 0;
    virtual ~VornLogSource();
};

// The host's named log source: what a worker is created with.
class VornNamedLogSource : public VornLogSource {
public:
    VornNamedLogSource(const VornWstring& type, const VornWstring& name, const VornWstring& label,
                       LogLevel userTraceFilter = 0, LogLevel traceFilter = 0);
    bool isNamed() const override;
    VornWstring logType() const override;
    VornWstring logName() const override;
    VornWstring logLabel() const override;
    LogLevel userTraceFilter() const override;
    LogLevel traceFilter() const override;
    bool isUserTraceActive() const override;
    bool isUserDebugTraceActive() const override;
    bool isTraceActive() const override;
    bool isDebugTraceActive() const override;
    void addLogInserts(VornLog::FastItem& item) const override;
private:
    VornWstring iType, iName, iLabel;
    LogLevel iUserTraceFilter, iTraceFilter;
};

// The log source of every worker-side object: it traces under its owner's
// name, or with empty names and everything active when it has none.
class VornOwnedLogSource : public VornLogSource {
public:
    explicit VornOwnedLogSource(const VornNamedLogSource* owner = nullptr) : iOwner(owner) {}
    bool isNamed() const override;
    VornWstring logType() const override;
    VornWstring logName() const override;
    VornWstring logLabel() const override;
    LogLevel userTraceFilter() const override;
    LogLevel traceFilter() const override;
    bool isUserTraceActive() const override;
    bool isUserDebugTraceActive() const override;
    bool isTraceActive() const override;
    bool isDebugTraceActive() const override;
    void addLogInserts(VornLog::FastItem& item) const override;
    VornOwnedLogSource& setOwner(const VornNamedLogSource* owner);
    const VornNamedLogSource* owner() const;
private:
    const VornNamedLogSource* iOwner;
};

#endif
