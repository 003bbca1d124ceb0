/*
 * Runs one fuzz input through a fresh plug-in worker and checks the events that come back.
 * xmlParseSetUp fills a process-wide fixture once; after that xmlParseInput takes a mode from the
 * first byte, sets up the worker and hands the remaining bytes to parseDocument. That function
 * drives the worker with a CheckingHandler as its sink, which counts nesting and reads the names
 * and values it is given. A numbered VornException is an ordinary refusal, while a broken rule
 * ends in xmlFuzzFinding, which aborts the process.
 */
#include "xmlparseinput.h"
#include "xmlfuzzsetup.h"

#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictionaryinfo.h"
#include "fihandler.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "stddictionaryinfo.h"
#include "vornexception.h"
#include "xmlordersdictionary.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Does not come back, so code after a failed check can rely on the condition holding.
[[noreturn]] void broken(const char* what)
{
    xmlFuzzFinding(what);
}

// Checks that the events nest: every end closes a start, values arrive
// inside a node, the message ends outside every node. Keeps the worker
// information it is given until it is destroyed, as a tree would.
class CheckingHandler : public FIHandler {
public:
    // Message content and elements share this one count: both kinds of start raise it and both
    // kinds of end lower it.
    int depth = 0;
    int messages = 0;
    bool messageEnded = false;

    void startMessage(const WorkerInfoPtr& info) override
    {
        keep(info);
        if (depth != 0) broken("startMessage inside an open node");
        // The first call compares 0 and leaves 1; a second call compares 1 and aborts. One handler
        // therefore serves one document.
        if (messages++ != 0) broken("a second startMessage");
    }
    void endMessage(const WorkerInfoPtr& info) override
    {
        keep(info);
        if (depth != 0) broken("endMessage inside an open node");
        // The count catches an end with no start before it, the flag a second end after the first.
        if (messages != 1 || messageEnded) broken("endMessage without its start");
        messageEnded = true;
    }
    bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr& info, int32_t, int32_t, int32_t,
                             int32_t) override
    {
        open(info);
        return true;
    }
    bool startMessageContent(const unsigned short* name, unsigned short, const WorkerInfoPtr& info, int32_t) override
    {
        touch(name);
        open(info);
        return true;
    }
    bool startMessageContent(const unsigned short* name, const VornWstring&, unsigned short, const WorkerInfoPtr& info,
                             int32_t) override
    {
        touch(name);
        open(info);
        return true;
    }
    void endMessageContent(int32_t, const WorkerInfoPtr& info) override { close(info); }
    void endMessageContent(const unsigned short* name, const WorkerInfoPtr& info) override
    {
        touch(name);
        close(info);
    }
    void endMessageContent(const unsigned short* name, const VornWstring&, const WorkerInfoPtr& info) override
    {
        touch(name);
        close(info);
    }
    void startElement(int32_t, unsigned short, const WorkerInfoPtr& info, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
    {
        open(info);
    }
    void startElement(const unsigned short* name, unsigned short, const WorkerInfoPtr& info, int32_t, int32_t) override
    {
        touch(name);
        open(info);
    }
    void startElement(const unsigned short* name, const VornWstring&, unsigned short, const WorkerInfoPtr& info,
                      int32_t, int32_t) override
    {
        touch(name);
        open(info);
    }
    void endElement(int32_t, const WorkerInfoPtr& info) override { close(info); }
    void endElement(const unsigned short* name, const WorkerInfoPtr& info) override
    {
        touch(name);
        close(info);
    }
    void endElement(const unsigned short* name, const VornWstring&, const WorkerInfoPtr& info) override
    {
        touch(name);
        close(info);
    }
    void startEmbeddedMessage() override {}
    // The id is an output of this call, so it gets a definite value although embedded messages are
    // not tracked here.
    void startEmbeddedMessage(int& id) override { id = -1; }
    void endEmbeddedMessage(bool, bool) override {}
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr& info, int32_t, int32_t) override
    {
        if (depth == 0) broken("a value outside every node");
        keep(info);
        touch(value);
    }
    // Start, value and end arrive as one event, so depth stays as it is, but an enclosing node
    // must already be open. All three worker informations are kept, as separate events would do.
    void simpleElement(const PWFData& value, const VornWstring&, const VornWstring&, unsigned short,
                       const WorkerInfoPtr& startInfo, const WorkerInfoPtr& dataInfo, const WorkerInfoPtr& endInfo,
                       int32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        if (depth == 0) broken("an element outside every node");
        keep(startInfo);
        keep(dataInfo);
        keep(endInfo);
        touch(value);
    }
    void projectId(const unsigned short* id) override { touch(id); }
    void projectDependencies(const std::vector<VornWstring>&) override {}

private:
    void open(const WorkerInfoPtr& info)
    {
        if (messages != 1 || messageEnded) broken("a node outside the message");
        keep(info);
        ++depth;
    }
    void close(const WorkerInfoPtr& info)
    {
        // Tested before the decrement, so depth cannot go below zero.
        if (depth == 0) broken("an end without its start");
        keep(info);
        --depth;
    }
    void keep(const WorkerInfoPtr& info) { iKept.push_back(info); }
    // Reads the whole value or name, so that one pointing at freed or
    // foreign memory shows under the sanitizers.
    static void touch(const PWFData& value)
    {
        // Building the debug text is what reads the value; the volatile store keeps the compiler
        // from dropping the result as unused.
        volatile size_t n = value.debugText().size();
        (void)n;
    }
    static void touch(const unsigned short* text)
    {
        if (!text) broken("a null name");
        // Volatile makes the loop's reads count, up to and including the terminator. The sum may
        // wrap at 16 bits, as its value does not matter.
        volatile unsigned short sum = 0;
        while (*text) sum = static_cast<unsigned short>(sum + *text++);
    }

    // Grows until the sink is destroyed at the end of parseDocument, while the worker is still
    // alive.
    std::vector<WorkerInfoPtr> iKept;
};

// Assigned as the last step of xmlParseSetUp, so a non-null pointer means that plug-in, descriptor
// and sample are ready.
XMLFuzzSetUp* theFixture = nullptr;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which the caller has to test.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One document through the worker; false when it failed with a numbered
// error.
bool parseDocument(BitstreamWorker& worker, const std::string& bytes, MessageInfo& info)
{
    // A new sink for each document starts its counters at zero, which a second parse on the same
    // worker depends on.
    CheckingHandler sink;
    ByteInputBuffer input(bytes);
    try {
        worker.initializeParse(-1, &info, 0);
        worker.setFIHandler(&sink);
        worker.parseFirst(&input, nullptr, false, 0, -1);
        while (worker.hasNext()) worker.parseNext();
    } catch (const VornException& e) {
        // Zero counts as no number. Exceptions of other types are not caught here and leave the
        // function.
        if (e.messageNumber() == 0) broken("an error without a number");
        // A host loops on hasNext, so after an error it must answer false or the loop would go on
        // with a failed worker.
        if (worker.hasNext()) broken("a failed worker has more to scan");
        return false;
    }
    // Checked after a parse without error; a refused document may well stop with nodes open.
    if (sink.depth != 0) broken("a node left open");
    if (!sink.messageEnded) broken("the message did not end");
    return true;
}

}  // namespace

void xmlParseSetUp(const std::string& pluginPath, const std::string& sampleDir)
{
    // A later call changes nothing, even if it brings other paths.
    if (theFixture) return;
    // The host sets up the XML library's platform for its plug-ins.
    xercesc::XMLPlatformUtils::Initialize();
    XMLFuzzSetUp* f = new XMLFuzzSetUp;
    if (!f->loader.load(pluginPath)) {
        std::fprintf(stderr, "xmlParseSetUp: %s\n", f->loader.error().c_str());
        std::abort();
    }
    XMLOrdersDictionary orders;
    f->orders.reset(f->loader.factory()->createDescriptor());
    orders.builder.loadInto(*f->orders);
    // writtenAsAttribute in the round trip compares node tags with these two ids.
    f->attributeTags = {orders.builder.tagId(orders.id), orders.builder.tagId(orders.sku)};
    const StdDictionaryInfo* base = f->orders->getBaseDictionary();
    if (!base) broken("no standard dictionary in the sample's descriptor");
    // Version 600 itself counts. The flag decides whether the round trip takes these tags for
    // attributes when a node has a tag but no member id.
    f->globalAttributes = base->getDictionaryVersion() >= 600;
    f->sample = contents(sampleDir + "/order.xml");
    // Stops here on a missing or empty sample, which mode 3 would otherwise report as a fault of
    // the worker.
    if (f->sample.empty()) broken("no order.xml");
    theFixture = f;
}

XMLFuzzSetUp& xmlFuzzSetUp()
{
    if (!theFixture) broken("xmlParseSetUp not called");
    return *theFixture;
}

// The message goes out before abort, whose signal makes libFuzzer save the input that led here.
void xmlFuzzFinding(const char* what)
{
    std::fprintf(stderr, "xml fuzz: %s\n", what);
    std::abort();
}

bool xmlParseInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no mode, and size - 1 below would wrap around.
    if (size == 0) return false;
    if (!theFixture) broken("xmlParseSetUp not called");
    XMLFuzzSetUp& f = *theFixture;
    // Any byte is a valid mode: 60, the character '<', gives 0 and 7 gives 3. A one-byte input
    // leaves an empty document.
    const unsigned mode = data[0] % 4;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Made anew for each input, so worker state carries over only between the parses of one call.
    // The descriptor, in contrast, is shared by all inputs that use the dictionary.
    XMLFuzzWorker worker(f.loader.factory()->createBitstreamWorker(nullptr));
    if (mode != 1) worker->setWireFormatDescriptor(f.orders.get());
    MessageInfo info;
    if (mode == 2) info.setProperty(convertString(L"ccsid"), int64_t{1200});
    const bool parsed = parseDocument(*worker, bytes, info);
    if (mode == 0 && parsed) {
        // The same bytes again: a second message on the same worker.
        if (!parseDocument(*worker, bytes, info)) broken("the second parse of a document failed");
    }
    // A refused first document skips the sample and just returns false.
    if (mode == 3 && parsed) {
        if (!parseDocument(*worker, f.sample, info)) broken("order.xml failed after another document");
    }
    return parsed;
}
