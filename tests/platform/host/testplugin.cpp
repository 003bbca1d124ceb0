// A plug-in of format "Test" whose entry points answer correctly, except for
// the one fault its build switches on.
//
// Its worker reads and writes a tiny text format, so that a parse, a tree
// and a write can be run end to end without a real plug-in:
//
//   (note)Order{Id=7;Name=a\;b;Items{Item=1;Item=2}*Inner{X=1;}}
//
// - NAME{...} is a complex element (the outermost one the message),
//   NAME=text; a simple element; a backslash takes the next character as it
//   is. An element the descriptor names is sent by identifier (a simple one
//   as one simpleElement event), any other by name with kind 5.
// - (text) before an element travels with it as worker information and is
//   written back from the tree.
// - *NAME{...} is an embedded message. The host is asked for its element
//   index first (startEmbeddedMessage(int&)): an index is looked up in the
//   descriptor current after the answer and must name NAME. Without one the
//   content is offered (startMessageContent with kind 0xFFFF): accepted, the
//   identifier the host stored is looked up in the current descriptor;
//   refused, NAME{...} goes to the host as one binary value.
// - The text is read and written in the "ccsid" of the message properties
//   (1208 when absent), in the byte order of "encoding".
// - A write with the message property "closed" 1 has no place for the
//   elements the descriptor does not name (kind 5): it passes them by, value
//   and content unread, as a format of a fixed layout does.
#include "bitstreamworker.h"
#include "bitstreambuffer.h"
#include "fihandler.h"
#include "fimessagetree.h"
#include "messageinfo.h"
#include "stddictionaryinfo.h"
#include "textbufferreader.h"
#include "textbufferwriter.h"
#include "vornthrowcore.h"

#include <memory>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const unsigned short formatName[] = {'T', 'e', 's', 't', 0};
#ifdef PLUGIN_LEVEL_002
const unsigned short level[] = {'0', '0', '2', 0};
#else
const unsigned short level[] = {'0', '0', '1', 0};
#endif

// The plug-in's own messages.
const uint32_t TEST_SYNTAX_ERROR = 0xC0001FF0;     // "Test format: unexpected text"
const uint32_t TEST_NOT_IN_DESCRIPTOR = 0xC0001FF1;  // "Test format: not in the descriptor"
const uint32_t TEST_NO_DESCRIPTOR = 0xC0001FF2;    // "Test format: no descriptor"
const uint32_t TEST_PARSE_ERROR = 0xC0001FF3;      // "Test format: parse failed", the cause nested
const unsigned short EMBEDDED_KIND = 0xFFFF;

template <class... A>
[[noreturn]] void fail(const char* function, const char* key, uint32_t number, const A&... inserts)
{
    vornThrow<VornParserException>(nullptr, "testplugin", __LINE__, function, key, number, inserts...);
}

// What "(text)" carries from a parse to a write.
class NoteInfo : public WorkerInfo {
public:
    explicit NoteInfo(const VornWstring& text) : iText(text) {}
    VornWstring iText;
};

class TestDescriptor : public StdDictionaryInfo {
public:
    void postProcessDictionary() override { populateMaps(); }
};

struct ElementRow {
    int32_t index = -1;
    int32_t id = -1;
    int32_t typeIndex = -1;
    int32_t tagClass = 0;
    ELogicalType logicalType = LT_NONE;
};

const StdDictionaryInfo* current(const std::vector<const DictionaryInfo*>& stack, const char* function)
{
    if (stack.empty()) fail(function, "TEST_NO_DESCRIPTOR", TEST_NO_DESCRIPTOR, "Test format: no descriptor");
    return static_cast<const StdDictionaryInfo*>(stack.back());
}

ElementRow rowAt(const StdDictionaryInfo* d, int32_t index)
{
    ElementRow r;
    if (index < 0 || index >= d->iTagTableDefs.getRowCount()) return r;
    const SMD_TAG_DEFINITION& tag = d->iTagTableDefs.getRow(index);
    r.index = index;
    r.id = tag.id;
    r.tagClass = tag.tagClass;
    r.typeIndex = d->getTypeDefIndex(tag.typeId);
    if (r.typeIndex >= 0) r.logicalType = static_cast<ELogicalType>(d->iTypeTableDefs.getRow(r.typeIndex).logicalType);
    return r;
}

VornWstring nameAt(const StdDictionaryInfo* d, int32_t index)
{
    if (index < 0 || index >= d->iTagTableDefs.getRowCount()) return VornWstring();
    const unsigned short* name = d->iTagTableDefs.getRow(index).name;
    return name ? VornWstring(name) : VornWstring();
}

ElementRow rowNamed(const StdDictionaryInfo* d, const VornWstring& name)
{
    for (int32_t i = 0; i < d->iTagTableDefs.getRowCount(); ++i)
        if (nameAt(d, i) == name) return rowAt(d, i);
    return ElementRow();
}

ElementRow rowWithId(const StdDictionaryInfo* d, int32_t id) { return rowAt(d, d->getTagDefIndex(id)); }

// The byte order of the "encoding" property: low four bits 1 big endian.
int32_t byteOrderOf(MessageInfo* info)
{
    int64_t encoding = info ? info->getPropertyAsInteger(convertString(L"encoding")) : MessageInfo::ABSENT;
    return encoding != MessageInfo::ABSENT && (encoding & 0xF) == 1 ? 2 : 1;
}

int32_t ccsidOf(MessageInfo* info)
{
    int64_t ccsid = info ? info->getPropertyAsInteger(convertString(L"ccsid")) : MessageInfo::ABSENT;
    return ccsid == MessageInfo::ABSENT ? 1208 : static_cast<int32_t>(ccsid);
}

class TestWorker final : public BitstreamWorker {
public:
    TestWorker() { iUseCount = 1; }

    // --- FIParser ---
    void initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex) override
    {
        iMessageId = messageId;
        iMessageIndex = messageIndex;
        iCcsid = ccsidOf(info);
        iByteOrder = byteOrderOf(info);
    }
    void setFIHandler(FIHandler* handler) override { iHandler = handler; }
    FIHandler* getFIHandler() const override { return iHandler; }
    int32_t parse(const BitstreamBuffer* buffer, std::vector<int32_t>* path, int32_t rootId, int32_t rootIndex) override
    {
        int32_t n = parseFirst(buffer, path, false, rootId, rootIndex);
        while (hasNext()) n += parseNext();
        return n;
    }
    int32_t parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>*, bool, int32_t, int32_t) override
    {
        iReader.reset(new TextBufferReader(buffer, iCcsid, iByteOrder));
        iBuffer = buffer;
        iFrames.clear();
        iDone = false;
        int32_t start = iReader->iOffset;
        WorkerInfoPtr note = readNote();
        iHandler->startMessage(note);
        VornWstring name = readName();
        expect('{');
        const StdDictionaryInfo* d = current(iDescriptors, "TestWorker::parseFirst");
        ElementRow row = iMessageIndex >= 0 ? rowAt(d, iMessageIndex) : rowNamed(d, name);
        Frame frame;
        frame.name = name;
        if (row.id >= 0) {
            if (nameAt(d, row.index) != name)
                fail("TestWorker::parseFirst", "TEST_NOT_IN_DESCRIPTOR", TEST_NOT_IN_DESCRIPTOR,
                     "Test format: not in the descriptor", name, row.index);
            int32_t id = iMessageId != -1 ? iMessageId : row.id;
            iHandler->startMessageContent(id, 6, WorkerInfoPtr::defaultWIP, -1, row.typeIndex, row.index, -1);
            frame.end = BY_ID;
            frame.id = id;
        } else {
            iHandler->startMessageContent(name.c_str(), 6, WorkerInfoPtr::defaultWIP, -1);
            frame.end = BY_NAME_CONTENT;
        }
        iFrames.push_back(frame);
        return iReader->iOffset - start;
    }
    int32_t parseNext() override
    {
        int32_t start = iReader->iOffset;
        // As the real workers do: a failure of a step reaches the host in the
        // worker's own words, with the cause nested.
        try {
            step();
        } catch (const VornRecoverableException& e) {
            fail("TestWorker::parseNext", "TEST_PARSE_ERROR", TEST_PARSE_ERROR, "Test format: parse failed",
                 iReader->iOffset, e);
        }
        return iReader->iOffset - start;
    }
    bool hasNext() const override { return iReader && !iDone; }
    int32_t getNumBytesParsed() const override { return iReader ? iReader->iOffset : 0; }

    // --- FIWriter ---
    void initializeWrite(MessageInfo* info, const BitstreamBuffer*, const MessageInfo*, bool* flag) override
    {
        iCcsid = ccsidOf(info);
        iByteOrder = byteOrderOf(info);
        iClosed = info && info->getPropertyAsInteger(convertString(L"closed")) == 1;
        if (flag) *flag = true;
    }
    void setFIMessageTree(const FIMessageTree* tree) override { iTree = tree; }
    const FIMessageTree* getFIMessageTree() const override { return iTree; }
    int32_t write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>*, int32_t) override;

    // --- BitstreamWorker ---
    const DictionaryInfo* getWireFormatDescriptor() const override
    {
        return iDescriptors.empty() ? nullptr : iDescriptors.back();
    }
    void setWireFormatDescriptor(const DictionaryInfo* d) override { iDescriptors.push_back(d); }
    void release(bool deleteWorker) override
    {
        if (!iDescriptors.empty()) iDescriptors.pop_back();
        if (deleteWorker) delete this;
    }

private:
    enum End { BY_ID, BY_NAME, BY_NAME_CONTENT, BY_ID_CONTENT };
    struct Frame {
        VornWstring name;
        End end = BY_ID;
        int32_t id = -1;
        std::vector<std::pair<VornWstring, int32_t>> seen;  // repeat counts by name
        int32_t repeatOf(const VornWstring& n)
        {
            for (auto& s : seen)
                if (s.first == n) return ++s.second;
            seen.emplace_back(n, 0);
            return 0;
        }
    };

    bool peek(unsigned short& unit) { return iReader->getCharacter(&unit, false, nullptr, -1); }
    unsigned short next()
    {
        unsigned short unit = 0;
        if (!iReader->getCharacter(&unit, true, nullptr, -1))
            fail("TestWorker::next", "TEST_SYNTAX_ERROR", TEST_SYNTAX_ERROR, "Test format: unexpected text",
                 "end of data", iReader->iOffset);
        return unit;
    }
    void expect(unsigned short wanted)
    {
        int32_t at = iReader->iOffset;
        if (next() != wanted)
            fail("TestWorker::expect", "TEST_SYNTAX_ERROR", TEST_SYNTAX_ERROR, "Test format: unexpected text",
                 static_cast<unsigned short>(wanted), at);
    }
    static bool isNameUnit(unsigned short u) { return u != '{' && u != '}' && u != '=' && u != ';' && u != '(' && u != '*' && u != '\\'; }
    VornWstring readName()
    {
        VornWstring name;
        unsigned short u = 0;
        while (peek(u) && isNameUnit(u)) name.appendInternal(&u, 1, 0), next();
        if (name.length() == 0)
            fail("TestWorker::readName", "TEST_SYNTAX_ERROR", TEST_SYNTAX_ERROR, "Test format: unexpected text",
                 "a name", iReader->iOffset);
        return name;
    }
    // Text up to the unescaped stop unit, which is consumed.
    VornWstring readText(unsigned short stop)
    {
        VornWstring text;
        for (unsigned short u = next(); u != stop; u = next()) {
            if (u == '\\') u = next();
            text.appendInternal(&u, 1, 0);
        }
        return text;
    }
    WorkerInfoPtr readNote()
    {
        unsigned short u = 0;
        if (!peek(u) || u != '(') return WorkerInfoPtr();
        next();
        return WorkerInfoPtr(new NoteInfo(readText(')')));
    }

    void step();
    void closeFrame();
    void embedded(const WorkerInfoPtr& note);

    FIHandler* iHandler = nullptr;
    const FIMessageTree* iTree = nullptr;
    const BitstreamBuffer* iBuffer = nullptr;
    std::vector<const DictionaryInfo*> iDescriptors;
    std::unique_ptr<TextBufferReader> iReader;
    std::vector<Frame> iFrames;
    bool iDone = false;
    int32_t iMessageId = -1;
    int32_t iMessageIndex = -1;
    int32_t iCcsid = 1208;
    int32_t iByteOrder = 1;
    bool iClosed = false;
};

void TestWorker::closeFrame()
{
    Frame frame = iFrames.back();
    iFrames.pop_back();
    switch (frame.end) {
    case BY_ID: iHandler->endElement(frame.id, WorkerInfoPtr::defaultWIP); break;
    case BY_NAME: iHandler->endElement(frame.name.c_str(), WorkerInfoPtr::defaultWIP); break;
    case BY_ID_CONTENT: iHandler->endMessageContent(frame.id, WorkerInfoPtr::defaultWIP); break;
    case BY_NAME_CONTENT: iHandler->endMessageContent(frame.name.c_str(), WorkerInfoPtr::defaultWIP); break;
    }
    if (iFrames.empty()) {
        iHandler->endMessage(WorkerInfoPtr::defaultWIP);
        iDone = true;
    }
}

void TestWorker::step()
{
    const char* function = "TestWorker::parseNext";
    if (iFrames.empty()) return;
    WorkerInfoPtr note = readNote();
    unsigned short u = 0;
    if (!peek(u))
        fail(function, "TEST_SYNTAX_ERROR", TEST_SYNTAX_ERROR, "Test format: unexpected text", "end of data",
             iReader->iOffset);
    if (u == '}') {
        next();
        // The outermost frame ends the message with the frame's own end.
        if (iFrames.size() == 1 && iFrames.back().end == BY_ID) iFrames.back().end = BY_ID_CONTENT;
        closeFrame();
        return;
    }
    if (u == '*') {
        next();
        embedded(note);
        return;
    }
    VornWstring name = readName();
    unsigned short what = next();
    if (what != '=' && what != '{')
        fail(function, "TEST_SYNTAX_ERROR", TEST_SYNTAX_ERROR, "Test format: unexpected text", "= or {",
             iReader->iOffset - 1);
    Frame& parent = iFrames.back();
    int32_t repeat = parent.repeatOf(name);
    ElementRow row = rowNamed(current(iDescriptors, function), name);
    if (what == '=') {
        VornWstring text = readText(';');
        if (row.id < 0) {
            iHandler->startElement(name.c_str(), 5, note, -1, -1);
            iHandler->data(PWFData(text), WorkerInfoPtr::defaultWIP, -1, -1);
            iHandler->endElement(name.c_str(), WorkerInfoPtr::defaultWIP);
            return;
        }
        PWFData value(text);
        if (row.logicalType == LT_INTEGER) {
            std::string digits = vornToUtf8(text);
            size_t used = 0;
            long long n = 0;
            try {
                n = std::stoll(digits, &used);
            } catch (...) {
                used = 0;
            }
            if (digits.empty() || used != digits.size())
                fail(function, "TEST_SYNTAX_ERROR", TEST_SYNTAX_ERROR, "Test format: unexpected text", "an integer",
                     iReader->iOffset);
            value = PWFData(n);
        }
        iHandler->simpleElement(value, VornWstring(), VornWstring(), 1, note, WorkerInfoPtr::defaultWIP,
                                WorkerInfoPtr::defaultWIP, row.id, -1, row.index, row.typeIndex, 0);
        return;
    }
    Frame frame;
    frame.name = name;
    if (row.id < 0) {
        iHandler->startElement(name.c_str(), 5, note, -1, -1);
        frame.end = BY_NAME;
    } else {
        iHandler->startElement(row.id, 3, note, repeat, -1, row.typeIndex, row.index, -1);
        frame.id = row.id;
    }
    iFrames.push_back(frame);
}

void TestWorker::embedded(const WorkerInfoPtr& note)
{
    const char* function = "TestWorker::embedded";
    int32_t rawStart = iReader->iOffset;
    VornWstring name = readName();
    expect('{');
    int index = -1;
    iHandler->startEmbeddedMessage(index);
    Frame frame;
    frame.name = name;
    if (index >= 0) {
        // The host named the message: it is read with the descriptor in
        // force now, which the host may just have pushed.
        const StdDictionaryInfo* d = current(iDescriptors, function);
        ElementRow row = rowAt(d, index);
        if (row.id < 0 || nameAt(d, index) != name)
            fail(function, "TEST_NOT_IN_DESCRIPTOR", TEST_NOT_IN_DESCRIPTOR, "Test format: not in the descriptor",
                 name, index);
        iHandler->startElement(row.id, 6, note, 0, -1, row.typeIndex, row.index, -1);
        frame.id = row.id;
        iFrames.push_back(frame);
        return;
    }
    int32_t id = -1;
    iHandler->startEmbeddedMessage();
    if (iHandler->startMessageContent(id, EMBEDDED_KIND, note, -1, -1, -1, -1)) {
        ElementRow row = rowWithId(current(iDescriptors, function), id);
        if (row.id < 0 || nameAt(current(iDescriptors, function), row.index) != name)
            fail(function, "TEST_NOT_IN_DESCRIPTOR", TEST_NOT_IN_DESCRIPTOR, "Test format: not in the descriptor",
                 name, id);
        frame.end = BY_ID_CONTENT;
        frame.id = id;
        iFrames.push_back(frame);
        return;
    }
    // Refused: NAME{...} up to its closing brace goes to the host as it is.
    int depth = 1;
    while (depth > 0) {
        unsigned short u = next();
        if (u == '\\') next();
        if (u == '{') ++depth;
        if (u == '}') --depth;
    }
    int32_t available = 0;
    const void* bytes = iBuffer->getData(&available, rawStart);
    int32_t length = iReader->iOffset - rawStart;
    iHandler->data(PWFData(static_cast<const unsigned char*>(bytes), length, LT_BINARY, OWN_COPY),
                   WorkerInfoPtr::defaultWIP, -1, -1);
    iHandler->endMessageContent(-1, WorkerInfoPtr::defaultWIP);
}

// Writes text that is read up to stop, with stop and backslash escaped; a
// name (stop 0) has neither. In one piece, so that a surrogate pair stays
// together.
void writeEscaped(TextBufferWriter& out, const unsigned short* units, int32_t n, unsigned short stop)
{
    VornWstring text;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned short backslash = '\\';
        if (stop != 0 && (units[i] == stop || units[i] == backslash)) text.appendInternal(&backslash, 1, 0);
        text.appendInternal(units + i, 1, 0);
    }
    out.appendStr(text.c_str(), static_cast<int32_t>(text.length()));
}

void writeText(TextBufferWriter& out, const char* text)
{
    VornWstring units = convertString(std::wstring(text, text + std::char_traits<char>::length(text)).c_str());
    out.appendStr(units.c_str(), static_cast<int32_t>(units.length()));
}

void writeNote(TextBufferWriter& out, const WorkerInfoPtr& info)
{
    const NoteInfo* note = dynamic_cast<const NoteInfo*>(info.get());
    if (!note) return;
    writeText(out, "(");
    writeEscaped(out, note->iText.c_str(), static_cast<int32_t>(note->iText.length()), ')');
    writeText(out, ")");
}

int32_t TestWorker::write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>*, int32_t)
{
    const char* function = "TestWorker::write";
    if (!iTree) return 0;
    FITreeIterator it = iTree->getRootIterator();
    if (it.isNull()) return 0;
    TextBufferWriter out(buffer, iCcsid, iByteOrder);
    writeNote(out, iTree->getDocumentStartInfo());
    // Each level: whether its node pushed a descriptor to release after it.
    std::vector<bool> loaded;
    for (;;) {
        // Closed, the message has no place for an element sent by name.
        if (!(iClosed && it.getCategory() == 5)) {
            writeNote(out, it.getStartWorkerInfo());
            const unsigned short* tagName = it.getTagName();
            VornWstring name;
            if (tagName) {
                name = VornWstring(tagName);
            } else {
                ElementRow row = rowWithId(current(iDescriptors, function), it.getTagId());
                name = nameAt(current(iDescriptors, function), row.index);
            }
            if (it.isBitStream()) {
                writeText(out, "*");
                out.flush();
                const PWFData& raw = it.getData();
                buffer->append(raw.getBinaryValue(), raw.getDataLength());
                it.markValueWritten();
            } else {
                bool embeddedMessage = it.getCategory() == 6 && !loaded.empty();
                if (embeddedMessage) writeText(out, "*");
                writeEscaped(out, name.c_str(), static_cast<int32_t>(name.length()), 0);
                const PWFData& value = it.getData();
                if (!value.isNothing()) {
                    writeText(out, "=");
                    if (value.getDataLogicalType() == LT_INTEGER) {
                        writeText(out, std::to_string(value.getInt64Value()).c_str());
                    } else {
                        writeEscaped(out, value.getStringValue(), value.getStringLength(), ';');
                    }
                    writeText(out, ";");
                    it.markValueWritten();
                } else {
                    writeText(out, "{");
                    it.markNodeWritten();
                    bool pushed = embeddedMessage && it.loadDictionaryAndDescriptor();
                    if (it.moveToFirstChild()) {
                        loaded.push_back(pushed);
                        continue;
                    }
                    if (pushed) it.releaseDictionaryAndDescriptor();
                    writeText(out, "}");
                }
            }
        }
        // Onward: the next sibling, or close the levels that have ended.
        for (;;) {
            if (loaded.empty()) {
                out.flush();
                return 0;
            }
            if (it.moveToNextSibling()) break;
            it.moveToParent();
            if (loaded.back()) it.releaseDictionaryAndDescriptor();
            loaded.pop_back();
            writeText(out, "}");
        }
    }
}

class TestFactory : public BitstreamWorkerFactory {
public:
    BitstreamWorker* createBitstreamWorker(const VornNamedLogSource*) override { return new TestWorker; }
    DictionaryInfo* createDescriptor() override { return new TestDescriptor; }
};

TestFactory factory;

[[maybe_unused]] bool isFormatName(const unsigned short* name)
{
    if (!name) return false;
    for (int i = 0; i < 5; ++i)
        if (name[i] != formatName[i]) return false;
    return true;
}

}  // namespace

EXPORT int GetNumFormats(int* count)
{
#ifdef PLUGIN_NO_FORMATS
    *count = 0;
#else
    *count = 1;
#endif
    return 0;
}

EXPORT int GetFormat(int index, const unsigned short** name)
{
#ifdef PLUGIN_FORMAT_NOT_STORED
    (void)name;
    return index == 0 ? 0 : 1;
#else
#ifdef PLUGIN_FORMAT_BEYOND
    *name = formatName;
    return 0;
#endif
    *name = index == 0 ? formatName : nullptr;
    return index == 0 ? 0 : 1;
#endif
}

EXPORT int GetLevel(const unsigned short** out)
{
    *out = level;
    return 0;
}

#ifndef PLUGIN_NO_FACTORY
EXPORT int GetFactory(const unsigned short* name, BitstreamWorkerFactory** out)
{
#if defined(PLUGIN_FACTORY_NOT_STORED)
    (void)name;
    *out = nullptr;
    return 0;
#elif defined(PLUGIN_FACTORY_REFUSED)
    (void)name;
    *out = nullptr;
    return 1;
#else
    *out = isFormatName(name) ? &factory : nullptr;
    return *out ? 0 : 1;
#endif
}
#endif
