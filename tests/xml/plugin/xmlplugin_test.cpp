// The XML plug-in loaded as the host loads it: exported names, entry points,
// factory, descriptors and the worker's answers.
#include "pluginloader.h"

#include "bytebuffers.h"
#include "dictionaryinfo.h"
#include "messageinfo.h"
#include "messagetree.h"
#include "recordcapture.h"
#include "recordinghandler.h"
#include "xmldictbuilder.h"
#include "xmltesthelpers.h"
#include "xmlroundtripfixture.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The names the library's dynamic symbol table defines with default
// visibility: what any host could bind to.
std::vector<std::string> exportedNames(const std::string& path)
{
    // A file that cannot be opened leaves the image empty, so the size check below returns no
    // names and the export test fails on its comparison instead of reading past a buffer.
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    // The section header table must end within the image before its entries are indexed; a file
    // cut short gives an empty list.
    if (header->e_shoff + static_cast<size_t>(header->e_shnum) * sizeof(Elf64_Shdr) > image.size()) return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // For a symbol table section, sh_link is the index of the section that holds its names.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // ELF reserves symbol 0 as an empty entry, so counting starts at 1.
        for (size_t s = 1; s < count; ++s) {
            const Elf64_Sym& sym = symbols[s];
            // An undefined section index marks a name the library imports rather than provides,
            // and hidden or protected symbols are left out by the visibility check.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
            // st_name is a byte offset into the string section, and the string there ends at its
            // zero byte, which is where the std::string constructor stops.
            std::string name = image.data() + strings.sh_offset + sym.st_name;
            // Bookkeeping the sanitizers add to every global they watch.
            if (name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0) continue;
            names.push_back(name);
        }
    }
    // The order in the symbol table is up to the linker; sorting lets the test compare against a
    // fixed alphabetical list.
    std::sort(names.begin(), names.end());
    return names;
}

// The plug-in, loaded once for the process as a host keeps it.
PluginLoader& plugin()
{
    // The loader is never deleted, so the library stays loaded and pointers into it, such as the
    // factory, hold for every test. EXPECT is used because ASSERT cannot return from a lambda that
    // yields a pointer; a failed load is reported once, in the test that first calls plugin().
    static PluginLoader* const loader = [] {
        PluginLoader* l = new PluginLoader;
        EXPECT_TRUE(l->load(XML_PLUGIN_PATH)) << l->error();
        return l;
    }();
    return *loader;
}

// The caller's F must be the function pointer type of the export called name: the cast checks
// nothing, and a wrong type would compile and break at the call.
template <class F>
F entry(const char* name)
{
    return reinterpret_cast<F>(plugin().symbol(name));
}

// Format names cross the plug-in boundary as zero-terminated 16-bit units, not as wchar_t, so the
// array is spelt out unit by unit.
const unsigned short kXml[] = {'X', 'M', 'L', 0};

}  // namespace

TEST(XMLPluginTest, ExportsExactlyItsEntryPoints)
{
    // The whole list is compared, so one additional visible symbol fails the test just as a
    // missing entry point does. A new entry point has to be added here in its alphabetical place.
    EXPECT_EQ(exportedNames(XML_PLUGIN_PATH),
              std::vector<std::string>({"GetFactory", "GetFormat", "GetLevel", "GetNumFormats"}));
    ASSERT_NE(plugin().factory(), nullptr);
    EXPECT_EQ(plugin().formatName(), "XML");
}

TEST(XMLPluginTest, FormatAndLevel)
{
    auto getNumFormats = entry<GetNumFormatsFunction>("GetNumFormats");
    auto getFormat = entry<GetFormatFunction>("GetFormat");
    auto getLevel = entry<GetLevelFunction>("GetLevel");
    // Starting at 0 makes sure that the 1 checked below was written by the call.
    int count = 0;
    EXPECT_EQ(getNumFormats(&count), 0);
    EXPECT_EQ(count, 1);

    const unsigned short* first = nullptr;
    const unsigned short* second = nullptr;
    EXPECT_EQ(getFormat(0, &first), 0);
    EXPECT_EQ(getFormat(0, &second), 0);
    EXPECT_EQ(text(first), "XML");
    // This compares the two pointers, not the characters: both calls must hand out the same
    // storage.
    EXPECT_EQ(first, second) << "the same static text every time";
    // With one format only index 0 is valid: 1 is the first index past the end, -1 lies below the
    // range, and 2 is further out.
    for (int index : {1, -1, 2}) {
        // The pointer starts out set, so finding null afterwards proves that a refused call clears
        // it rather than leaving it alone.
        const unsigned short* name = kXml;
        EXPECT_EQ(getFormat(index, &name), 1) << index;
        EXPECT_EQ(name, nullptr) << index;
    }
    const unsigned short* level = nullptr;
    EXPECT_EQ(getLevel(&level), 0);
    EXPECT_EQ(text(level), "001");
}

TEST(XMLPluginTest, FactoryOnlyForTheExactFormatName)
{
    auto getFactory = entry<GetFactoryFunction>("GetFactory");
    BitstreamWorkerFactory* first = nullptr;
    BitstreamWorkerFactory* second = nullptr;
    EXPECT_EQ(getFactory(kXml, &first), 0);
    EXPECT_EQ(getFactory(kXml, &second), 0);
    ASSERT_NE(first, nullptr);
    // The factory is shared: a second request returns the same object, not a new one.
    EXPECT_EQ(first, second);

    // The near misses each catch a different loose comparison: "XM" and "XMLX" one that stops at a
    // prefix, "xml" one that ignores case, and the empty name one that accepts zero characters.
    const unsigned short shorter[] = {'X', 'M', 0};
    const unsigned short longer[] = {'X', 'M', 'L', 'X', 0};
    const unsigned short lower[] = {'x', 'm', 'l', 0};
    const unsigned short empty[] = {0};
    // The cast gives the null entry the same type as the arrays, which decay to pointers; a bare
    // nullptr would have a type of its own and the list would not compile.
    for (const unsigned short* name : {shorter, longer, lower, empty, static_cast<const unsigned short*>(nullptr)}) {
        // It begins as the valid factory, so the null expected below must come from the refused
        // call.
        BitstreamWorkerFactory* factory = first;
        EXPECT_EQ(getFactory(name, &factory), 1) << text(name);
        EXPECT_EQ(factory, nullptr) << text(name);
    }
}

TEST(XMLPluginTest, DescriptorsLoadAnXmlDictionary)
{
    // The smallest useful dictionary: two string elements, each with an XML name, which gives two
    // tag rows and two rows in the element-name index.
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t a = b.element(L"A", str);
    int32_t c = b.element(L"C", str);
    b.tagProperty(a, L"XML Name", L"a");
    b.tagProperty(c, L"XML Name", L"c");
    std::vector<char> buffer = b.build();

    DictionaryInfo* descriptor = plugin().factory()->createDescriptor();
    ASSERT_NE(descriptor, nullptr);
    // Table 0 is the element-name index of the XML dictionary, and the standard tables follow it
    // shifted by one, hence 1 + STD_SMD_TAG_DEFINITION below. All 15 exist from the start, with no
    // rows until a buffer is loaded.
    EXPECT_EQ(descriptor->getTableCount(), 15);
    for (int t = 0; t < 15; ++t) EXPECT_EQ(descriptor->getTable(t)->count(), 0) << t;
    descriptor->FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    EXPECT_EQ(descriptor->getTable(0)->count(), 2) << "the element-name index";
    EXPECT_EQ(descriptor->getTable(1 + STD_SMD_TAG_DEFINITION)->count(), 2);
    EXPECT_EQ(U8(descriptor->getWireFormatIdentifier()), "XML1");
    // Unlike the factory itself, a descriptor is new on each call, and the caller has to release
    // each one.
    DictionaryInfo* other = plugin().factory()->createDescriptor();
    EXPECT_NE(other, descriptor);
    other->release();
    descriptor->release();
}

// A dictionary without the XML table (one of another format, or a message
// set's logical dictionary) is taken with the default XML properties: the
// message set's root tag "ZDL", elements by their names, the DOCTYPE and
// the versioning namespace from the dictionary's name and dependencies.
TEST(XMLPluginTest, StandardDictionaryOfAnotherFormatIsTakenWithDefaults)
{
    // Nothing here sets an XML property, so names and the root tag in the expected output come
    // from the defaults.
    DictBuilder standard(L"LUMO");
    standard.name(L"ORDERS").messageSet(L"SET1");
    standard.dependency(L"orders-1");
    const int32_t body = standard.complexType(L"Body");
    const int32_t note = standard.element(L"Note", standard.simpleType(L"string", LT_STRING));
    const int32_t count = standard.element(L"Count", standard.simpleType(L"int", LT_INTEGER));
    standard.member(body, note);
    standard.member(body, count);
    const int32_t order = standard.message(L"Order", body);
    standard.messageSetProperty(L"Delimiter", L"+");  // a property of its own format

    DictionaryInfo* descriptor = plugin().factory()->createDescriptor();
    standard.loadInto(*descriptor);
    // The identifier tells the two cases apart: "XML" for a standard dictionary taken with
    // defaults, "XML1" for the XML dictionary loaded in the test above.
    EXPECT_EQ(U8(descriptor->getWireFormatIdentifier()), "XML");
    BitstreamWorker* worker = plugin().factory()->createBitstreamWorker(nullptr);
    worker->setWireFormatDescriptor(descriptor);
    MessageInfo info;
    RecordingHandler events;
    // The handler can be set only after initializeParse, because setFIHandler is refused while
    // there is no parse side.
    worker->initializeParse(-1, &info, 0);
    worker->setFIHandler(&events);
    const std::string document = "<ZDL><Order><Note>n</Note><Count>7</Count></Order></ZDL>";
    ByteInputBuffer input(document);
    worker->parse(&input, nullptr, 0, -1);
    // The builder's element and message calls return row indexes, while the events quote tag ids,
    // so each expected line translates through tagId.
    const auto id = [&](int32_t tag) { return std::to_string(standard.tagId(tag)); };
    // The root tag ZDL produces no event of its own; the message begins with Order. The last
    // number but one follows the order in which the tags were created: Note 0, Count 1, Order 2.
    // Count arrives as integer:7 because its type is LT_INTEGER, while Note stays a string.
    EXPECT_EQ(events.events(), std::vector<std::string>({
                                   "startMessage(wi1)",
                                   "startEmbeddedMessage()",
                                   "startMessageContent(" + id(order) + ", 6, -, 0, -1, 2, -1)",
                                   "startElement(" + id(note) + ", 1, -, -1, 0, -1, 0, -1)",
                                   "data(string:\"n\", -, -1, -1)",
                                   "endElement(" + id(note) + ", -)",
                                   "startElement(" + id(count) + ", 1, -, -1, 0, -1, 1, -1)",
                                   "data(integer:7, -, -1, -1)",
                                   "endElement(" + id(count) + ", -)",
                                   "endMessageContent(" + id(order) + ", -)",
                                   "endMessage(-)",
                               }));
    worker->release(true);
    descriptor->release();

    // The build's URI prefix names the dictionary and its dependencies.
    const std::string prefix = VORN_XML_URI_PREFIX;
    // The same document goes through parse and write. The date in the comment differs on every
    // run, so it is replaced by :DATE before comparing. The DOCTYPE takes the dictionary's name
    // ORDERS, and the default namespace takes the dependency orders-1.
    RoundTrip roundTrip(&standard);
    EXPECT_EQ(withoutDate(roundTrip(document)),
              "<?xml version=\"1.0\"?><!DOCTYPE ZDL PUBLIC \"ORDERS\" \"" + prefix +
                  "ORDERS\"><!--ZDL Generated XML Output on :DATE--><ZDL xmlns=\"" + prefix +
                  "orders-1\"><Order><Note>n</Note><Count>7</Count></Order></ZDL>");
}

// The tables of another plug-in are no XML and no standard dictionary: they
// are refused with a number, and the descriptor stays empty.
TEST(XMLPluginTest, DictionaryOfAnotherPluginIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned int, unsigned int>> tables;  // entry size and rows of tables 0, 1, ...
        std::string refusal;
    };
    // The two numbers each case appends are the index and the entry size of its first table with
    // rows: {2224, 1} at index 0 gives "0 | 2224", and {528, 1} behind two empty tables gives "2 |
    // 528".
    const std::string cannot = "C0001519 | XML Worker Internal Error | The dictionary cannot be used by the XML "
                               "plug-in: its tables are neither those of an XML dictionary nor those of a standard "
                               "dictionary";
    const std::vector<Case> cases = {
        // A fixed-layout record plug-in's tables: project, message rows.
        {"another plug-in's project and rows", {{2224, 1}, {20, 1}, {248, 23}}, cannot + " | 0 | 2224"},
        {"no identification row", {{0, 0}, {0, 0}, {528, 1}}, cannot + " | 2 | 528"},
        {"the element-name index with another row after it", {{4, 2}, {72, 1}}, cannot + " | 0 | 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryInfo foreign(static_cast<int>(c.tables.size()));
        // An entry size of 0 means the table is not created at all, so its index stays empty in
        // the serialised dictionary.
        for (size_t t = 0; t < c.tables.size(); ++t)
            if (c.tables[t].first) foreign.CreateTable(static_cast<int>(t), c.tables[t].first, c.tables[t].second);
        std::vector<char> bytes;
        foreign.ToQLBuffer(bytes);
        // Each case gets a fresh descriptor, so the emptiness checked below is the result of this
        // refusal alone.
        DictionaryInfo* descriptor = plugin().factory()->createDescriptor();
        EXPECT_EQ(failure([&] { descriptor->FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false); }),
                  c.refusal);
        // Row counts alone would miss a table that was set up without rows, so the group of each
        // table is checked too.
        for (int t = 0; t < descriptor->getTableCount(); ++t) {
            EXPECT_EQ(descriptor->getTable(t)->count(), 0) << t;
            EXPECT_TRUE(descriptor->getTable(t)->group().tables().empty()) << t;
        }
        descriptor->release();
    }
}

TEST(XMLPluginTest, WorkerKeepsItsDescriptorStack)
{
    VornNamedLogSource owner(W(L"Flow"), W(L"Node"), W(L"Label"));
    BitstreamWorkerFactory* factory = plugin().factory();
    BitstreamWorker* worker = factory->createBitstreamWorker(&owner);
    BitstreamWorker* another = factory->createBitstreamWorker(&owner);
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(worker, another);
    // A new worker starts with one use, no handler, no descriptor, and -1 for the bytes parsed,
    // which stands apart from a parse that consumed 0 bytes.
    EXPECT_EQ(worker->useCount(), 1);
    EXPECT_EQ(worker->getNumBytesParsed(), -1);
    EXPECT_EQ(worker->getFIHandler(), nullptr);
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);

    DictionaryInfo* first = factory->createDescriptor();
    DictionaryInfo* second = factory->createDescriptor();
    // Setting a descriptor pushes it, and the last one set is current. release(false) pops one:
    // after first and second are set, the first release brings back first and the next leaves
    // none.
    worker->setWireFormatDescriptor(first);
    worker->setWireFormatDescriptor(second);
    EXPECT_EQ(worker->getWireFormatDescriptor(), second);
    worker->release(false);
    EXPECT_EQ(worker->getWireFormatDescriptor(), first);
    worker->release(false);
    worker->release(false);  // an empty stack stays empty
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);

    // A plain DictionaryInfo is refused whatever tables it has room for, and the refused call
    // pushes nothing, so the current descriptor is still null afterwards.
    DictionaryInfo plain(14);
    EXPECT_EQ(failure([&] { worker->setWireFormatDescriptor(&plain); }),
              "C0001519 | XML Worker Internal Error | Not an XML descriptor");
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);

    // The worker is given up while a descriptor is still on its stack; the test keeps its own hold
    // on both descriptors and releases them after that.
    worker->setWireFormatDescriptor(first);
    worker->release(true);
    another->release(true);
    first->release();
    second->release();
}

// Every parse call but initializeParse needs a parse side set up first.
TEST(XMLPluginTest, ParseCallsBeforeInitializeParseAreRefused)
{
    BitstreamWorker* worker = plugin().factory()->createBitstreamWorker(nullptr);
    const std::string notParsing = "C000157E | XML Worker initializeParse not called.";
    EXPECT_EQ(failure([&] { worker->setFIHandler(nullptr); }), notParsing);
    // The null arguments do no harm because the missing parse side is reported before they are
    // used; the same text comes back for each call.
    EXPECT_EQ(failure([&] { worker->parse(nullptr, nullptr, 0, 0); }), notParsing);
    EXPECT_EQ(failure([&] { worker->parseFirst(nullptr, nullptr, false, 0, 0); }), notParsing);
    EXPECT_EQ(failure([&] { worker->parseNext(); }), notParsing);
    EXPECT_EQ(failure([&] { worker->hasNext(); }), notParsing);
    EXPECT_EQ(failure([&] { worker->getEndOfMessageOffset(); }), notParsing);
    // These two getters are exempt from the rule and answer with their initial values instead of
    // failing.
    EXPECT_EQ(worker->getFIHandler(), nullptr);
    EXPECT_EQ(worker->getNumBytesParsed(), -1);
    worker->release(true);
}

TEST(XMLPluginTest, WriteSideIsSetUpOnce)
{
    BitstreamWorker* worker = plugin().factory()->createBitstreamWorker(nullptr);
    const std::string notWriting = "C000157E | XML Worker initializeWrite not called.";
    MessageTree tree;
    // All three calls that need the write side give the same refusal until initializeWrite has
    // run.
    EXPECT_EQ(failure([&] { worker->setFIMessageTree(&tree); }), notWriting);
    EXPECT_EQ(failure([&] { worker->getFIMessageTree(); }), notWriting);
    EXPECT_EQ(failure([&] { worker->write(nullptr, nullptr, 0); }), notWriting);

    // Without a dictionary the write side works all the same; a user trace
    // record is the only notice.
    MessageInfo info;
    info.setProperty(W(L"subTreeBitStream"), int64_t{1});
    bool flag = false;
    {
        RecordCapture capture(1);
        worker->initializeWrite(&info, nullptr, &info, &flag);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0], "user XMLWorker::initializeWrite #C0001521 | No dictionary present have you "
                                      "specified Wire Format 'XML' in error?");
    }
    EXPECT_TRUE(flag);
    tree.root(L"a").category(5).add(L"b").category(0).value(PWFData(W(L"1")));
    worker->setFIMessageTree(&tree);
    EXPECT_EQ(worker->getFIMessageTree(), &tree);
    ByteOutputBuffer out;
    // The result is the number of bytes written: 3 for <a>, 3 for <b>, 1 for the digit, and 4 for
    // each end tag make 15.
    EXPECT_EQ(worker->write(&out, nullptr, 0), 15);
    EXPECT_EQ(out.text(), "<a><b>1</b></a>");

    // The flag is cleared so that finding it true after the refused second call shows it was set
    // before the check that fails.
    flag = false;
    EXPECT_EQ(failure([&] { worker->initializeWrite(&info, nullptr, &info, &flag); }),
              "C000157E | XML Worker initializeWrite already called.");
    EXPECT_TRUE(flag) << "stored before the failure";
    worker->release(true);
}

namespace {

// An order with a string member item and a member payload whose content is
// an embedded message; the embedded message set has namespaces, the outer
// one has none. Both write the tree alone.
struct Embedding {
    DictBuilder outer = xmlDictBuilder();
    DictBuilder inner = xmlDictBuilder();
    int32_t order, item, payload, mItem, mPayload;
    int32_t message, x, mX;
    DictionaryInfo* outerDescriptor;
    DictionaryInfo* innerDescriptor;

    Embedding()
    {
        // With the declaration, the DOCTYPE and the timestamp comment off in both dictionaries,
        // the expected text is the element tree and nothing that changes between runs.
        for (DictBuilder* b : {&outer, &inner}) {
            b->messageSetProperty(L"Suppress XML Declaration", 1);
            b->messageSetProperty(L"Suppress DOCTYPE", 1);
            b->messageSetProperty(L"Suppress Timestamp Comment", 1);
        }
        int32_t str = outer.simpleType(L"string", LT_STRING);
        int32_t carrier = outer.messageType(L"Carrier");
        int32_t orderType = outer.complexType(L"OrderType");
        item = outer.element(L"item", str);
        payload = outer.element(L"payload", carrier);
        mItem = outer.member(orderType, item, 0, Occurs::Unbounded);
        mPayload = outer.member(orderType, payload);
        order = outer.message(L"Order", orderType);
        outer.tagProperty(order, L"XML Name", L"Order");
        outer.memberProperty(mItem, L"XML Name", L"item");

        // The offset moves the inner identifiers away from the outer ones, so looking up a tag or
        // member in the wrong dictionary cannot match by accident.
        inner.identifierOffset(5000).namespaceFlag(1);
        int32_t space = inner.addNamespace(L"urn:inner");
        // This prefix is the source of "in:" on Inner and x in the expected output.
        inner.namespaceProperty(space, L"Preferred Prefix", L"in");
        int32_t text = inner.simpleType(L"string", LT_STRING);
        int32_t innerType = inner.complexType(L"InnerType");
        x = inner.namespacedElement(space, L"x", text);
        mX = inner.member(innerType, x);
        message = inner.message(L"Inner", innerType);
        inner.elementNamespace(message, space);
        inner.tagProperty(message, L"XML Name", L"Inner");
        inner.memberProperty(mX, L"XML Name", L"x");

        // The descriptors belong to this struct and are released in its destructor, so a worker
        // using them should be released before the struct goes out of scope.
        outerDescriptor = plugin().factory()->createDescriptor();
        innerDescriptor = plugin().factory()->createDescriptor();
        outer.loadInto(*outerDescriptor);
        inner.loadInto(*innerDescriptor);
    }
    ~Embedding()
    {
        outerDescriptor->release();
        innerDescriptor->release();
    }

    // Order { Inner { x = value }, item = "pen" } on worker.
    void build(MessageTree& tree, BitstreamWorker* worker, const wchar_t* value) const
    {
        tree.setWorker(worker);
        // Tags and members are identified in opposite ways: a tag's handle is its row index and
        // its id is looked up with tagId, while a member's handle is its id and its row is looked
        // up with memberIndex.
        MessageTreeNode& root = tree.root(L"Order").tagId(outer.tagId(order)).tagIndex(order).category(6);
        MessageTreeNode& embedded = root.add(L"Inner").tagId(inner.tagId(message)).tagIndex(message).category(6);
        // Attaching the inner descriptor to this node is what makes the writer switch dictionaries
        // when it enters the node.
        embedded.namespaceURI(W(L"urn:inner")).embedded(innerDescriptor);
        embedded.add(L"x").memberId(mX).memberIndex(inner.memberIndex(mX)).tagId(inner.tagId(x)).tagIndex(x)
            .category(1).namespaceURI(W(L"urn:inner")).value(PWFData(W(value)));
        // The item comes after the embedded message on purpose: it can be written correctly only
        // if the outer dictionary is current again.
        root.add(L"item").memberId(mItem).memberIndex(outer.memberIndex(mItem)).tagId(outer.tagId(item))
            .tagIndex(item).category(1).value(PWFData(W(L"pen")));
    }
};

}  // namespace

// While the walk is inside the embedded message its descriptor is current:
// its names and its namespaces; the enclosing one is current again for the
// next sibling. A write that fails inside it leaves the descriptor stack as
// it was, and the worker writes on.
TEST(XMLPluginTest, EmbeddedMessagesSwitchTheDictionary)
{
    Embedding e;
    BitstreamWorker* worker = plugin().factory()->createBitstreamWorker(nullptr);
    // Only the outer descriptor is set by hand; the inner one reaches the worker through the tree.
    worker->setWireFormatDescriptor(e.outerDescriptor);
    MessageInfo info;
    worker->initializeWrite(&info, nullptr, &info, nullptr);

    const std::string expected = "<Order><in:Inner xmlns:in=\"urn:inner\"><in:x>v</in:x></in:Inner><item>pen</item></Order>";
    MessageTree good;
    e.build(good, worker, L"v");
    worker->setFIMessageTree(&good);
    ByteOutputBuffer out;
    worker->write(&out, nullptr, 0);
    EXPECT_EQ(out.text(), expected);
    EXPECT_EQ(worker->getWireFormatDescriptor(), e.outerDescriptor);

    MessageTree bad;
    // U+0007 is not allowed in XML 1.0, and the text sits in x, so the write fails while the inner
    // descriptor is current.
    e.build(bad, worker, L"bell\x07");
    worker->setFIMessageTree(&bad);
    ByteOutputBuffer partial;
    EXPECT_EQ(failure([&] { worker->write(&partial, nullptr, 0); }),
              "C0001524 | XML Worker cannot write this text as XML 1.0 | Character not allowed in XML 1.0 | U+0007");
    EXPECT_EQ(worker->getWireFormatDescriptor(), e.outerDescriptor) << "the embedded descriptor was released";

    // The tree that worked before is written again into a new buffer, so the text can be compared
    // whole, without what the failed write left in the other one.
    worker->setFIMessageTree(&good);
    ByteOutputBuffer again;
    worker->write(&again, nullptr, 0);
    EXPECT_EQ(again.text(), expected);
    worker->release(true);
}
