#include "xmlroundtripinput.h"

#include "bytebuffers.h"
#include "hostmessages.h"
#include "hosttext.h"
#include "hostwrite.h"
#include "messageinfo.h"
#include "stddictionaryinfo.h"
#include "treebuildinghandler.h"
#include "treeedits.h"
#include "vornexception.h"
#include "xmlfuzzsetup.h"
#include "xmlinfoset.h"
#include "writerules.h"

#include <cstdio>
#include <string>

namespace {

// The text in the bytes of the written encoding: UTF-8 or UTF-16LE.
std::string encoded(const std::string& ascii, bool utf16)
{
    if (!utf16) return ascii;
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The generated comment's date depends on the clock: it is cut out.
std::string withoutDate(const std::string& bytes, bool utf16)
{
    const std::string start = encoded("<!--ZDL Generated XML Output on :", utf16);
    const size_t at = bytes.find(start);
    if (at == std::string::npos) return bytes;
    const size_t end = bytes.find(encoded("-->", utf16), at + start.size());
    if (end == std::string::npos) return bytes;
    return bytes.substr(0, at + start.size()) + bytes.substr(end);
}

// Parses bytes into sink's tree; false on a numbered error.
bool parse(BitstreamWorker& worker, TreeBuildingHandler& sink, const std::string& bytes, MessageInfo& info)
{
    ByteInputBuffer input(bytes);
    try {
        worker.initializeParse(-1, &info, 0);
        worker.setFIHandler(&sink);
        worker.parseFirst(&input, nullptr, false, 0, -1);
        while (worker.hasNext()) worker.parseNext();
    } catch (const VornException& e) {
        if (e.messageNumber() == 0) xmlFuzzFinding("a parse error without a number");
        return false;
    }
    if (!sink.complete()) xmlFuzzFinding("a parse that did not complete its tree");
    return true;
}

// The tree of sink written by worker; the first write initializes it.
std::string write(BitstreamWorker& worker, TreeBuildingHandler& sink, MessageInfo& info, ByteInputBuffer& none,
                  bool& initialized)
{
    sink.tree().setWorker(&worker);
    ByteOutputBuffer out;
    try {
        if (!initialized) worker.initializeWrite(&info, &none, &info, nullptr);
        initialized = true;
        // The host's write: a node of the parse the writer passes by is a
        // loss the written document would not show.
        writeMessageTree(worker, sink.tree(), &out);
    } catch (const VornException& e) {
        std::fprintf(stderr, "write failed: 0x%08X\n", static_cast<unsigned>(e.messageNumber()));
        if (e.messageNumber() == HOST_TREE_NOT_WRITTEN) xmlFuzzFinding("a write left nodes of a parsed tree out");
        xmlFuzzFinding("a parsed tree that does not write");
    }
    return out.text();
}

[[noreturn]] void editFinding(const char* what, const std::vector<std::string>& edits, const std::string& written,
                              const std::string& detail)
{
    for (const std::string& edit : edits) std::fprintf(stderr, "edit: %s\n", edit.c_str());
    std::fprintf(stderr, "written: %s\n", quotedUtf8(written).c_str());
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
    xmlFuzzFinding(what);
}

// Whether the XML writer writes a node as an attribute of its parent, by
// the definition it takes the node for: a member (whatever the node's
// kind), of the sample's attribute elements; else, for a kind the
// dictionary defines, the element of its id, one of those attributes where
// the dictionary tells global attributes from elements, but for a
// message's; else one whose name is marked as an attribute's ("@id") or
// one in the schema-instance namespace.
bool writtenAsAttribute(const MessageTree& tree, MessageTree::NodeId node)
{
    const MessageTreeFields f = tree.fields(node);
    bool attributeTag = false;
    for (int32_t tag : xmlFuzzSetUp().attributeTags) attributeTag = attributeTag || f.tagId == tag;
    if (f.memberId >= 1) return attributeTag;
    const bool undefined = f.category == 0 || f.category == 2 || f.category == 5 || f.category == 8;
    if (!undefined && f.tagId >= 1) return attributeTag && f.category != 6 && xmlFuzzSetUp().globalAttributes;
    if (f.name && f.name->length() > 0 && f.name->c_str()[0] == '@') return true;
    return f.namespaceURI && vornToUtf8(*f.namespaceURI) == "http://www.w3.org/2001/XMLSchema-instance";
}

// A run as an input's first byte sets it up: with the orders dictionary or
// none (1), the document read in UTF-8 or as UTF-16 (2); the rest of the
// input is the document.
struct RunSetUp {
    RunSetUp(const uint8_t* data, size_t size)
        : bytes(reinterpret_cast<const char*>(data) + 1, size - 1),
          worker(xmlFuzzSetUp().loader.factory()->createBitstreamWorker(nullptr)),
          dictionary(data[0] % 4 == 1 ? nullptr : xmlFuzzSetUp().orders.get()), utf16(data[0] % 4 == 2)
    {
        if (dictionary) worker->setWireFormatDescriptor(xmlFuzzSetUp().orders.get());
        if (utf16) info.setProperty(convertString(L"ccsid"), int64_t{1200});
    }
    const StdDictionaryInfo* names() const { return dictionary ? dictionary->getBaseDictionary() : nullptr; }

    const std::string bytes;
    XMLFuzzWorker worker;
    const DictionaryInfo* const dictionary;
    const bool utf16;
    MessageInfo info;
};

// Whether the edited tree holds a data stream an edit set in place of an
// element: its bytes go into the document as they stand, and bytes that
// spell no markup make a document the XML library refuses (README).
bool writesBytesAsTheyStand(const EditedTree& edited)
{
    const TreeView view(edited.tree, &edited.touch);
    for (TreeView::NodeId id = 1; id < view.size(); ++id) {
        const TreeNode n{&view, id};
        if (n.dataStream() && n.valueEdited() && !writtenAsAttribute(edited.tree, id)) return true;
    }
    return false;
}

// The edit mode: a parsed tree edited as a host edits it (treeedits.h) and
// written through the host's checked write. The write may fail with a
// numbered error the README lists for host data; when it succeeds, what it
// wrote must parse again on the same worker to the edited tree, but for
// the differences the README's write rules allow at the nodes they are
// about (writerules.h).
void editRoundTrip(const uint8_t* data, size_t size, EditScript& script)
{
    if (size == 0) return;
    RunSetUp run(data, size);
    XMLFuzzWorker& worker = run.worker;
    MessageInfo& info = run.info;
    const DictionaryInfo* dictionary = run.dictionary;
    const StdDictionaryInfo* names = run.names();
    TreeBuildingHandler first(names);
    if (!parse(*worker, first, run.bytes, info)) return;
    EditedTree edited;
    editTree(first.tree(), script, edited);
    const std::vector<std::string>& edits = edited.edits;
    edited.tree.setWorker(worker.get());
    ByteInputBuffer none(std::string{});
    ByteOutputBuffer out;
    WriteContext context(dictionary ? WriteFormat::XML_DICTIONARY : WriteFormat::XML_SELF_DEFINED);
    auto finish = [&](const EditVerdict& v, const std::string& written) {
        if (v.finding) editFinding(v.finding, edits, written, v.detail);
        recordEditOutcome("xml", edited, data, size, v.outcome, v.rules);
    };
    try {
        worker->initializeWrite(&info, &none, &info, nullptr);
        writeMessageTree(*worker, edited.tree, &out);
    } catch (const VornException& e) {
        finish(judgeRefusal(context, e), "");
        return;
    }
    const std::string written = out.text();
    context.learn(first.tree());
    context.attribute = writtenAsAttribute;
    if (names) {
        context.typeLogicalType = [names](int32_t type) { return names->iTypeTableDefs.getRow(type).logicalType; };
        context.typeNamed = [names](const std::u16string& text) {
            const size_t colon = text.rfind(u':');
            const std::u16string local = colon == std::u16string::npos ? text : text.substr(colon + 1);
            const std::u16string uri = colon == std::u16string::npos ? std::u16string() : text.substr(0, colon);
            // The fuzz parse reads namespaces: the namespace is compared.
            int32_t type = -1;
            names->getTypeIndexForTypeText(reinterpret_cast<const unsigned short*>(local.c_str()),
                                           VornWstring(reinterpret_cast<const unsigned short*>(uri.c_str())), type,
                                           false);
            return type;
        };
        // The orders set writes its nulls as xsi:nil; its nillable elements
        // are of simple types. It sets no boolean texts of its own, so the
        // context's booleanTrue and booleanFalse stay empty, as it reads.
        context.nullMarker = [names](int32_t member) {
            if (member < 0) return false;
            const int32_t tag = names->prf_getSMDTypeMemberDefinition(member).GetTagIndex();
            return tag >= 0 && names->prf_getSMDTagDefinition(tag).GetNullPermitted();
        };
    }
    const std::string error = xmlWellFormedError(written, dictionary != nullptr);
    if (!error.empty()) {
        // Bytes written as they stand may spell no XML (README).
        EditVerdict v;
        v.outcome = EditOutcome::EXCUSED;
        v.rules = "xml: a data stream stands in for its element";
        if (!writesBytesAsTheyStand(edited)) {
            v.finding = "an edited tree wrote what the XML library does not read";
            v.detail = error;
        }
        finish(v, written);
        return;
    }
    TreeBuildingHandler second(names);
    ByteInputBuffer input(written);
    try {
        worker->initializeParse(-1, &info, 0);
        worker->setFIHandler(&second);
        worker->parseFirst(&input, nullptr, false, 0, -1);
        while (worker->hasNext()) worker->parseNext();
    } catch (const VornException& e) {
        finish(judgeReadBack(context, edited, second.tree(), &e, -1, written.size()), written);
        return;
    }
    // The XML plug-in does not count the bytes it parsed; the library
    // refuses anything after the document but layout.
    finish(judgeReadBack(context, edited, second.tree(), nullptr, -1, written.size()), written);
}

}  // namespace

bool xmlRoundTripInput(const uint8_t* data, size_t size)
{
    if (size == 0) return false;
    EditScript script;
    const uint8_t* rest = nullptr;
    size_t restSize = 0;
    if (splitEditInput(data, size, script, rest, restSize)) {
        editRoundTrip(rest, restSize, script);
        return true;
    }
    RunSetUp run(data, size);
    XMLFuzzWorker& worker = run.worker;
    MessageInfo& info = run.info;
    const bool utf16 = run.utf16;
    const StdDictionaryInfo* names = run.names();

    TreeBuildingHandler first(names);
    if (!parse(*worker, first, run.bytes, info)) return false;
    ByteInputBuffer none(std::string{});
    bool initialized = false;
    const std::string written = write(*worker, first, info, none, initialized);

    const std::string error = xmlWellFormedError(written, run.dictionary != nullptr);
    if (!error.empty()) {
        std::fprintf(stderr, "written: %s\nerror: %s\n", written.c_str(), error.c_str());
        xmlFuzzFinding("a written document the XML library does not read");
    }
    TreeBuildingHandler second(names);
    if (!parse(*worker, second, written, info)) {
        std::fprintf(stderr, "written: %s\n", written.c_str());
        xmlFuzzFinding("a written document that does not parse again");
    }
    const std::string again = write(*worker, second, info, none, initialized);
    if (withoutDate(again, utf16) != withoutDate(written, utf16)) {
        std::fprintf(stderr, "written: %s\nagain:   %s\n", written.c_str(), again.c_str());
        xmlFuzzFinding("a written document that does not write again to itself");
    }
    return true;
}
