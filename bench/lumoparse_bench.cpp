// Whole Lumo parses and writes per second through the worker, next to a
// plain memchr split of the same bytes and a lean parse that does the same
// work, in the same run.
//
// The messages are sample ORDERS messages (samples/lumo/ordersdictionary.h)
// of about 1 KB, 100 KB and 10 MB: the same header segments and parties,
// then as many line groups (LIN, QTY, PRI) as the size needs. X12 and HL7
// messages of the same sizes (samples/lumo/standardsdictionaries.h) are
// parsed with the specific and with the generic set of their standard: an
// 850 with as many PO1/PID lines as the size needs, an ADT^A01 with as many
// NTE segments. Whole files of those standards, with CR LF after each
// segment, go through the generic sets that write CR LF: X12 interchanges
// of 500 order lines each, as many as the size needs, and an HL7 file of one
// batch of admissions of 20 NTE segments each, with its file and batch
// headers and trailers; the generic sets also write them back, whole. The
// worker
// parses each with parse() into a sink that counts the events, as a host
// that builds nothing would. The baseline finds the same separators ("+",
// ":", "=", "'") with memchr and keeps each field as a pointer and a length:
// it converts, checks and reports nothing, so it is the ceiling. The lean
// parse (see "The lean same-work baseline" below) decodes, splits, converts
// and reports the same events as the worker, for ORDERS, the 850 and the
// ADT^A01 with the specific and the generic set of each (the ORDERS message
// also goes through the EDIFACT generic set); a table gives each of those
// parses as multiples of the lean and the memchr times. The write
// parses the same message once into the tree the host builds
// (TreeBuildingHandler) and writes that tree back through the same worker
// many times, as a host that writes a message it holds. After the run each
// size's parse and write rates are printed as ratios to the baseline's and
// as nanoseconds per byte, which stay level from size to size when the cost
// is linear.
#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "countinghandler.h"
#include "dictionaryinfo.h"
#include "fihandler.h"
#include "nxdworkerfactory.h"
#include "ordersdictionary.h"
#include "standardsdictionaries.h"
#include "stddictionaryinfo.h"
#include "treebuildinghandler.h"
#include "vornlog.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An order message of at least size bytes.
std::string orderMessage(size_t size)
{
    std::string s = "UNH+REF=ORD0001:TYP=ORDERS'BGM+DOC=220:NUM=PO-4711'DTM+Q=137:D=20240315'"
                    "FTX+TXT=Deliver before noon'NAD+ROLE=BY:ID=5412345000013'CTA+NAME=Ann Smith'"
                    "NAD+ROLE=SU:ID=4012345500004'";
    char line[160];
    for (int n = 1; s.size() + 30 < size; ++n) {
        std::snprintf(line, sizeof line, "LIN+NUM=%d:ITEM=%013d'QTY+Q=%d:UNIT=PCE'PRI+AMT=%d.%02d'", n,
                      862141404 + n, n % 97 + 1, n % 500, n % 100);
        s += line;
    }
    s += "UNT+CNT=99:REF=ORD0001'";
    return s;
}

// An X12 850 of at least size bytes.
std::string x12Message(size_t size)
{
    std::string s = "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *240315*1200*^*00501*"
                    "000000001*0*P*:~GS*PO*SENDERAPP*RECEIVERAPP*20240315*1200*1*X*005010~ST*850*0001~"
                    "BEG*00*SA*PO-4711**20240315~";
    char line[160];
    for (int n = 1; s.size() + 40 < size; ++n) {
        std::snprintf(line, sizeof line, "PO1*%d*%d*EA*%d.%02d**UP*%012d~PID*F****WIDGET %d~", n, n % 97 + 1,
                      n % 500, n % 100, 345678 + n, n);
        s += line;
    }
    s += "CTT*1~SE*9*0001~GE*1*1~IEA*1*000000001~";
    return s;
}

// An HL7 ADT^A01 of at least size bytes.
std::string hl7Message(size_t size)
{
    std::string s = "MSH|^~\\&|ADMIT|GENHOSP|RECEIVER|CENTRAL|202403151200||ADT^A01^ADT_A01|MSG00001|P|2.5\r"
                    "EVN|A01|202403151155\rPID|1||123456^^^GENHOSP&1.2.3&ISO^MR~987654^^^STATE^SS||DOE^JOHN^A||"
                    "19800101|M\rPV1|1|I|WARD1^101^B\r";
    char line[160];
    for (int n = 1; s.size() + 40 < size; ++n) {
        std::snprintf(line, sizeof line, "NTE|%d||Note %d on file \\T\\ checked~second line %d\r", n, n, n);
        s += line;
    }
    return s;
}

// An X12 file of at least size bytes: interchanges of 500 order lines, CR
// LF after each segment.
std::string x12File(size_t size)
{
    std::string s;
    char text[400];
    for (int interchange = 1; s.size() < size; ++interchange) {
        std::snprintf(text, sizeof text,
                      "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *240315*1200*^*00501*"
                      "%09d*0*P*:~\r\nGS*PO*SENDERAPP*RECEIVERAPP*20240315*1200*%d*X*005010~\r\nST*850*0001~\r\n"
                      "BEG*00*SA*PO-%d**20240315~\r\n",
                      interchange, interchange, interchange);
        s += text;
        for (int n = 1; n <= 500 && s.size() + 40 < size; ++n) {
            std::snprintf(text, sizeof text, "PO1*%d*%d*EA*%d.%02d**UP*%012d~\r\nPID*F****WIDGET %d~\r\n", n,
                          n % 97 + 1, n % 500, n % 100, 345678 + n, n);
            s += text;
        }
        std::snprintf(text, sizeof text, "CTT*1~\r\nSE*9*0001~\r\nGE*1*%d~\r\nIEA*1*%09d~\r\n", interchange,
                      interchange);
        s += text;
    }
    return s;
}

// An HL7 file of at least size bytes: a batch of admissions of 20 notes
// each, segments ended by CR LF.
std::string hl7File(size_t size)
{
    std::string s = "FHS|^~\\&|ADMIT|GENHOSP|||202403151200||ADT0315.HL7\r\nBHS|^~\\&|ADMIT|GENHOSP|||202403151200\r\n";
    char text[400];
    int messages = 0;
    for (int n = 1; s.size() + 60 < size; ++n) {
        if (n % 20 == 1) {
            ++messages;
            std::snprintf(text, sizeof text,
                          "MSH|^~\\&|ADMIT|GENHOSP|RECEIVER|CENTRAL|202403151200||ADT^A01^ADT_A01|MSG%05d|P|2.5\r\n"
                          "EVN|A01|202403151155\r\nPID|1||%d^^^GENHOSP&1.2.3&ISO^MR||DOE^JOHN^A||19800101|M\r\n",
                          messages, 123456 + messages);
            s += text;
        }
        std::snprintf(text, sizeof text, "NTE|%d||Note %d on file \\T\\ checked~second line %d\r\n", n, n, n);
        s += text;
    }
    std::snprintf(text, sizeof text, "BTS|%d\r\nFTS|1\r\n", messages);
    return s + text;
}

enum Standard { ORDERS = 0, X12 = 1, HL7 = 2, X12_FILE = 3, HL7_FILE = 4 };

const std::string& message(size_t size, Standard standard = ORDERS)
{
    static std::map<std::pair<int, size_t>, std::string> messages;
    std::string& m = messages[{standard, size}];
    if (m.empty()) {
        switch (standard) {
        case X12: m = x12Message(size); break;
        case HL7: m = hl7Message(size); break;
        case X12_FILE: m = x12File(size); break;
        case HL7_FILE: m = hl7File(size); break;
        default: m = orderMessage(size); break;
        }
    }
    return m;
}

struct DescriptorReleaser {
    void operator()(DictionaryInfo* d) const
    {
        if (d) d->release();
    }
};
struct WorkerReleaser {
    void operator()(BitstreamWorker* w) const
    {
        if (w) w->release(true);
    }
};

std::map<std::string, double> gBytesPerSecond;

// The separators of each standard's messages, the segment terminator first.
const std::vector<char>& separatorsOf(Standard standard)
{
    static const std::vector<char> orders{'\'', '+', ':', '='};
    static const std::vector<char> x12{'~', '*', '^', ':'};
    static const std::vector<char> hl7{'\r', '|', '~', '^', '&'};
    static const std::vector<char> x12File{'\n', '\r', '~', '*', '^', ':'};
    static const std::vector<char> hl7File{'\n', '\r', '|', '~', '^', '&'};
    switch (standard) {
    case X12: return x12;
    case HL7: return hl7;
    case X12_FILE: return x12File;
    case HL7_FILE: return hl7File;
    default: return orders;
    }
}

void memchrSplit(benchmark::State& state, Standard standard)
{
    const std::string& s = message(static_cast<size_t>(state.range(0)), standard);
    const std::vector<char>& separators = separatorsOf(standard);
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    long long fields = 0;
    for (auto _ : state) {
        const char* p = begin;
        while (p < end) {
            // The nearest of the separators: each later search stops where
            // the nearest so far was found.
            const char* stop = static_cast<const char*>(std::memchr(p, separators[0], static_cast<size_t>(end - p)));
            if (!stop) stop = end;
            for (size_t i = 1; i < separators.size(); ++i)
                if (const char* q =
                        static_cast<const char*>(std::memchr(p, separators[i], static_cast<size_t>(stop - p))))
                    stop = q;
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(stop - p);
            ++fields;
            p = stop + 1;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
    state.counters["fields"] = benchmark::Counter(static_cast<double>(fields) / static_cast<double>(state.iterations()));
}

void MemchrSplit(benchmark::State& state) { memchrSplit(state, ORDERS); }
void X12MemchrSplit(benchmark::State& state) { memchrSplit(state, X12); }
void HL7MemchrSplit(benchmark::State& state) { memchrSplit(state, HL7); }
void X12FileMemchrSplit(benchmark::State& state) { memchrSplit(state, X12_FILE); }
void HL7FileMemchrSplit(benchmark::State& state) { memchrSplit(state, HL7_FILE); }

// Parses the message of the standard with the message set given.
void parseWith(benchmark::State& state, const DictBuilder& builder, int32_t messageIndex, Standard standard)
{
    VornLog::iEffectiveLogFilter = 0;
    static const unsigned short lumo[] = {'L', 'u', 'm', 'o', 0};
    BitstreamWorkerFactory* factory = nullptr;
    if (GetFactory(lumo, &factory) != 0) {
        state.SkipWithError("no Lumo factory");
        return;
    }
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> descriptor(factory->createDescriptor());
    builder.loadInto(*descriptor);
    static const VornNamedLogSource owner(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    std::unique_ptr<BitstreamWorker, WorkerReleaser> worker(factory->createBitstreamWorker(&owner));
    worker->setWireFormatDescriptor(descriptor.get());
    const std::string& s = message(static_cast<size_t>(state.range(0)), standard);
    ByteInputBuffer input(s);
    vornbench::CountingHandler sink;
    for (auto _ : state) {
        worker->initializeParse(1, nullptr, messageIndex);
        worker->setFIHandler(&sink);
        const int32_t parsed = worker->parse(&input, nullptr, 0, -1);
        if (parsed != static_cast<int32_t>(s.size())) {
            state.SkipWithError("the message was not parsed to its end");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(sink.events) / static_cast<double>(state.iterations()));
}

void parseWith(benchmark::State& state, const StandardSet& set, Standard standard)
{
    parseWith(state, set.builder, set.message, standard);
}
void OrdersGenericParse(benchmark::State& state) { parseWith(state, EdifactGeneric(), ORDERS); }
void X12Parse(benchmark::State& state) { parseWith(state, X12PurchaseOrder(), X12); }
void X12GenericParse(benchmark::State& state) { parseWith(state, X12Generic(), X12); }
void HL7Parse(benchmark::State& state) { parseWith(state, Hl7Admission(), HL7); }
void HL7GenericParse(benchmark::State& state) { parseWith(state, Hl7Generic(), HL7); }
void X12FileGenericParse(benchmark::State& state) { parseWith(state, X12Generic(L"<CR><LF>"), X12_FILE); }
void HL7FileGenericParse(benchmark::State& state) { parseWith(state, Hl7Generic(L"<CR><LF>"), HL7_FILE); }

// The tree of a message of the standard, built once by a parse with the
// message set given; then only writes are timed, each giving the message
// back less lostAtEnd bytes.
void writeWith(benchmark::State& state, const DictBuilder& builder, int32_t messageIndex, Standard standard,
               int32_t lostAtEnd)
{
    VornLog::iEffectiveLogFilter = 0;
    static const unsigned short lumo[] = {'L', 'u', 'm', 'o', 0};
    BitstreamWorkerFactory* factory = nullptr;
    if (GetFactory(lumo, &factory) != 0) {
        state.SkipWithError("no Lumo factory");
        return;
    }
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> descriptor(factory->createDescriptor());
    builder.loadInto(*descriptor);
    StdDictionaryInfo names;
    builder.loadInto(names);
    names.populateMaps();
    static const VornNamedLogSource owner(convertString(L"bench"), convertString(L"bench"), convertString(L"bench"));
    std::unique_ptr<BitstreamWorker, WorkerReleaser> worker(factory->createBitstreamWorker(&owner));
    worker->setWireFormatDescriptor(descriptor.get());
    const std::string& s = message(static_cast<size_t>(state.range(0)), standard);
    ByteInputBuffer input(s);
    TreeBuildingHandler sink(&names);
    sink.setWorker(worker.get());
    worker->initializeParse(1, nullptr, messageIndex);
    worker->setFIHandler(&sink);
    worker->parse(&input, nullptr, 0, -1);
    if (!sink.complete()) {
        state.SkipWithError("the message did not parse into a whole tree");
        return;
    }
    sink.tree().setWorker(worker.get());
    bool flag = false;
    worker->initializeWrite(nullptr, nullptr, nullptr, &flag);
    worker->setFIMessageTree(&sink.tree());
    int64_t bytes = 0;
    for (auto _ : state) {
        ByteOutputBuffer out;
        worker->write(&out, nullptr, 0);
        if (out.getLength() + lostAtEnd != static_cast<int32_t>(s.size())) {
            state.SkipWithError("the tree was not written back");
            break;
        }
        benchmark::DoNotOptimize(out.bytes().data());
        bytes += out.getLength();
    }
    state.SetBytesProcessed(bytes);
}

// The generic sets give a file back whole.
void X12FileGenericWrite(benchmark::State& state)
{
    const X12Generic set(L"<CR><LF>");
    writeWith(state, set.builder, set.message, X12_FILE, 0);
}
void HL7FileGenericWrite(benchmark::State& state)
{
    const Hl7Generic set(L"<CR><LF>");
    writeWith(state, set.builder, set.message, HL7_FILE, 0);
}

void LumoParse(benchmark::State& state)
{
    const OrdersDictionary orders;
    parseWith(state, orders.builder, orders.orders, ORDERS);
}

// The bytes written are the message less its last "'" (a write holds a
// delimiter back until more follows).
void LumoWrite(benchmark::State& state)
{
    const OrdersDictionary orders;
    writeWith(state, orders.builder, orders.orders, ORDERS, 1);
}

// --- The lean same-work baseline ------------------------------------------
//
// What the parse must at least do, written plainly: every byte decoded
// through ICU into one buffer of UTF-16 units, the segments, fields and
// components found by scanning that buffer, every value converted to the
// type its field has in the set (strings copied into the value, integers,
// decimals and dates read from the units) and the same events sent to the
// same counting sink through the same FIHandler interface. The message
// model is a small table per set, fixed for the messages generated here: it
// decides nothing at run time that the benchmark's messages do not need, so
// it is a floor for the plug-in, not a rival.

enum LeanType { L_STR, L_INT, L_DEC, L_DATE, L_TIME, L_DATETIME };

// A field of a specific set: a simple value, or a composite of parts (split
// by the next separator down, or, with width above 1, taking that many
// fields of its own level), repeating when a repetition separator splits it.
struct LeanField {
    LeanType type = L_STR;
    std::vector<LeanField> parts;
    bool repeats = false;
    int width = 1;
};
LeanField simple(LeanType t)
{
    LeanField f;
    f.type = t;
    return f;
}
LeanField composite(std::vector<LeanField> parts, bool repeats = false, int width = 1)
{
    LeanField f;
    f.parts = std::move(parts);
    f.repeats = repeats;
    f.width = width;
    return f;
}

using Span = std::u16string_view;

class LeanParser {
public:
    explicit LeanParser(FIHandler& sink) : iSink(sink)
    {
        UErrorCode status = U_ZERO_ERROR;
        iConverter = ucnv_open("UTF-8", &status);
    }
    ~LeanParser() { ucnv_close(iConverter); }

    // Decodes the whole input once.
    Span decode(const std::string& bytes)
    {
        iUnits.resize(bytes.size() + 1);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(iConverter, iUnits.data(), static_cast<int32_t>(iUnits.size()), bytes.data(),
                                        static_cast<int32_t>(bytes.size()), &status);
        return Span(iUnits.data(), static_cast<size_t>(n));
    }

    void start() { iSink.startElement(0, 3, iInfo, 0, 0, 0, 0, 0); }
    void end() { iSink.endElement(0, iInfo); }
    void value(LeanType type, Span text)
    {
        PWFData v;
        switch (type) {
        case L_STR: v = PWFData(units(text), static_cast<int32_t>(text.size()), LT_STRING, OWN_COPY); break;
        case L_DEC: v = PWFData(units(text), static_cast<int32_t>(text.size()), LT_DECIMAL, OWN_COPY); break;
        case L_INT: {
            long long n = 0;
            for (char16_t c : text) n = n * 10 + (c - u'0');
            v = PWFData(n);
            break;
        }
        default: {
            PWFDateTime d;
            size_t at = 0;
            auto digits = [&](size_t k) {
                int32_t n = 0;
                for (size_t i = 0; i < k && at < text.size(); ++i) n = n * 10 + (text[at++] - u'0');
                return n;
            };
            if (type != L_TIME) {
                d.year = digits(text.size() == 6 ? 2 : 4);
                d.month = digits(2);
                d.day = digits(2);
            }
            if (type != L_DATE) {
                d.hour = digits(2);
                d.minute = digits(2);
                d.second = 0;
                d.nanosecond = 0;
            }
            d.kind = type == L_DATE ? PWFDateTime::DATE : type == L_TIME ? PWFDateTime::TIME : PWFDateTime::DATETIME;
            v = PWFData(d);
        }
        }
        iSink.simpleElement(v, iEmpty, iEmpty, 1, iInfo, iInfo, iInfo, 0, 0, 0, 0, 0);
    }

    // The parts of text between separators, empty ones included.
    template <class F>
    static void split(Span text, char16_t separator, F&& each)
    {
        size_t from = 0;
        for (;;) {
            const size_t at = text.find(separator, from);
            each(text.substr(from, at == Span::npos ? Span::npos : at - from));
            if (at == Span::npos) return;
            from = at + 1;
        }
    }

    // A field of a specific set: separators[0] splits repetitions,
    // separators[1] composite parts, separators[2] the parts of a part.
    void field(const LeanField& f, Span text, const char16_t* separators)
    {
        if (text.empty()) return;
        if (f.repeats && separators[0]) {
            split(text, separators[0], [&](Span rep) { fieldOnce(f, rep, separators); });
            return;
        }
        fieldOnce(f, text, separators);
    }
    void fieldOnce(const LeanField& f, Span text, const char16_t* separators)
    {
        if (text.empty()) return;
        if (f.parts.empty()) return value(f.type, text);
        start();
        size_t i = 0;
        split(text, separators[1], [&](Span part) {
            if (i < f.parts.size()) {
                const char16_t inner[3] = {0, separators[2], 0};
                field(f.parts[i++], part, inner);
            }
        });
        end();
    }

    // A segment of a specific set: its fields after the tag, split by the
    // element separator. A composite of width n takes n fields at a time.
    void segment(const std::vector<LeanField>& fields, Span text, char16_t element, const char16_t* separators)
    {
        start();
        size_t i = 0;
        std::vector<Span>& group = iGroup;
        group.clear();
        split(text, element, [&](Span part) {
            while (i < fields.size() && fields[i].width > 1) {
                group.push_back(part);
                if (group.size() < static_cast<size_t>(fields[i].width)) return;
                start();
                for (size_t k = 0; k < group.size(); ++k)
                    if (!group[k].empty()) value(fields[i].parts[k].type, group[k]);
                end();
                group.clear();
                return;  // a group repeats to the end of the segment
            }
            if (i < fields.size()) field(fields[i++], part, separators);
        });
        end();
    }

    // A segment of a generic set: its tag, then elements, repetitions,
    // components (and subcomponents), each a start and end around what it
    // holds, empty ones sending nothing.
    void genericSegment(Span tag, Span text, const char16_t* separators, int levels)
    {
        start();
        value(L_STR, tag);
        genericLevel(text, separators, levels);
        end();
    }
    void genericLevel(Span text, const char16_t* separators, int levels)
    {
        split(text, separators[0], [&](Span part) {
            if (part.empty()) return;
            if (levels == 1) return value(L_STR, part);
            start();
            genericLevel(part, separators + 1, levels - 1);
            end();
        });
    }

    void message(bool begin)
    {
        if (begin) {
            iSink.startMessage(iInfo);
            int32_t id = 0;
            iSink.startMessageContent(id, 6, iInfo, -1, 0, 0, -1);
        } else {
            iSink.endMessageContent(0, iInfo);
            iSink.endMessage(iInfo);
        }
    }

private:
    static const unsigned short* units(Span s) { return reinterpret_cast<const unsigned short*>(s.data()); }

    FIHandler& iSink;
    UConverter* iConverter = nullptr;
    std::u16string iUnits;
    std::vector<Span> iGroup;
    WorkerInfoPtr iInfo;
    VornWstring iEmpty;
};

// Segments of text ended by the terminator, line breaks between them
// skipped; each handed over as tag and rest (after the first separator).
template <class F>
void leanSegments(Span text, char16_t terminator, char16_t separator, F&& each)
{
    size_t from = 0;
    while (from < text.size()) {
        while (from < text.size() && (text[from] == u'\r' || text[from] == u'\n') && text[from] != terminator) ++from;
        if (from >= text.size()) break;
        size_t at = text.find(terminator, from);
        if (at == Span::npos) at = text.size();
        const Span segment = text.substr(from, at - from);
        const size_t cut = segment.find(separator);
        each(segment.substr(0, cut), cut == Span::npos ? Span() : segment.substr(cut + 1));
        from = at + 1;
    }
}

void leanOrders(LeanParser& p, Span text)
{
    static const std::map<std::u16string, std::map<std::u16string, LeanType>> model = {
        {u"UNH", {{u"REF", L_STR}, {u"TYP", L_STR}}},  {u"BGM", {{u"DOC", L_INT}, {u"NUM", L_STR}}},
        {u"DTM", {{u"Q", L_INT}, {u"D", L_DATE}}},     {u"FTX", {{u"TXT", L_STR}}},
        {u"RFF", {{u"REF", L_STR}}},                   {u"NAD", {{u"ROLE", L_STR}, {u"ID", L_STR}}},
        {u"CTA", {{u"NAME", L_STR}}},                  {u"LIN", {{u"NUM", L_INT}, {u"ITEM", L_STR}}},
        {u"QTY", {{u"Q", L_DEC}, {u"UNIT", L_STR}}},   {u"PRI", {{u"AMT", L_DEC}}},
        {u"UNT", {{u"CNT", L_INT}, {u"REF", L_STR}}}};
    p.message(true);
    leanSegments(text, u'\'', u'+', [&](Span tag, Span rest) {
        const auto fields = model.find(std::u16string(tag));
        if (fields == model.end()) return;
        p.start();
        LeanParser::split(rest, u':', [&](Span field) {
            const size_t eq = field.find(u'=');
            if (eq == Span::npos) return;
            const auto f = fields->second.find(std::u16string(field.substr(0, eq)));
            if (f != fields->second.end()) p.value(f->second, field.substr(eq + 1));
        });
        p.end();
    });
    p.message(false);
}

// The X12 ISA segment: its tag, then the 103 characters after it as one
// value; the rest of the text follows its terminator.
Span leanIsa(LeanParser& p, Span text, bool generic)
{
    if (text.size() < 106 || text.substr(0, 3) != u"ISA") return text;
    p.start();
    if (generic) {
        // A generic set's ISA is a segment of its own with one value.
    }
    p.value(L_STR, text.substr(3, 103));
    p.end();
    return text.substr(106);
}

void leanX12(LeanParser& p, Span text, bool generic)
{
    static const std::map<std::u16string, std::vector<LeanField>> model = {
        {u"GS",
         {simple(L_STR), simple(L_STR), simple(L_STR), simple(L_DATE), simple(L_TIME), simple(L_INT), simple(L_STR),
          simple(L_STR)}},
        {u"ST", {simple(L_INT), simple(L_STR)}},
        {u"BEG", {simple(L_STR), simple(L_STR), simple(L_STR), simple(L_STR), simple(L_DATE)}},
        {u"PO1",
         {simple(L_STR), simple(L_DEC), simple(L_STR), simple(L_DEC), simple(L_STR),
          composite({simple(L_STR), simple(L_STR)}, true, 2)}},
        {u"PID", {simple(L_STR), simple(L_STR), simple(L_STR), simple(L_STR), simple(L_STR)}},
        {u"CTT", {simple(L_INT), simple(L_DEC)}},
        {u"SE", {simple(L_INT), simple(L_STR)}},
        {u"GE", {simple(L_INT), simple(L_INT)}},
        {u"IEA", {simple(L_INT), simple(L_STR)}}};
    static const char16_t separators[] = {u'*', u'^', u':', 0};
    p.message(true);
    while (!text.empty()) {
        while (!text.empty() && (text[0] == u'\r' || text[0] == u'\n')) text.remove_prefix(1);
        const Span rest = leanIsa(p, text, generic);
        if (rest.size() == text.size()) break;
        // Up to the next interchange: the segments of this one.
        size_t next = rest.find(u"ISA*");
        const Span body = rest.substr(0, next);
        leanSegments(body, u'~', u'*', [&](Span tag, Span fields) {
            if (generic) return p.genericSegment(tag, fields, separators, 3);
            const auto shape = model.find(std::u16string(tag));
            if (shape != model.end()) p.segment(shape->second, fields, u'*', separators + 1);
        });
        text = next == Span::npos ? Span() : rest.substr(next);
    }
    p.message(false);
}

void leanHl7(LeanParser& p, Span text, bool generic)
{
    const LeanField hd = composite({simple(L_STR), simple(L_STR), simple(L_STR)});
    const LeanField cx = composite({simple(L_STR), simple(L_STR), simple(L_STR),
                                    composite({simple(L_STR), simple(L_STR), simple(L_STR)}), simple(L_STR)},
                                   true);
    const LeanField xpn = composite({composite({simple(L_STR), simple(L_STR)}), simple(L_STR), simple(L_STR),
                                     simple(L_STR), simple(L_STR)},
                                    true);
    LeanField comment = simple(L_STR);
    comment.repeats = true;
    const std::map<std::u16string, std::vector<LeanField>> model = {
        {u"MSH",
         {hd, hd, hd, hd, simple(L_DATETIME), simple(L_STR), composite({simple(L_STR), simple(L_STR), simple(L_STR)}),
          simple(L_STR), simple(L_STR), simple(L_STR)}},
        {u"EVN", {simple(L_STR), simple(L_DATETIME)}},
        {u"PID",
         {simple(L_INT), simple(L_STR), cx, simple(L_STR), xpn, simple(L_STR), simple(L_DATE), simple(L_STR)}},
        {u"PV1", {simple(L_INT), simple(L_STR), composite({simple(L_STR), simple(L_STR), simple(L_STR)})}},
        {u"NTE", {simple(L_INT), simple(L_STR), comment}}};
    static const char16_t separators[] = {u'|', u'~', u'^', u'&', 0};
    p.message(true);
    leanSegments(text, u'\r', u'|', [&](Span tag, Span fields) {
        const bool header = tag == u"MSH" || tag == u"FHS" || tag == u"BHS";
        if (header) {
            // The field separator, then the encoding characters, then the
            // fields.
            const size_t cut = fields.find(u'|');
            p.start();
            p.value(L_STR, Span(u"|"));
            p.value(L_STR, fields.substr(0, cut));
            fields = cut == Span::npos ? Span() : fields.substr(cut + 1);
            if (generic) {
                p.genericLevel(fields, separators, 4);
            } else {
                const auto shape = model.find(std::u16string(tag));
                size_t i = 0;
                LeanParser::split(fields, u'|', [&](Span part) {
                    if (i < shape->second.size()) p.field(shape->second[i++], part, separators + 1);
                });
            }
            p.end();
            return;
        }
        if (generic) return p.genericSegment(tag, fields, separators, 4);
        const auto shape = model.find(std::u16string(tag));
        if (shape != model.end()) p.segment(shape->second, fields, u'|', separators + 1);
    });
    p.message(false);
}

void leanParse(benchmark::State& state, Standard standard, bool generic)
{
    const std::string& s = message(static_cast<size_t>(state.range(0)), standard);
    vornbench::CountingHandler sink;
    LeanParser parser(sink);
    for (auto _ : state) {
        const Span text = parser.decode(s);
        switch (standard) {
        case X12:
        case X12_FILE: leanX12(parser, text, generic); break;
        case HL7:
        case HL7_FILE: leanHl7(parser, text, generic); break;
        default:
            if (generic) {
                static const char16_t separators[] = {u'+', u'*', u':', 0};
                parser.message(true);
                leanSegments(text, u'\'', u'+', [&](Span tag, Span fields) {
                    parser.genericSegment(tag, fields, separators, 3);
                });
                parser.message(false);
            } else {
                leanOrders(parser, text);
            }
        }
        benchmark::DoNotOptimize(sink.checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(sink.events) / static_cast<double>(state.iterations()));
}

void OrdersLean(benchmark::State& state) { leanParse(state, ORDERS, false); }
void OrdersGenericLean(benchmark::State& state) { leanParse(state, ORDERS, true); }
void X12Lean(benchmark::State& state) { leanParse(state, X12, false); }
void X12GenericLean(benchmark::State& state) { leanParse(state, X12, true); }
void HL7Lean(benchmark::State& state) { leanParse(state, HL7, false); }
void HL7GenericLean(benchmark::State& state) { leanParse(state, HL7, true); }

const int64_t kSizes[] = {1 << 10, 100 << 10, 10 << 20};

void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t size : kSizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(MemchrSplit)->Apply(sizes);
BENCHMARK(LumoParse)->Apply(sizes);
BENCHMARK(OrdersLean)->Apply(sizes);
BENCHMARK(OrdersGenericParse)->Apply(sizes);
BENCHMARK(OrdersGenericLean)->Apply(sizes);
BENCHMARK(LumoWrite)->Apply(sizes);
BENCHMARK(X12MemchrSplit)->Apply(sizes);
BENCHMARK(X12Parse)->Apply(sizes);
BENCHMARK(X12Lean)->Apply(sizes);
BENCHMARK(X12GenericParse)->Apply(sizes);
BENCHMARK(X12GenericLean)->Apply(sizes);
BENCHMARK(HL7MemchrSplit)->Apply(sizes);
BENCHMARK(HL7Parse)->Apply(sizes);
BENCHMARK(HL7Lean)->Apply(sizes);
BENCHMARK(HL7GenericParse)->Apply(sizes);
BENCHMARK(HL7GenericLean)->Apply(sizes);
BENCHMARK(X12FileMemchrSplit)->Apply(sizes);
BENCHMARK(X12FileGenericParse)->Apply(sizes);
BENCHMARK(X12FileGenericWrite)->Apply(sizes);
BENCHMARK(HL7FileMemchrSplit)->Apply(sizes);
BENCHMARK(HL7FileGenericParse)->Apply(sizes);
BENCHMARK(HL7FileGenericWrite)->Apply(sizes);

// Prints as usual and keeps each benchmark's bytes per second for the
// ratios printed at the end: the median when repetitions are asked for,
// else the one run.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                gBytesPerSecond[name] = rate->second.value;
                iMedian[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !iMedian[name]) {
                gBytesPerSecond[name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, bool> iMedian;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-10s %12s %12s %12s %10s %10s %12s %12s\n", "size", "parse MB/s", "write MB/s", "memchr MB/s",
                "memchr/p", "memchr/w", "parse ns/B", "write ns/B");
    for (int64_t size : kSizes) {
        const std::string arg = "/" + std::to_string(size);
        auto parse = gBytesPerSecond.find("LumoParse" + arg);
        auto write = gBytesPerSecond.find("LumoWrite" + arg);
        auto split = gBytesPerSecond.find("MemchrSplit" + arg);
        if (parse == gBytesPerSecond.end() || write == gBytesPerSecond.end() || split == gBytesPerSecond.end() ||
            parse->second <= 0 || write->second <= 0)
            continue;
        std::printf("%-10lld %12.1f %12.1f %12.1f %10.1f %10.1f %12.2f %12.2f\n",
                    static_cast<long long>(message(size).size()), parse->second / 1e6, write->second / 1e6,
                    split->second / 1e6, split->second / parse->second, split->second / write->second,
                    1e9 / parse->second, 1e9 / write->second);
    }

    // The six parses held to the lean baseline and the memchr split: each
    // as parse time over lean time (x lean) and over split time (x memchr).
    struct LeanRow {
        const char* parse;
        const char* lean;
        const char* split;
        Standard standard;
    } leanRows[] = {{"LumoParse", "OrdersLean", "MemchrSplit", ORDERS},
                    {"OrdersGenericParse", "OrdersGenericLean", "MemchrSplit", ORDERS},
                    {"X12Parse", "X12Lean", "X12MemchrSplit", X12},
                    {"X12GenericParse", "X12GenericLean", "X12MemchrSplit", X12},
                    {"HL7Parse", "HL7Lean", "HL7MemchrSplit", HL7},
                    {"HL7GenericParse", "HL7GenericLean", "HL7MemchrSplit", HL7}};
    std::printf("\n%-20s %-10s %10s %10s %12s %9s %9s %10s\n", "parse", "size", "MB/s", "lean MB/s", "memchr MB/s",
                "x lean", "x memchr", "ns/B");
    for (const LeanRow& row : leanRows) {
        for (int64_t size : kSizes) {
            const std::string arg = "/" + std::to_string(size);
            auto parse = gBytesPerSecond.find(row.parse + arg);
            auto lean = gBytesPerSecond.find(row.lean + arg);
            auto split = gBytesPerSecond.find(row.split + arg);
            if (parse == gBytesPerSecond.end() || lean == gBytesPerSecond.end() || split == gBytesPerSecond.end() ||
                parse->second <= 0)
                continue;
            std::printf("%-20s %-10lld %10.1f %10.1f %12.1f %9.1f %9.1f %10.2f\n", row.parse,
                        static_cast<long long>(message(static_cast<size_t>(size), row.standard).size()),
                        parse->second / 1e6, lean->second / 1e6, split->second / 1e6, lean->second / parse->second,
                        split->second / parse->second, 1e9 / parse->second);
        }
    }

    struct Row {
        const char* parse;
        const char* split;
        Standard standard;
    } rows[] = {{"X12FileGenericParse", "X12FileMemchrSplit", X12_FILE},
                {"X12FileGenericWrite", "X12FileMemchrSplit", X12_FILE},
                {"HL7FileGenericParse", "HL7FileMemchrSplit", HL7_FILE},
                {"HL7FileGenericWrite", "HL7FileMemchrSplit", HL7_FILE}};
    std::printf("\n%-20s %-10s %12s %12s %10s %12s\n", "parse or write", "size", "MB/s", "memchr MB/s", "memchr/x",
                "ns/B");
    for (const Row& row : rows) {
        for (int64_t size : kSizes) {
            const std::string arg = "/" + std::to_string(size);
            auto parse = gBytesPerSecond.find(row.parse + arg);
            auto split = gBytesPerSecond.find(row.split + arg);
            if (parse == gBytesPerSecond.end() || split == gBytesPerSecond.end() || parse->second <= 0) continue;
            std::printf("%-20s %-10lld %12.1f %12.1f %10.1f %12.2f\n", row.parse,
                        static_cast<long long>(message(static_cast<size_t>(size), row.standard).size()),
                        parse->second / 1e6, split->second / 1e6, split->second / parse->second, 1e9 / parse->second);
        }
    }
    return 0;
}
