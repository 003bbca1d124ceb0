// The XML plug-in loaded as the host loads it: exported names, entry points,
// factory, descriptors and the worker's answers.
#include "pluginloader.h"

#include "dictionaryinfo.h"
#include "xmldictbuilder.h"
#include "xmltesthelpers.h"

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
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // A file that cannot be opened gives an empty image and ends here too. The empty list then
    // fails the comparison with the expected names.
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    // The section header table, e_shnum entries starting at e_shoff, has to end within the bytes
    // read before the loop below indexes it.
    if (header->e_shoff + static_cast<size_t>(header->e_shnum) * sizeof(Elf64_Shdr) > image.size()) return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // For a dynamic symbol table, sh_link is the index of the section holding its names, and
        // st_name below is a byte offset into that section.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 of an ELF symbol table is the reserved undefined symbol, so the walk starts at
        // 1.
        for (size_t s = 1; s < count; ++s) {
            const Elf64_Sym& sym = symbols[s];
            // An undefined section index marks a symbol the library imports. Hidden and protected
            // symbols are dropped by the visibility test. Binding is not looked at, so weak
            // definitions count as exports as well.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
            std::string name = image.data() + strings.sh_offset + sym.st_name;
            // Bookkeeping the sanitizers add to every global they watch.
            if (name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0) continue;
            names.push_back(name);
        }
    }
    // Symbol table order is up to the linker; sorting lets the caller compare with a fixed
    // alphabetical list.
    std::sort(names.begin(), names.end());
    return names;
}

// The plug-in, loaded once for the process as a host keeps it.
PluginLoader& plugin()
{
    // The loader is created by whichever test asks first and is never deleted, so pointers into
    // the plug-in stay valid for all later tests and no unload runs at exit.
    static PluginLoader* const loader = [] {
        PluginLoader* l = new PluginLoader;
        // EXPECT rather than ASSERT, because ASSERT returns void and this lambda returns a
        // pointer. A failed load is therefore reported once, and later callers get the same
        // loader.
        EXPECT_TRUE(l->load(XML_PLUGIN_PATH)) << l->error();
        return l;
    }();
    return *loader;
}

// F must be the entry point's exact function pointer type: the cast checks nothing, and a wrong
// signature would show only when called.
template <class F>
F entry(const char* name)
{
    return reinterpret_cast<F>(plugin().symbol(name));
}

const unsigned short kXml[] = {'X', 'M', 'L', 0};

}  // namespace

TEST(XMLPluginTest, ExportsExactlyItsEntryPoints)
{
    // Whole-list equality fails on an extra export as well as on a missing one, so a helper that
    // leaks out of the library is noticed.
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
    // Starts at a value other than the expected 1, so the check proves that the call stored the
    // count.
    int count = 0;
    EXPECT_EQ(getNumFormats(&count), 0);
    EXPECT_EQ(count, 1);

    const unsigned short* first = nullptr;
    const unsigned short* second = nullptr;
    EXPECT_EQ(getFormat(0, &first), 0);
    EXPECT_EQ(getFormat(0, &second), 0);
    EXPECT_EQ(text(first), "XML");
    // Both arguments are pointers to unsigned short, so this compares addresses, not characters.
    EXPECT_EQ(first, second) << "the same static text every time";
    // With one format, 0 is the only valid index: 1 is the first past the end, and -1 catches a
    // check that tests only the upper bound.
    for (int index : {1, -1, 2}) {
        // Preset to a non-null text, so the null seen afterwards shows that a refused call clears
        // its output as well as returning 1.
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
    EXPECT_EQ(first, second);

    // The near misses each catch a different loose comparison: one that stops at the end of the
    // shorter text (XM, XMLX, empty) or one that ignores case (xml). The null name must be refused
    // too.
    const unsigned short shorter[] = {'X', 'M', 0};
    const unsigned short longer[] = {'X', 'M', 'L', 'X', 0};
    const unsigned short lower[] = {'x', 'm', 'l', 0};
    const unsigned short empty[] = {0};
    for (const unsigned short* name : {shorter, longer, lower, empty, static_cast<const unsigned short*>(nullptr)}) {
        // Preset to the real factory, so a refusal that left the output untouched would fail the
        // null check.
        BitstreamWorkerFactory* factory = first;
        EXPECT_EQ(getFactory(name, &factory), 1) << text(name);
        EXPECT_EQ(factory, nullptr) << text(name);
    }
}

TEST(XMLPluginTest, DescriptorsLoadAnXmlDictionary)
{
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t a = b.element(L"A", str);
    int32_t c = b.element(L"C", str);
    // Each element gets its own XML name, a and c; these two are what the element-name index is
    // expected to hold after the load.
    b.tagProperty(a, L"XML Name", L"a");
    b.tagProperty(c, L"XML Name", L"c");
    std::vector<char> buffer = b.build();

    DictionaryInfo* descriptor = plugin().factory()->createDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->getTableCount(), 15);
    // A new descriptor already has all its tables, but they hold no rows until a buffer is loaded.
    for (int t = 0; t < 15; ++t) EXPECT_EQ(descriptor->getTable(t)->count(), 0) << t;
    descriptor->FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    EXPECT_EQ(descriptor->getTable(0)->count(), 2) << "the element-name index";
    // The element-name index takes slot 0, so a standard table is found one place after its own
    // number.
    EXPECT_EQ(descriptor->getTable(1 + STD_SMD_TAG_DEFINITION)->count(), 2);
    EXPECT_EQ(U8(descriptor->getWireFormatIdentifier()), "XML1");
    DictionaryInfo* other = plugin().factory()->createDescriptor();
    EXPECT_NE(other, descriptor);
    other->release();
    descriptor->release();
}

TEST(XMLPluginTest, WorkerKeepsItsDescriptorStack)
{
    VornNamedLogSource owner(W(L"Flow"), W(L"Node"), W(L"Label"));
    BitstreamWorkerFactory* factory = plugin().factory();
    BitstreamWorker* worker = factory->createBitstreamWorker(&owner);
    BitstreamWorker* another = factory->createBitstreamWorker(&owner);
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(worker, another);
    EXPECT_EQ(worker->useCount(), 1);
    EXPECT_EQ(worker->getNumBytesParsed(), -1);
    EXPECT_EQ(worker->getFIHandler(), nullptr);
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);

    DictionaryInfo* first = factory->createDescriptor();
    DictionaryInfo* second = factory->createDescriptor();
    // Setting a descriptor pushes it: second now hides first, and each release(false) takes one
    // off the top and uncovers the one below.
    worker->setWireFormatDescriptor(first);
    worker->setWireFormatDescriptor(second);
    EXPECT_EQ(worker->getWireFormatDescriptor(), second);
    worker->release(false);
    EXPECT_EQ(worker->getWireFormatDescriptor(), first);
    worker->release(false);
    worker->release(false);  // an empty stack stays empty
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);

    // A plain DictionaryInfo is not an XML descriptor, even though it is of the base type the
    // setter accepts. The refusal must come before the push, so the stack is still empty
    // afterwards.
    DictionaryInfo plain(14);
    EXPECT_EQ(failure([&] { worker->setWireFormatDescriptor(&plain); }),
              "C0001519 | XML Worker Internal Error | Not an XML descriptor");
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);

    // Leaves a descriptor on the stack, so that release(true) is also tried on a worker that still
    // has one. The test gives up its own descriptors only after both workers have ended.
    worker->setWireFormatDescriptor(first);
    worker->release(true);
    another->release(true);
    first->release();
    second->release();
}

// This build has neither a parse nor a write side: setting either up fails
// with a numbered error, and nothing after it claims to work.
TEST(XMLPluginTest, WorkerRefusesParsesAndWritesItCannotDo)
{
    BitstreamWorker* worker = plugin().factory()->createBitstreamWorker(nullptr);
    EXPECT_EQ(failure([&] { worker->initializeParse(5, nullptr, 0); }),
              "C0001519 | XML Worker Internal Error | XML parsing is not available in this build");
    // The initializeParse above threw, so the worker must still count as not set up: every later
    // parse call reports this text, not the "not available" one.
    const std::string notParsing = "C000157E | XML Worker initializeParse not called.";
    EXPECT_EQ(failure([&] { worker->setFIHandler(nullptr); }), notParsing);
    EXPECT_EQ(failure([&] { worker->parse(nullptr, nullptr, 0, 0); }), notParsing);
    EXPECT_EQ(failure([&] { worker->parseFirst(nullptr, nullptr, false, 0, 0); }), notParsing);
    EXPECT_EQ(failure([&] { worker->parseNext(); }), notParsing);
    EXPECT_EQ(failure([&] { worker->hasNext(); }), notParsing);
    EXPECT_EQ(failure([&] { worker->getEndOfMessageOffset(); }), notParsing);

    // Starts false, so the true checked below can only come from initializeWrite, which stores it
    // before it throws.
    bool flag = false;
    EXPECT_EQ(failure([&] { worker->initializeWrite(nullptr, nullptr, nullptr, &flag); }),
              "C0001519 | XML Worker Internal Error | XML writing is not available in this build");
    EXPECT_TRUE(flag) << "stored before the failure";
    // The flag pointer is optional: null must lead to the same numbered error.
    EXPECT_EQ(failure([&] { worker->initializeWrite(nullptr, nullptr, nullptr, nullptr); }),
              "C0001519 | XML Worker Internal Error | XML writing is not available in this build");
    // The same number as on the parse side; only the insert tells which setup call is missing.
    const std::string notWriting = "C000157E | XML Worker initializeWrite not called.";
    EXPECT_EQ(failure([&] { worker->setFIMessageTree(nullptr); }), notWriting);
    EXPECT_EQ(failure([&] { worker->getFIMessageTree(); }), notWriting);
    EXPECT_EQ(failure([&] { worker->write(nullptr, nullptr, 0); }), notWriting);
    worker->release(true);
}
