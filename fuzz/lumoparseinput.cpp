#include "lumoparseinput.h"

#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "dictionaryinfo.h"
#include "fihandler.h"
#include "hostmessages.h"
#include "hosttext.h"
#include "hostwrite.h"
#include "messagetree.h"
#include "nxdworkerfactory.h"
#include "ordersdictionary.h"
#include "standardsdictionaries.h"
#include "treebuildinghandler.h"
#include "treeedits.h"
#include "vornexception.h"
#include "vornlog.h"
#include "writerules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "lumoParseInput: %s\n", what);
    std::abort();
}

// The bytes to parse where they are, as a host hands over its own buffer.
// They end where the block the fuzzer allocated for them ends (or a block
// of exactly their size), so a read past them still shows under the
// sanitizers.
class BorrowedInput final : public BitstreamBuffer {
public:
    BorrowedInput(const unsigned char* bytes, size_t length) : iBytes(bytes), iLength(static_cast<int32_t>(length))
    {
        if (length > static_cast<size_t>(INT32_MAX)) broken("an input over 2 GB");
    }
    const void* getData(int32_t offset) const override
    {
        return offset < 0 || offset >= iLength ? nullptr : iBytes + offset;
    }
    const void* getData(int32_t* available, int32_t offset) const override
    {
        const void* data = getData(offset);
        if (data && available) *available = iLength - offset;
        return data;
    }
    int32_t getLength() const override { return iLength; }

private:
    const unsigned char* iBytes;
    int32_t iLength;
};

// Checks that the events nest: every end closes a start, values arrive
// inside a node, and a parse that did not fail ended its message.
class CheckingHandler : public FIHandler {
public:
    int depth = 0;
    bool messageStarted = false;
    bool messageEnded = false;

    void startMessage(const WorkerInfoPtr&) override
    {
        if (messageStarted && depth > 0) return;  // an embedded message's
        messageStarted = true;
    }
    void endMessage(const WorkerInfoPtr&) override
    {
        if (depth != 0) broken("endMessage inside an open node");
        messageEnded = true;
    }
    bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override
    {
        open();
        return true;
    }
    bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t) override
    {
        open();
        return true;
    }
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override
    {
        open();
        return true;
    }
    void endMessageContent(int32_t, const WorkerInfoPtr&) override { close(); }
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override { close(); }
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { close(); }
    void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
    {
        open();
    }
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        open();
    }
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override
    {
        open();
    }
    void endElement(int32_t, const WorkerInfoPtr&) override { close(); }
    void endElement(const unsigned short*, const WorkerInfoPtr&) override { close(); }
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { close(); }
    void startEmbeddedMessage() override {}
    void startEmbeddedMessage(int& id) override { id = -1; }
    void endEmbeddedMessage(bool, bool) override {}
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t) override { touch(value); }
    void simpleElement(const PWFData& value, const VornWstring&, const VornWstring&, unsigned short,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                       int32_t, int32_t) override
    {
        touch(value);
    }
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}

private:
    void open() { ++depth; }
    void close()
    {
        if (depth == 0) broken("an end without its start");
        --depth;
    }
    // Reads the whole value (the object, and its units or bytes), so that a
    // value pointing at freed or foreign memory shows under the sanitizers.
    static void touch(const PWFData& value)
    {
        unsigned sum = static_cast<unsigned>(value.getDataLogicalType());
        if (const unsigned short* units = value.getStringValue())
            for (int32_t i = 0; i < value.getStringLength(); ++i) sum += units[i];
        if (value.getDataLogicalType() == LT_BINARY && !value.isNull()) {
            const unsigned char* bytes = value.getBinaryValue();
            for (int32_t i = 0; i < value.getDataLength(); ++i) sum += bytes[i];
        }
        volatile unsigned read = sum;
        (void)read;
    }
};

// Tagged Fixed Length and Tagged Encoded Length: MT (A of 3, B integer of
// 4, C repeated with D of 2 and a group terminator "!") and ME (A repeated,
// C with D, two-character length fields with one extra character).
DictBuilder lengthsDictionary(int32_t& mt, int32_t& me)
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", 4);
    b.messageSetProperty(L"Tag Length", int64_t{0});
    b.messageSetProperty(L"Escape Character", L"?");
    const int32_t str = b.simpleType(L"string", LT_STRING);
    const int32_t num = b.simpleType(L"integer", LT_INTEGER);
    const int32_t msgT = b.complexType(L"MsgT", 5);
    const int32_t ct = b.complexType(L"CT", 5);
    const int32_t msgE = b.complexType(L"MsgE", 5);
    const int32_t ce = b.complexType(L"CE", 5);
    const int32_t a = b.element(L"A", str);
    const int32_t n = b.element(L"N", num);
    const int32_t d = b.element(L"D", str);
    const int32_t c = b.element(L"C", ct);
    const int32_t c2 = b.element(L"CE1", ce);
    const int32_t q = b.element(L"Q", str);
    b.tagProperty(q, L"Tag", L"Q");
    b.tagProperty(q, L"Length", 1);
    mt = b.message(L"MT", msgT);
    me = b.message(L"ME", msgE);
    auto member = [&](int32_t type, int32_t element, const wchar_t* tag, int32_t mn, int32_t mx, int64_t length) {
        const int32_t m = b.member(type, element, mn, mx);
        b.memberProperty(m, L"Tag", tag);
        b.memberProperty(m, L"Length", length);
        return m;
    };
    const int32_t lengthOfD = member(msgT, n, L"N", 0, 1, 2);
    member(msgT, a, L"A", 0, 1, 3);
    member(msgT, c, L"C", 0, -1, 0);
    b.memberProperty(member(ct, d, L"D", 1, 1, 0), L"Length Reference", lengthOfD);
    member(msgE, a, L"A", 0, -1, 0);
    member(msgE, c2, L"C", 0, 1, 0);
    member(ce, d, L"D", 1, 1, 0);
    for (int32_t t : {msgT, ct, msgE, ce}) b.typeProperty(t, L"Tag Data Separator", L"=");
    b.typeProperty(msgT, L"Data Element Separation", 1);
    b.typeProperty(ct, L"Data Element Separation", 1);
    b.typeProperty(ct, L"Group Terminator", L"!");
    b.typeProperty(msgE, L"Data Element Separation", 7);
    b.typeProperty(ce, L"Data Element Separation", 7);
    b.typeProperty(msgE, L"Length Of Encoded Length", 2);
    b.typeProperty(msgE, L"Extra Chars In Encoded Length", 1);
    b.typeProperty(ce, L"Length Of Encoded Length", 2);
    return b;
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

struct Fixture {
    BitstreamWorkerFactory* factory = nullptr;
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> orders;
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> lengths;
    int32_t ordersIndex = -1, mt = -1, me = -1;
    // The EDIFACT, X12 and HL7 samples, generic and specific, in that order,
    // then the three generic sets writing CR LF after each segment.
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> standards[9];
    int32_t standardIndex[9] = {};
    VornNamedLogSource owner{convertString(L"fuzz"), convertString(L"fuzz"), convertString(L"fuzz")};

    Fixture()
    {
        VornLog::iEffectiveLogFilter = 0;
        static const unsigned short lumo[] = {'L', 'u', 'm', 'o', 0};
        if (GetFactory(lumo, &factory) != 0 || !factory) broken("no factory");
        OrdersDictionary o;
        ordersIndex = o.orders;
        orders.reset(factory->createDescriptor());
        o.builder.loadInto(*orders);
        lengths.reset(factory->createDescriptor());
        lengthsDictionary(mt, me).loadInto(*lengths);
        load(0, EdifactGeneric());
        load(1, EdifactInvoic());
        load(2, X12Generic());
        load(3, X12PurchaseOrder());
        load(4, Hl7Generic());
        load(5, Hl7Admission());
        load(6, EdifactGeneric(L"<CR><LF>"));
        load(7, X12Generic(L"<CR><LF>"));
        load(8, Hl7Generic(L"<CR><LF>"));
    }

    // One worker per descriptor, made on first use and kept for every later
    // input, as a host keeps its workers from message to message: the set-up
    // of a worker (its converters, its parser and writer) is then paid once,
    // not per input, and every input also tests that a worker stays usable
    // after whatever the inputs before it did.
    BitstreamWorker& worker(const DictionaryInfo* descriptor)
    {
        for (auto& kept : workers)
            if (kept.first == descriptor) return *kept.second;
        std::unique_ptr<BitstreamWorker, WorkerReleaser> made(factory->createBitstreamWorker(&owner));
        made->setWireFormatDescriptor(descriptor);
        workers.emplace_back(descriptor, std::move(made));
        return *workers.back().second;
    }
    std::vector<std::pair<const DictionaryInfo*, std::unique_ptr<BitstreamWorker, WorkerReleaser>>> workers;

    void load(int i, const StandardSet& set)
    {
        standards[i].reset(factory->createDescriptor());
        set.builder.loadInto(*standards[i]);
        standardIndex[i] = set.message;
    }

    // Two tree-building sinks per set (a round trip's first and second read,
    // whose trees are compared), as a host keeps its tree from message to
    // message: what the set's dictionary says of each kind of node is then
    // worked out once, not for every input. Empty between uses (EmptiedSink).
    TreeBuildingHandler& sink(int set, int read)
    {
        std::unique_ptr<KeptSink>& kept = sinks[set][read];
        if (!kept) kept.reset(new KeptSink{TreeBuildingHandler(standards[set]->getBaseDictionary())});
        return kept->sink;
    }
    // The sink as a member, so that it is destroyed as what it is.
    struct KeptSink {
        TreeBuildingHandler sink;
    };
    std::unique_ptr<KeptSink> sinks[9][2];
};

// Empties a sink when it goes, however the round trip ends, so that an input
// ends holding no more memory than it started with (the fuzzer runs again
// every input that does, looking for a leak).
struct EmptiedSink {
    TreeBuildingHandler& sink;
    ~EmptiedSink() { sink.reset(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Whether every name in the tree is whole where the writer reads it: the
// host hands a node's name on as a text that ends at its first zero, so a
// segment a specific set does not model whose tag holds a zero is written
// with the tag cut there (none at all for a tag that starts with one), and
// reads back as another segment.
bool namesAreWhole(const MessageTree& tree)
{
    for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
        const VornWstring* name = tree.fields(id).name;
        if (!name) continue;
        for (unsigned int i = 0; i < name->length(); ++i)
            if (name->c_str()[i] == 0) return false;
    }
    return true;
}

// Whether no self-defined segment's tag begins as a service segment's: the
// writer writes such a tag as it is (a specific set reads "\tMSH|A" as a
// segment "MSH" it does not model, the tab before its tag being layout), and
// what it writes then reads as the service segment, with its own rules.
bool selfDefinedTagsAreNotServiceTags(const MessageTree& tree)
{
    static const std::u16string_view serviceTags[] = {u"UNA", u"ISA", u"MSH", u"FHS", u"BHS"};
    for (MessageTree::NodeId id = 0; id < tree.nodeCount(); ++id) {
        const MessageTreeFields fields = tree.fields(id);
        if (fields.category != 0 || fields.memberIndex >= 0 || fields.tagIndex >= 0 || !fields.name) continue;
        const std::u16string_view name(reinterpret_cast<const char16_t*>(fields.name->c_str()), fields.name->length());
        for (const std::u16string_view tag : serviceTags)
            if (name.substr(0, tag.size()) == tag) return false;
    }
    return true;
}

// Whether a write failed on a date-time value that it would not write as
// the date it is: the writer's refusal of a value that its format would
// give as another date (a lenient read takes year 0000 for the year before
// year 1, which yyyyMMdd cannot write), or the converter's of a value the
// date library read in its Julian calendar (29 February 1000) that is no
// Gregorian date. Both are numbered errors a parse's tree may meet.
bool refusesADate(const VornException& e)
{
    if (e.messageNumber() != 0x40001547 || e.nestedItemCount() != 1) return false;
    const VornLog::ComplexItem& cause = *e.nestedItem(0);
    if (cause.messageNumber() == 0xC0001705) return true;  // the converter's invalid date-time
    const std::vector<std::string> texts = cause.insertTexts();
    return cause.messageNumber() == 0x40001547 && !texts.empty() &&
           texts[0] == "A date-time value cannot be written in its format as the same date";
}

// Parses bytes with the set at index into sink and writes the tree back
// into written; false when the parse ends in a numbered error or the write
// refuses a date-time (refusesADate). distinct,
// when given, tells whether the tree's markup is unambiguous.
bool parseAndWrite(Fixture& f, int set, TreeBuildingHandler& sink, const BitstreamBuffer& input, std::string& written,
                   bool* distinct = nullptr)
{
    BitstreamWorker* worker = &f.worker(f.standards[set].get());
    // The host places the nodes in the message set, as the writer needs.
    try {
        worker->initializeParse(1, nullptr, f.standardIndex[set]);
        worker->setFIHandler(&sink);
        worker->parse(&input, nullptr, 0, -1);
    } catch (const VornException&) {
        return false;
    }
    if (!sink.complete()) broken("a parse without a failure left its tree open");
    if (distinct)
        *distinct = lumoMarkupIsDistinct(sink.tree()) && namesAreWhole(sink.tree()) &&
                    selfDefinedTagsAreNotServiceTags(sink.tree());
    ByteOutputBuffer out;
    sink.tree().setWorker(worker);
    try {
        bool flag = false;
        worker->initializeWrite(nullptr, nullptr, nullptr, &flag);
        // The host's write: a node of the parse the writer passes by is a
        // loss that a second write, of the shorter file, would not show.
        writeMessageTree(*worker, sink.tree(), &out);
    } catch (const VornException& e) {
        if (e.messageNumber() == HOST_TREE_NOT_WRITTEN) {
            // A segment whose tag the host's name cut at a zero may read,
            // as cut, as a member's where no release can go before it: the
            // writer leaves it for the host's check (README).
            if (!namesAreWhole(sink.tree())) return false;
            broken("a write left nodes of a parsed tree out");
        }
        if (refusesADate(e)) return false;
        broken("the tree of a parse cannot be written");
    }
    written = out.text();
    return true;
}

// What the set at index parses is written back; when its markup is
// unambiguous that must parse to the tree it was written from, and write to
// the same bytes again. The first write need not give the input back (a
// specific set writes values in its own forms and drops empty positions at
// the end of a segment), but what it gives is in those forms already, and
// reads as the tree it came from: a write that changes the tree would
// otherwise go unseen wherever the changed tree writes the same bytes. A
// specific set reads a segment it does not model as a self-defined element,
// which must come back where it stood.
void roundTrip(Fixture& f, int set, const BitstreamBuffer& input)
{
    std::string first, second;
    bool distinct = true;
    const EmptiedSink firstRead{f.sink(set, 0)}, secondRead{f.sink(set, 1)};
    if (!parseAndWrite(f, set, firstRead.sink, input, first, &distinct) || !distinct) return;
    // A block of the written file's size, for a read past its end to show.
    const ByteInputBuffer written(std::vector<unsigned char>(first.begin(), first.end()));
    if (!parseAndWrite(f, set, secondRead.sink, written, second)) broken("what a write gave does not parse");
    const std::string difference = treeDifference(firstRead.sink.tree(), secondRead.sink.tree());
    if (!difference.empty()) {
        std::fprintf(stderr, "lumoParseInput: %s\n", difference.c_str());
        broken("a written file does not read as the tree it was written from");
    }
    if (second != first) broken("a written file is not written back as it is");
}

// The set of each round-trip mode's tree, for the write rules.
WriteFormat formatOf(int set)
{
    static const WriteFormat formats[] = {WriteFormat::EDIFACT_GENERIC, WriteFormat::EDIFACT_SPECIFIC,
                                          WriteFormat::X12_GENERIC,     WriteFormat::X12_SPECIFIC,
                                          WriteFormat::HL7_GENERIC,     WriteFormat::HL7_SPECIFIC};
    return formats[set];
}

[[noreturn]] void editFinding(const char* what, const std::vector<std::string>& edits, const std::string& written,
                              const std::string& detail);

// The input after its edit bytes, for the shares of a run.
struct EditInput {
    const uint8_t* bytes;
    size_t size;
};

[[noreturn]] void editFinding(const char* what, const std::vector<std::string>& edits, const std::string& written,
                              const std::string& detail)
{
    for (const std::string& edit : edits) std::fprintf(stderr, "edit: %s\n", edit.c_str());
    std::fprintf(stderr, "written: %s\n", quotedUtf8(written).c_str());
    // Whole: a name the parse read may hold a zero, shown as \u0000.
    std::string shown;
    for (char c : detail) shown += c ? std::string(1, c) : std::string("\\u0000");
    if (!shown.empty()) std::fprintf(stderr, "%s\n", shown.c_str());
    broken(what);
}

// The edit mode: what the set at index parses is edited as a host edits
// it (treeedits.h) and written through the host's checked write. The
// write may fail with a numbered error the README lists for host data;
// when it succeeds, what it wrote must parse again with the same set, to
// its end, to the edited tree, but for the differences the README's write
// rules allow at the nodes they are about (writerules.h).
void editRoundTrip(Fixture& f, int set, const BitstreamBuffer& input, EditScript& script, EditInput raw)
{
    const EmptiedSink firstRead{f.sink(set, 0)}, secondRead{f.sink(set, 1)};
    BitstreamWorker* worker = &f.worker(f.standards[set].get());
    try {
        worker->initializeParse(1, nullptr, f.standardIndex[set]);
        worker->setFIHandler(&firstRead.sink);
        worker->parse(&input, nullptr, 0, -1);
    } catch (const VornException&) {
        return;
    }
    if (!firstRead.sink.complete()) broken("a parse without a failure left its tree open");
    EditedTree edited;
    editTree(firstRead.sink.tree(), script, edited);
    const std::vector<std::string>& edits = edited.edits;
    edited.tree.setWorker(worker);
    ByteOutputBuffer out;
    WriteContext context(formatOf(set));
    auto finish = [&](const EditVerdict& v, const std::string& written) {
        if (v.finding) editFinding(v.finding, edits, written, v.detail);
        recordEditOutcome("lumo", edited, raw.bytes, raw.size, v.outcome, v.rules);
    };
    try {
        bool flag = false;
        worker->initializeWrite(nullptr, nullptr, nullptr, &flag);
        writeMessageTree(*worker, edited.tree, &out);
    } catch (const VornException& e) {
        finish(judgeRefusal(context, e), "");
        return;
    }
    const std::string written = out.text();
    const ByteInputBuffer again(std::vector<unsigned char>(written.begin(), written.end()));
    context.learn(firstRead.sink.tree());
    int32_t parsed = 0;
    try {
        worker->initializeParse(1, nullptr, f.standardIndex[set]);
        worker->setFIHandler(&secondRead.sink);
        parsed = worker->parse(&again, nullptr, 0, -1);
    } catch (const VornException& e) {
        finish(judgeReadBack(context, edited, secondRead.sink.tree(), &e, -1, written.size()), written);
        return;
    }
    finish(judgeReadBack(context, edited, secondRead.sink.tree(), nullptr, parsed, written.size()), written);
}

}  // namespace

void lumoParseInput(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    Fixture& f = fixture();
    EditScript script;
    const uint8_t* rest = nullptr;
    size_t restSize = 0;
    if (splitEditInput(data, size, script, rest, restSize)) {
        // The edit mode takes the inputs of the round-trip modes.
        if (restSize == 0) return;
        const unsigned mode = rest[0] % LUMO_FUZZ_MODES;
        if (mode < LUMO_FUZZ_ROUND_TRIPS) return;
        const int set = mode >= LUMO_FUZZ_SPECIFIC_ROUND_TRIPS
                            ? static_cast<int>(mode - LUMO_FUZZ_SPECIFIC_ROUND_TRIPS) * 2 + 1
                            : static_cast<int>(mode - LUMO_FUZZ_ROUND_TRIPS) * 2;
        const BorrowedInput input(rest + 1, restSize - 1);
        editRoundTrip(f, set, input, script, EditInput{rest, restSize});
        return;
    }
    const unsigned mode = data[0] % LUMO_FUZZ_MODES;
    const BorrowedInput input(data + 1, size - 1);
    if (mode >= LUMO_FUZZ_SPECIFIC_ROUND_TRIPS) {
        // The specific sets are 1, 3 and 5.
        roundTrip(f, static_cast<int>(mode - LUMO_FUZZ_SPECIFIC_ROUND_TRIPS) * 2 + 1, input);
        return;
    }
    if (mode >= LUMO_FUZZ_ROUND_TRIPS) {
        // The generic sets are 0, 2 and 4.
        roundTrip(f, static_cast<int>(mode - LUMO_FUZZ_ROUND_TRIPS) * 2, input);
        return;
    }
    CheckingHandler sink;
    const int set = mode >= LUMO_FUZZ_LINE_BREAKS ? static_cast<int>(mode - LUMO_FUZZ_LINE_BREAKS) + 6
                                                   : static_cast<int>(mode) - LUMO_FUZZ_STANDARDS;
    const DictionaryInfo* descriptor = mode < 3 ? f.orders.get() : mode < 5 ? f.lengths.get() : f.standards[set].get();
    const int32_t index = mode < 3 ? f.ordersIndex : mode == 3 ? f.mt : mode == 4 ? f.me : f.standardIndex[set];
    BitstreamWorker* worker = &f.worker(descriptor);
    bool failed = false;
    int32_t bytesParsed = 0;
    try {
        worker->initializeParse(1, nullptr, index);
        worker->setFIHandler(&sink);
        if (mode == 0) {
            bytesParsed = worker->parse(&input, nullptr, 0, -1);
        } else if (mode == 2) {
            // A member of the order message picked by the second byte.
            std::vector<int32_t> path{1001 + (size > 1 ? data[1] % 40 : 0)};
            bytesParsed = worker->parseFirst(&input, &path, false, 0, -1);
            while (worker->hasNext()) bytesParsed += worker->parseNext();
        } else {
            bytesParsed = worker->parseFirst(&input, nullptr, false, 0, -1);
            while (worker->hasNext()) bytesParsed += worker->parseNext();
        }
    } catch (const VornException&) {
        failed = true;
    }
    if (failed) return;
    // A member-path parse of a simple member reads it inside parseFirst,
    // which counts no bytes; every other parse's steps add up.
    const int32_t offset = worker->getNumBytesParsed();
    if (mode != 2 && bytesParsed != offset) broken("step byte counts do not add up to the bytes parsed");
    if (offset < 0 || offset > input.getLength()) broken("more bytes parsed than given");
    if (sink.depth != 0) broken("a node left open");
    if (mode != 2 && !sink.messageEnded) broken("the message did not end");
}
