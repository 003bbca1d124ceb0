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
// A second baseline, "lean SAX2", does the worker's work on the library's
// SAX2 parser with the least code that can do it: each element and
// attribute found by name in a hash table of its enclosing type, the same
// typed values made by the same converter, and the same events sent to the
// same counting sink (events/item shows both sides send as many). It is
// what the worker's design could reach on top of the library.
//
// A third baseline, "SAX2 with our scanner settings", is the empty handler
// again on a SAX2 reader set up as the worker sets up its scanner: the
// DTD-grammar scanner, source offsets calculated, the same entity-expansion
// bound, and the document scanned progressively, token by token. It shows
// how much of the distance to the first baseline the settings themselves
// take.
//
// Each case reports bytes per second (MB/s), the time per order item and
// the allocations per item; the closing table gives the time per document
// of both sides and their ratio. A further case per size parses with the
// message property that gives the worker a pool of freed small blocks.
#include "benchsupport.h"
#include "countinghandler.h"
#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "datacnv.h"
#include "dictionaryinfo.h"
#include "fihandler.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "xmlordersdictionary.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// A namespace-aware SAX2 reader that neither validates nor loads external
// DTDs, with handler taking every kind of callback.
template <class Handler>
std::unique_ptr<xercesc::SAX2XMLReader> sax2Reader(Handler& handler)
{
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->setEntityResolver(&handler);
    reader->setLexicalHandler(&handler);
    reader->setDeclarationHandler(&handler);
    return reader;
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
        EmptyHandler handler;
        std::unique_ptr<xercesc::SAX2XMLReader> reader = sax2Reader(handler);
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

// The empty handler on a reader with the worker's scanner settings (see the
// top of the file).
void LibrarySax2WorkerSettings(benchmark::State& state, size_t bytes)
{
    const Document& d = document(bytes);
    plugin();
    {
        EmptyHandler handler;
        std::unique_ptr<xercesc::SAX2XMLReader> reader = sax2Reader(handler);
        reader->setProperty(xercesc::XMLUni::fgXercesScannerName,
                            const_cast<XMLCh*>(xercesc::XMLUni::fgDGXMLScanner));
        reader->setFeature(xercesc::XMLUni::fgXercesCalculateSrcOfs, true);
        reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        xercesc::SecurityManager security;
        security.setEntityExpansionLimit(50000);  // as the worker's scanner
        reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
        const unsigned long long before = vornbench::allocations();
        for (auto _ : state) {
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(d.bytes.data()), d.bytes.size(),
                                              "document", false);
            xercesc::XMLPScanToken token;
            bool more = reader->parseFirst(source, token);
            while (more) more = reader->parseNext(token);
        }
        const unsigned long long used = vornbench::allocations() - before;
        state.counters["allocs/item"] =
            static_cast<double>(used) / (static_cast<double>(state.iterations()) * static_cast<double>(d.items));
    }
    perDocument(state, d);
}

// The lean same-work handler (see the top of the file).
class LeanHandler final : public xercesc::DefaultHandler {
public:
    explicit LeanHandler(FIHandler& sink) : sink(sink)
    {
        // The sample's model, by XML name: the types, their members, and the
        // logical type of each simple value.
        XMLOrdersDictionary d;
        const DictBuilder& b = d.builder;
        Type& order = types[0];
        Type& address = types[1];
        Type& usAddress = types[2];
        Type& item = types[3];
        auto simple = [&](Type& t, const char16_t* name, int32_t tag, ELogicalType logical, bool attribute = false) {
            (attribute ? t.attributes : t.elements)[name] = Def{b.tagId(tag), logical, nullptr, false, false};
        };
        simple(order, u"id", d.id, LT_INTEGER, true);
        simple(order, u"date", d.date, LT_DATETIME);
        order.elements[u"shipTo"] = Def{b.tagId(d.shipTo), LT_NONE, &address, false, false};
        order.elements[u"item"] = Def{b.tagId(d.item), LT_NONE, &item, false, false};
        order.elements[u"codes"] = Def{b.tagId(d.codes), LT_INTEGER, nullptr, true, false};
        order.elements[u"quantity"] = Def{b.tagId(d.quantity), LT_INTEGER, nullptr, false, true};
        simple(order, u"note", d.note, LT_STRING);
        simple(order, u"remark", d.remark, LT_STRING);
        for (Type* t : {&address, &usAddress}) {
            simple(*t, u"street", d.street, LT_STRING);
            simple(*t, u"city", d.city, LT_STRING);
        }
        simple(usAddress, u"zip", d.zip, LT_STRING);
        simple(item, u"sku", d.sku, LT_STRING, true);
        simple(item, u"price", d.price, LT_DECIMAL);
        simple(item, u"qty", d.qty, LT_INTEGER);
        typeNames[u"urn:example:orders:Address"] = &address;
        typeNames[u"urn:example:orders:USAddress"] = &usAddress;
        message = Def{b.tagId(d.order), LT_NONE, &order, false, false};
    }

    void startDocument() override { open.clear(); }

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const,
                      const xercesc::Attributes& attrs) override
    {
        flush();
        const Def* def = nullptr;
        if (open.empty()) {
            sink.startMessage(none);
            int32_t id = message.tagId;
            sink.startMessageContent(id, 6, none, -1, -1, 0, -1);
            def = &message;
        } else if (const Type* t = open.back().type) {
            const auto found = t->elements.find(localname);
            if (found != t->elements.end() && std::u16string_view(uri) == kUri) def = &found->second;
        }
        Frame frame{def, def ? def->type : nullptr, false};
        if (def && def != &message) sink.startElement(def->tagId, def->type ? 3 : 1, none, -1, 0, -1, 0, -1);
        if (!def) sink.startElement(reinterpret_cast<const unsigned short*>(localname), empty, 0, none, -1, -1);
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
            const std::u16string_view name(attrs.getLocalName(i));
            const std::u16string_view attrUri(attrs.getURI(i));
            const XMLCh* value = attrs.getValue(i);
            if (attrUri == u"http://www.w3.org/2000/xmlns/") continue;
            if (attrUri == kXsi) {
                if (name == u"type") {
                    // The type's name with its prefix resolved.
                    std::u16string_view v(value);
                    const size_t colon = v.find(u':');
                    std::u16string resolved(kUri);
                    resolved += u':';
                    resolved += v.substr(colon + 1);
                    const auto t = typeNames.find(resolved);
                    if (t != typeNames.end()) frame.type = t->second;
                    sink.startElement(reinterpret_cast<const unsigned short*>(u"type"), empty, 0, none, -1, -1);
                    sink.data(PWFData(reinterpret_cast<const unsigned short*>(resolved.data()),
                                      static_cast<int32_t>(resolved.size())),
                              none, -1, -1);
                    sink.endElement(reinterpret_cast<const unsigned short*>(u"type"), empty, none);
                } else if (name == u"nil" && std::u16string_view(value) == u"true" && def) {
                    sink.data(PWFData(def->logical == LT_NONE ? LT_STRING : def->logical), none, -1, -1);
                    frame.valueSent = true;
                }
                continue;
            }
            const Def* a = nullptr;
            if (frame.type) {
                const auto found = frame.type->attributes.find(name);
                if (found != frame.type->attributes.end()) a = &found->second;
            }
            const std::u16string_view text(value);
            if (a) {
                sink.startElement(a->tagId, 1, none, -1, 0, -1, 0, -1);
                sink.data(convert(text, a->logical), none, -1, -1);
                sink.endElement(a->tagId, none);
            } else {
                marked.clear();
                marked += u'@';
                marked += name;
                sink.startElement(reinterpret_cast<const unsigned short*>(marked.c_str()), empty, 0, none, -1, -1);
                sink.data(convert(text, LT_STRING), none, -1, -1);
                sink.endElement(reinterpret_cast<const unsigned short*>(marked.c_str()), empty, none);
            }
        }
        open.push_back(frame);
    }

    void characters(const XMLCh* const chars, const XMLSize_t length) override { text.append(chars, length); }

    void endElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const) override
    {
        flush();
        const Frame& f = open.back();
        if (!f.def)
            sink.endElement(reinterpret_cast<const unsigned short*>(localname), empty, none);
        else if (f.def == &message) {
            sink.endMessageContent(f.def->tagId, none);
            sink.endMessage(none);
        } else
            sink.endElement(f.def->tagId, none);
        open.pop_back();
    }

    xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        static const XMLByte nothing[] = {0};
        return new xercesc::MemBufInputSource(nothing, 0, "external", false);
    }

private:
    static constexpr std::u16string_view kUri = u"urn:example:orders";
    static constexpr std::u16string_view kXsi = u"http://www.w3.org/2001/XMLSchema-instance";
    struct Type;
    struct Def {
        int32_t tagId;
        ELogicalType logical;  // LT_NONE: complex
        const Type* type;      // complex: its type
        bool list, unionOfIntegerOrText;
    };
    struct Type {
        std::unordered_map<std::u16string_view, Def> elements, attributes;
    };
    struct Frame {
        const Def* def;    // null: self-defined
        const Type* type;  // as the def says, or as xsi:type says
        bool valueSent;
    };

    PWFData convert(std::u16string_view t, ELogicalType logical)
    {
        const unsigned short* p = reinterpret_cast<const unsigned short*>(t.data());
        const int32_t n = static_cast<int32_t>(t.size());
        switch (logical) {
        case LT_INTEGER:
            return PWFData(cnv.StrToInt64(p, n, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_NONE,
                                          JUST_LEFT, '0', true),
                           false);
        case LT_DECIMAL:
            return cnv.StrToDec(p, n, false, 0, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                                DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, '0', true);
        case LT_DATETIME: return PWFData(cnv.StrToDateTime(p, kIso, n));
        default: return PWFData(p, n);
        }
    }

    // The gathered text as the value of the open element, or dropped.
    void flush()
    {
        if (open.empty()) return text.clear();
        Frame& f = open.back();
        const Def* def = f.def;
        if (def && def->logical != LT_NONE && !f.valueSent) {
            if (def->list || def->unionOfIntegerOrText) {
                size_t at = 0;
                while (at < text.size()) {
                    const size_t space = std::min(text.find(u' ', at), text.size());
                    if (space > at) {
                        const std::u16string_view piece(text.data() + at, space - at);
                        bool number = !def->unionOfIntegerOrText;
                        if (!number) {
                            number = true;
                            for (char16_t c : piece) number = number && c >= u'0' && c <= u'9';
                        }
                        sink.data(convert(piece, number ? LT_INTEGER : LT_STRING), none, -1, -1);
                        if (def->unionOfIntegerOrText) break;
                    }
                    at = space + 1;
                }
            } else {
                sink.data(convert(text, def->logical), none, -1, -1);
            }
            f.valueSent = true;
        } else if (!def && !text.empty() && text.find_first_not_of(u" \t\r\n") != std::u16string::npos) {
            sink.data(convert(text, LT_STRING), none, -1, -1);
        }
        text.clear();
    }

    static constexpr unsigned short kIso[] = {'I', 0};
    FIHandler& sink;
    DataCnv cnv;
    const WorkerInfoPtr none;
    const VornWstring empty;
    Def message{};
    Type types[4];
    std::unordered_map<std::u16string, const Type*> typeNames;
    std::vector<Frame> open;
    std::u16string text, marked;
};

void LeanSax2(benchmark::State& state, size_t bytes)
{
    const Document& d = document(bytes);
    plugin();
    vornbench::CountingHandler sink;
    {
        LeanHandler handler(sink);
        std::unique_ptr<xercesc::SAX2XMLReader> reader = sax2Reader(handler);
        const unsigned long long before = vornbench::allocations();
        try {
            for (auto _ : state) {
                xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(d.bytes.data()), d.bytes.size(),
                                                  "document", false);
                reader->parse(source);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        const unsigned long long used = vornbench::allocations() - before;
        const double perRun = static_cast<double>(state.iterations()) * static_cast<double>(d.items);
        state.counters["allocs/item"] = static_cast<double>(used) / perRun;
        state.counters["events/item"] = static_cast<double>(sink.events) / perRun;
    }
    benchmark::DoNotOptimize(sink.checksum);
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
        // The same worker time against the lean same-work handler.
        pair(std::string("xml parse ") + size.name + " vs lean SAX2",
             [bytes](benchmark::State& state) { WorkerParse(state, bytes, 0); },
             [bytes](benchmark::State& state) { LeanSax2(state, bytes); });
        // And against the empty handler with the worker's scanner settings.
        pair(std::string("xml parse ") + size.name + " vs SAX2 with our scanner settings",
             [bytes](benchmark::State& state) { WorkerParse(state, bytes, 0); },
             [bytes](benchmark::State& state) { LibrarySax2WorkerSettings(state, bytes); });
        single(std::string("xml parse ") + size.name + "/ours, pool of 64 KB",
               [bytes](benchmark::State& state) { WorkerParse(state, bytes, 65536); });
    }
}
