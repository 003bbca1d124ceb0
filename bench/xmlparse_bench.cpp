// XML parse throughput through the plug-in (loaded with dlopen, as the host
// loads it), next to the XML library's own SAX2 parser reading the same
// bytes into an empty handler, in the same run.
//
// The documents are orders of the sample message set (samples/xml), of
// about 1 KB, 100 KB and 10 MB: the sample's prolog (comment, processing
// instruction, DOCTYPE with an internal subset), the header elements, then
// as many order items as fill the size, then a list, a union, a nil element
// and an entity reference. The worker parses each document as one message
// with the sample dictionary into a handler that only looks at each value.
// The baseline is namespace-aware, does not validate and reads nothing
// outside the bytes, like the worker's scanner; it builds no typed values
// and sends no host events, so it is the ceiling.
//
// Each case reports bytes per second (MB/s), the time per order item and
// the allocations per item; the closing table gives the time per document
// of both sides and their ratio. A third case per size parses with the
// message property that gives the worker a pool of freed small blocks.
#include "benchsupport.h"
#include "countinghandler.h"
#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictionaryinfo.h"
#include "fihandler.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "xmlordersdictionary.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

struct DescriptorReleaser {
    void operator()(DictionaryInfo* d) const
    {
        if (d) d->release();
    }
};

struct Plugin {
    PluginLoader loader;
    std::unique_ptr<DictionaryInfo, DescriptorReleaser> orders;
    Plugin()
    {
        // The host sets up the XML library's platform for its plug-ins.
        xercesc::XMLPlatformUtils::Initialize();
        if (!loader.load(XML_PLUGIN_PATH)) {
            std::fprintf(stderr, "xmlparse_bench: %s\n", loader.error().c_str());
            std::exit(1);
        }
        XMLOrdersDictionary sample;
        orders.reset(loader.factory()->createDescriptor());
        sample.builder.loadInto(*orders);
    }
};

Plugin& plugin()
{
    static Plugin* p = new Plugin;
    return *p;
}

struct Document {
    std::string bytes;
    size_t items = 0;
};

// An order of the sample message set of about bytes bytes; the same every
// run.
const Document& document(size_t bytes)
{
    static std::map<size_t, Document> made;
    Document& d = made[bytes];
    if (!d.bytes.empty()) return d;
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- generated order -->\n<?audit stage=\"received\"?>\n"
        "<!DOCTYPE ord:order [\n  <!ENTITY company \"Example &#38;#38; Sons\">\n]>\n"
        "<ord:order xmlns:ord=\"urn:example:orders\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "id=\"1042\" priority=\"high\">\n"
        "  <ord:date>2024-03-01T10:30:00</ord:date>\n"
        "  <ord:shipTo xsi:type=\"ord:USAddress\"><ord:street>1 Main Street</ord:street>"
        "<ord:city>Springfield</ord:city><ord:zip>12345</ord:zip></ord:shipTo>\n";
    const std::string tail =
        "  <ord:codes>3 5 8 13 21</ord:codes>\n  <ord:quantity>a dozen</ord:quantity>\n"
        "  <ord:note xsi:nil=\"true\"/>\n  <ord:remark>Packed by &company;</ord:remark>\n</ord:order>\n";
    std::mt19937 random(20240301);
    d.bytes = head;
    char line[160];
    do {
        const unsigned cents = random() % 100000;
        std::snprintf(line, sizeof line,
                      "  <ord:item sku=\"%c-%05u\"><ord:price>%u.%02u</ord:price><ord:qty>%u</ord:qty></ord:item>\n",
                      static_cast<char>('A' + random() % 26), static_cast<unsigned>(random() % 100000), cents / 100,
                      cents % 100, static_cast<unsigned>(1 + random() % 500));
        d.bytes += line;
        ++d.items;
    } while (d.bytes.size() + tail.size() < bytes);
    d.bytes += tail;
    return d;
}

// Bytes per second and time per item of a document.
void perDocument(benchmark::State& state, const Document& d)
{
    const double items = static_cast<double>(d.items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.bytes.size()));
    state.counters["items"] = items;
    state.counters["s/item"] =
        benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// poolSize: the message property that gives the worker a memory manager
// with a pool of that many bytes of freed small blocks (0: none).
void WorkerParse(benchmark::State& state, size_t bytes, int64_t poolSize)
{
    const Document& d = document(bytes);
    Plugin& p = plugin();
    BitstreamWorker* worker = p.loader.factory()->createBitstreamWorker(nullptr);
    worker->setWireFormatDescriptor(p.orders.get());
    vornbench::CountingHandler handler;
    MessageInfo info;
    if (poolSize > 0) info.setProperty(convertString(L"xmlMemoryManagerPoolSize"), poolSize);
    ByteInputBuffer input(d.bytes);
    const unsigned long long before = vornbench::allocations();
    try {
        for (auto _ : state) {
            worker->initializeParse(-1, &info, 0);
            worker->setFIHandler(&handler);
            benchmark::DoNotOptimize(worker->parse(&input, nullptr, 0, -1));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    } catch (...) {
        state.SkipWithError("the parse failed");
    }
    const unsigned long long used = vornbench::allocations() - before;
    worker->release(true);
    benchmark::DoNotOptimize(handler.checksum);
    perDocument(state, d);
    const double perRun = static_cast<double>(state.iterations()) * static_cast<double>(d.items);
    state.counters["events/item"] = static_cast<double>(handler.events) / perRun;
    state.counters["allocs/item"] = static_cast<double>(used) / perRun;
}

// Reads nothing outside the document: external entities and DTDs are empty.
class EmptyHandler final : public xercesc::DefaultHandler {
public:
    xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        static const XMLByte nothing[] = {0};
        return new xercesc::MemBufInputSource(nothing, 0, "external", false);
    }
};

void LibrarySax2(benchmark::State& state, size_t bytes)
{
    const Document& d = document(bytes);
    plugin();  // the same process state as the worker's side
    {
        std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
        reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
        reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        EmptyHandler handler;
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        reader->setEntityResolver(&handler);
        reader->setLexicalHandler(&handler);
        reader->setDeclarationHandler(&handler);
        const unsigned long long before = vornbench::allocations();
        for (auto _ : state) {
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(d.bytes.data()), d.bytes.size(),
                                              "document", false);
            reader->parse(source);
        }
        const unsigned long long used = vornbench::allocations() - before;
        state.counters["allocs/item"] =
            static_cast<double>(used) / (static_cast<double>(state.iterations()) * static_cast<double>(d.items));
    }
    perDocument(state, d);
}

}  // namespace

void vornbench::registerBenchmarks()
{
    for (const FileSize& size : kFileSizes) {
        const size_t bytes = size.bytes;
        pair(std::string("xml parse ") + size.name,
             [bytes](benchmark::State& state) { WorkerParse(state, bytes, 0); },
             [bytes](benchmark::State& state) { LibrarySax2(state, bytes); });
        single(std::string("xml parse ") + size.name + "/ours, pool of 64 KB",
               [bytes](benchmark::State& state) { WorkerParse(state, bytes, 65536); });
    }
}
