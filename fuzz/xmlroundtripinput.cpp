#include "xmlroundtripinput.h"

#include "bytebuffers.h"
#include "hostmessages.h"
#include "hostwrite.h"
#include "messageinfo.h"
#include "treebuildinghandler.h"
#include "vornexception.h"
#include "xmlfuzzsetup.h"
#include "xmlinfoset.h"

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

}  // namespace

bool xmlRoundTripInput(const uint8_t* data, size_t size)
{
    if (size == 0) return false;
    XMLFuzzSetUp& setUp = xmlFuzzSetUp();
    const unsigned mode = data[0] % 4;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    XMLFuzzWorker worker(setUp.loader.factory()->createBitstreamWorker(nullptr));
    const DictionaryInfo* dictionary = mode == 1 ? nullptr : setUp.orders.get();
    if (dictionary) worker->setWireFormatDescriptor(setUp.orders.get());
    MessageInfo info;
    const bool utf16 = mode == 2;
    if (utf16) info.setProperty(convertString(L"ccsid"), int64_t{1200});
    const StdDictionaryInfo* names = dictionary ? dictionary->getBaseDictionary() : nullptr;

    TreeBuildingHandler first(names);
    if (!parse(*worker, first, bytes, info)) return false;
    ByteInputBuffer none(std::string{});
    bool initialized = false;
    const std::string written = write(*worker, first, info, none, initialized);

    const std::string error = xmlWellFormedError(written, dictionary != nullptr);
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
