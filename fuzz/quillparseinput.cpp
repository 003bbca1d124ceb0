#include "quillparseinput.h"

#include "bytebuffers.h"
#include "customersdictionary.h"
#include "exceptiontext.h"
#include "fihandler.h"
#include "hostmessages.h"
#include "hosttext.h"
#include "hostwrite.h"
#include "messageinfo.h"
#include "quillworker.h"
#include "treebuildinghandler.h"
#include "treeedits.h"
#include "vornexception.h"
#include "writerules.h"

#include <cmath>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "quillParseInput: %s\n", what);
    std::abort();
}

// Counts the events that open and close, and fails the run when a parse
// that succeeded left them unbalanced.
class BalanceHandler : public FIHandler {
public:
    int64_t depth = 0;
    // What the values answered, summed so that no call is left out.
    uint64_t values = 0;
    void startMessage(const WorkerInfoPtr&) override { ++depth; }
    void endMessage(const WorkerInfoPtr&) override { --depth; }
    bool startMessageContent(int32_t& id, unsigned short kind, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override
    {
        if (kind == 0xFFFF) id = embeddedMessage();
        ++depth;
        return true;
    }
    bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t) override
    {
        ++depth;
        return true;
    }
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override
    {
        ++depth;
        return true;
    }
    void endMessageContent(int32_t, const WorkerInfoPtr&) override { --depth; }
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override { --depth; }
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { --depth; }
    void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override { ++depth; }
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        ++depth;
    }
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override { ++depth; }
    void endElement(int32_t, const WorkerInfoPtr&) override { --depth; }
    void endElement(const unsigned short*, const WorkerInfoPtr&) override { --depth; }
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { --depth; }
    // An embedded message opens with startMessage too, which no
    // endMessage closes: its content and wrapper element close it.
    void startEmbeddedMessage() override { --depth; }
    // The message of an embedded occurrence (kind 0xFFFF): none here.
    virtual int32_t embeddedMessage() { return -1; }
    void startEmbeddedMessage(int& id) override { id = -1; }
    void endEmbeddedMessage(bool, bool) override {}
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t) override { ask(value); }
    void simpleElement(const PWFData& value, const VornWstring&, const VornWstring&, unsigned short,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                       int32_t, int32_t) override
    {
        ask(value);
    }
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}

private:
    // Every getter, as a host's tree, print or writer may call it.
    void ask(const PWFData& value)
    {
        values += static_cast<uint64_t>(value.getDataLength()) + static_cast<uint64_t>(value.getStringLength());
        values += static_cast<uint64_t>(value.getInt64Value()) + static_cast<uint64_t>(value.getInt32Value());
        values += std::isnan(value.getDoubleValue()) + value.getBoolValue();
        values += value.getDateTimeValue().year != 0;
        values += value.getIntervalValue().sign;
        values += value.debugText().size();
    }
};

struct Fixture {
    CustomersDictionary customers;
    QuillDictionaryInfo descriptor;
    VornNamedLogSource owner{convertString(L"fuzz"), convertString(L"fuzz"), convertString(L"fuzz")};
    int32_t messageId = 0;
    std::vector<int32_t> phonePath;
    // The bytes the layout gives each element's field, by member id: a
    // length in bytes, the same in every record.
    std::map<int32_t, int64_t> bytesOfMember;
    int64_t fieldBytes(int32_t memberId) const
    {
        const auto found = bytesOfMember.find(memberId);
        return found == bytesOfMember.end() ? -1 : found->second;
    }
    Fixture()
    {
        customers.builder.loadInto(descriptor);
        for (int32_t i = 0; i < descriptor.getRowCount(); ++i) {
            const QUILL_ROW_INFO& row = descriptor.getRowInfo(i);
            if (row.FieldLength > 0 && row.LengthUnits == QUILL_LU_BYTES && row.Id > 0)
                bytesOfMember[row.Id] = row.FieldLength;
        }
        messageId = customers.builder.messageId(customers.file);
        for (int32_t row : {customers.customer, customers.contact, customers.phone})
            phonePath.push_back(customers.builder.memberId(customers.file, row));
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

// Outer: N (a 2-byte count), W (an embedded message, N times), V (an
// embedded message N times with a trail byte after each), B (1 byte), T
// (an embedded message to the end of the input). The host answers each
// occurrence with Inner (X, Y: 1 byte each), Empty (nothing), Text (a
// counted text, then C, a 1-byte count of nested embedded messages E) or
// a message the set does not hold.
struct EmbeddedSet {
    QuillDictBuilder b;
    QuillDictionaryInfo descriptor;
    int32_t outerId = 0;
    std::vector<int32_t> answers;
    EmbeddedSet()
    {
        b.endian(L'B');
        QuillDictBuilder::Message& outer = b.message(L"Outer");
        QuillDictBuilder::Message& inner = b.message(L"Inner");
        QuillDictBuilder::Message& empty = b.message(L"Empty");
        QuillDictBuilder::Message& text = b.message(L"Text");
        const int32_t n = outer.add(QuillField::binary(L"N", 2));
        outer.add(QuillField::embedded(L"W").repeatFrom(n));
        outer.add(QuillField::embedded(L"V").repeatFrom(n).skip(0, 1));
        outer.add(QuillField::binary(L"B", 1));
        outer.add(QuillField::embedded(L"T").repeatToEnd());
        inner.add(QuillField::binary(L"X", 1));
        inner.add(QuillField::binary(L"Y", 1));
        text.add(QuillField::prefixed1(L"L"));
        const int32_t c = text.add(QuillField::binary(L"C", 1));
        text.add(QuillField::embedded(L"E").repeatFrom(c));
        b.loadInto(descriptor);
        outerId = b.messageId(outer);
        answers = {b.messageId(inner), b.messageId(empty), b.messageId(text), 0x7FFF};
    }
};

EmbeddedSet& embeddedSet()
{
    static EmbeddedSet* s = new EmbeddedSet;
    return *s;
}

// Answers embedded occurrences from the input's bytes, last byte first;
// Empty once they are used up.
class EmbeddedHandler : public BalanceHandler {
public:
    EmbeddedHandler(const std::string& input, const std::vector<int32_t>& answers)
        : iInput(input), iAnswers(answers), iNext(input.size())
    {
    }
    int32_t embeddedMessage() override
    {
        if (iNext == 0) return iAnswers[1];
        const unsigned char choice = static_cast<unsigned char>(iInput[--iNext]);
        return iAnswers[choice % iAnswers.size()];
    }

private:
    const std::string& iInput;
    const std::vector<int32_t>& iAnswers;
    size_t iNext;
};

// One parse with handler of the message messageId; false when it failed
// with a numbered error.
bool parseWith(QuillWorker& worker, BalanceHandler& handler, int32_t messageId, const std::string& input,
               MessageInfo* info, std::vector<int32_t>* path, int32_t rootId)
{
    ByteInputBuffer buffer(input);
    try {
        worker.initializeParse(messageId, info, -1);
        worker.setFIHandler(&handler);
        worker.parse(&buffer, path, rootId, -1);
    } catch (const VornException& e) {
        if (e.messageNumber() == 0) broken("a parse failed without a number");
        return false;
    }
    if (handler.depth != 0) broken("a parse that did not fail left its events unbalanced");
    return true;
}

// One parse of the CUSTOMERS file.
bool parseOnce(QuillWorker& worker, const std::string& input, MessageInfo* info, std::vector<int32_t>* path,
               int32_t rootId)
{
    BalanceHandler handler;
    return parseWith(worker, handler, fixture().messageId, input, info, path, rootId);
}

// The input as an Outer record of EmbeddedSet.
void parseEmbedded(const std::string& input)
{
    EmbeddedSet& set = embeddedSet();
    QuillWorker* worker = new QuillWorker(&fixture().owner);
    worker->setWireFormatDescriptor(&set.descriptor);
    EmbeddedHandler handler(input, set.answers);
    parseWith(*worker, handler, set.outerId, input, nullptr, nullptr, 0);
    worker->release(true);
}

// Whether a write failed on a date-time of a parsed tree that the record
// would give back as another date: the writer's refusal (0xC0001435 on one
// of the file's date fields: a lenient parse reads 00000102 as the year
// before year 1, and no yyyyMMdd text writes it), or the converter's of a
// date the date library read in its Julian calendar that is no Gregorian
// date (10000229, 29 February 1000). Both are numbered errors that a
// parse's tree may meet.
bool refusesADate(const VornException& e)
{
    const VornLog::ComplexItem* cause = &e;
    while (cause->nestedItemCount() > 0) cause = cause->nestedItem(0);
    const std::vector<std::string> texts = cause->insertTexts();
    if (cause->messageNumber() == 0xC0001705) return !texts.empty() && texts[0] == "Invalid date-time value";
    return cause->messageNumber() == 0xC0001435 && texts.size() > 1 &&
           (texts[1] == "OpenedOn" || texts[1] == "TxnDate");
}

// Parses input whole into sink with info and writes the tree back into
// written through the host's checked write; false when the parse ends in a
// numbered error or the write refuses a date (refusesADate).
bool parseAndWrite(QuillWorker& worker, TreeBuildingHandler& sink, const std::string& input, MessageInfo* info,
                   std::string& written)
{
    ByteInputBuffer buffer(input);
    try {
        worker.initializeParse(fixture().messageId, info, -1);
        worker.setFIHandler(&sink);
        worker.parse(&buffer, nullptr, 0, -1);
    } catch (const VornException& e) {
        if (e.messageNumber() == 0) broken("a parse failed without a number");
        return false;
    }
    if (!sink.complete()) broken("a parse without a failure left its tree open");
    ByteOutputBuffer out;
    sink.tree().setWorker(&worker);
    try {
        bool done = false;
        worker.initializeWrite(info, nullptr, info, &done);
        writeMessageTree(worker, sink.tree(), &out);
    } catch (const VornException& e) {
        if (e.messageNumber() == HOST_TREE_NOT_WRITTEN) broken("a write left nodes of a parsed tree out");
        if (refusesADate(e)) return false;
        std::fprintf(stderr, "quillParseInput: %s\n", describe(e).c_str());
        broken("the tree of a parse cannot be written");
    }
    written = out.text();
    return true;
}

// Parses, writes, parses what was written and writes it again: the second
// parse must give the tree of the first and the second write the bytes of
// the first. A record that the writer's rules write otherwise (a sign in
// its preferred form, a hexadecimal float normalised) still reads as the
// tree it came from.
void roundTrip(QuillWorker& worker, const std::string& input, MessageInfo* info)
{
    const StdDictionaryInfo* names = &fixture().customers.builder.logical();
    TreeBuildingHandler firstRead(names), secondRead(names);
    std::string first, second;
    if (!parseAndWrite(worker, firstRead, input, info, first)) return;
    if (!parseAndWrite(worker, secondRead, first, info, second)) broken("what a write gave does not read back");
    const std::string difference = treeDifference(firstRead.tree(), secondRead.tree());
    if (!difference.empty()) {
        std::fprintf(stderr, "quillParseInput: %s\n", difference.c_str());
        broken("a written record does not read as the tree it was written from");
    }
    if (second != first) broken("a written record is not written back as it is");
}

[[noreturn]] void editFinding(const char* what, const std::vector<std::string>& edits, const std::string& written,
                              const std::string& detail)
{
    for (const std::string& edit : edits) std::fprintf(stderr, "edit: %s\n", edit.c_str());
    std::fprintf(stderr, "written:");
    for (unsigned char c : written) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "\n");
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
    broken(what);
}

// The edit mode: what parses whole is edited as a host edits it
// (treeedits.h) and written through the host's checked write. The write may
// fail with a numbered error the README lists for host data; when it
// succeeds, what it wrote must parse again with the same properties, to its
// end, to the edited tree, but for the differences the README's write rules
// allow at the nodes they are about (writerules.h).
void editRoundTrip(QuillWorker& worker, const std::string& input, MessageInfo* info, EditScript& script)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(input.data());
    const StdDictionaryInfo* names = &fixture().customers.builder.logical();
    TreeBuildingHandler firstRead(names), secondRead(names);
    ByteInputBuffer buffer(input);
    try {
        worker.initializeParse(fixture().messageId, info, -1);
        worker.setFIHandler(&firstRead);
        if (worker.parse(&buffer, nullptr, 0, -1) != static_cast<int32_t>(input.size())) return;
    } catch (const VornException& e) {
        if (e.messageNumber() == 0) broken("a parse failed without a number");
        return;
    }
    if (!firstRead.complete()) broken("a parse without a failure left its tree open");
    EditedTree edited;
    editTree(firstRead.tree(), script, edited);
    const std::vector<std::string>& edits = edited.edits;
    edited.tree.setWorker(&worker);
    ByteOutputBuffer out;
    WriteContext context(WriteFormat::QUILL);
    auto finish = [&](const EditVerdict& v, const std::string& written) {
        if (v.finding) editFinding(v.finding, edits, written, v.detail);
        recordEditOutcome("quill", edited, raw, input.size(), v.outcome, v.rules);
    };
    try {
        bool done = false;
        worker.initializeWrite(info, nullptr, info, &done);
        writeMessageTree(worker, edited.tree, &out);
    } catch (const VornException& e) {
        finish(judgeRefusal(context, e), "");
        return;
    }
    const std::string written = out.text();
    context.learn(firstRead.tree());
    context.fieldBytes = [](const TreeNode& n) { return fixture().fieldBytes(n.fields().memberId); };
    ByteInputBuffer again(written);
    int32_t parsed = 0;
    try {
        worker.initializeParse(fixture().messageId, info, -1);
        worker.setFIHandler(&secondRead);
        parsed = worker.parse(&again, nullptr, 0, -1);
    } catch (const VornException& e) {
        finish(judgeReadBack(context, edited, secondRead.tree(), &e, -1, written.size()), written);
        return;
    }
    finish(judgeReadBack(context, edited, secondRead.tree(), nullptr, parsed, written.size()), written);
}

// The message properties an input's length picks: none, little-endian
// IEEE, or UTF-8 text.
MessageInfo* propertiesFor(size_t size, MessageInfo& info)
{
    if (size % 3 == 1) {
        info.setProperty(convertString(L"encoding"), int64_t{0x222});
        return &info;
    }
    if (size % 3 == 2) {
        info.setProperty(convertString(L"ccsid"), int64_t{1208});
        return &info;
    }
    return nullptr;
}

}  // namespace

void quillParseInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    EditScript script;
    const uint8_t* rest = nullptr;
    size_t restSize = 0;
    if (splitEditInput(data, size, script, rest, restSize)) {
        const std::string record(reinterpret_cast<const char*>(rest), restSize);
        MessageInfo info;
        MessageInfo* properties = propertiesFor(restSize, info);
        QuillWorker* worker = new QuillWorker(&f.owner);
        worker->setWireFormatDescriptor(&f.descriptor);
        editRoundTrip(*worker, record, properties, script);
        worker->release(true);
        return;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    MessageInfo info;
    MessageInfo* properties = propertiesFor(size, info);
    QuillWorker* worker = new QuillWorker(&f.owner);
    worker->setWireFormatDescriptor(&f.descriptor);
    parseOnce(*worker, input, properties, nullptr, 0);
    parseOnce(*worker, input, properties, nullptr, 0);
    parseOnce(*worker, input, properties, &f.phonePath, -1);
    roundTrip(*worker, input, properties);
    worker->release(true);
    parseEmbedded(input);
}
