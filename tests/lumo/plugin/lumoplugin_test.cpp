// The Lumo plug-in's outer boundary, loaded as the host loads it: exported
// names, entry points, factory, string memory functions, and the worker's
// answers to calls in and out of order.
#include "lumopluginfixture.h"

#include "datacnv.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The names the library's dynamic symbol table defines with default
// visibility: what any host could bind to.
std::vector<std::string> exportedNames(const std::string& path)
{
    // A file that cannot be opened leaves the image empty, so the size check below returns no
    // names and the caller's comparison fails instead of reading past the buffer.
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    // The section header table must end inside the image before its entries are indexed; otherwise
    // the loop would read beyond the vector.
    if (header->e_shoff + static_cast<size_t>(header->e_shnum) * sizeof(Elf64_Shdr) > image.size()) return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // For a dynamic symbol section, sh_link is the index of the string table that holds its
        // names.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 of an ELF symbol table is a reserved null symbol, so counting starts at 1.
        for (size_t s = 1; s < count; ++s) {
            const Elf64_Sym& sym = symbols[s];
            // Undefined symbols are the library's own imports, and hidden or protected ones are
            // not default exports; neither belongs in the list.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
            // st_name is a byte offset into the string table, and the name ends at its NUL, which
            // is where the std::string constructor stops.
            std::string name = image.data() + strings.sh_offset + sym.st_name;
            // Bookkeeping the sanitizers add to every global they watch.
            if (name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0) continue;
            names.push_back(name);
        }
    }
    // Sorting makes the result independent of symbol table order, so callers must write their
    // expected list in byte order: "GetLevel" comes before "_Empty1", because 'G' sorts before
    // '_'.
    std::sort(names.begin(), names.end());
    return names;
}

// A null pointer becomes the text "null", so comparisons can tell it from an empty string without
// dereferencing it.
std::string utf8(const unsigned short* units) { return units ? vornToUtf8(units, VornWstring::stringLength(units)) : "null"; }

// The cast is unchecked: F has to match the exported function's real signature, and callers test
// the pointer before calling through it.
template <class F>
F entry(const char* name)
{
    return reinterpret_cast<F>(lumoPlugin().symbol(name));
}

// Runs f and returns the describe() line of the exception it throws.
template <class F>
std::string failure(F f)
{
    // Only VornException is turned into text; another exception type leaves this helper and fails
    // the test. When f throws nothing, "no exception" differs from the expected line, so the
    // mismatch shows the reason.
    try {
        f();
    } catch (const VornException& e) {
        return describe(e);
    }
    return "no exception";
}

// Builds one message, Msg, whose body holds the single string element F. With no other field, the
// whole input becomes F's value: "abc" parses as 3 bytes with the value "abc".
DictBuilder smallDictionary()
{
    DictBuilder b(L"LUMO");
    b.messageSetProperty(L"Messaging Standard", int64_t{0});
    b.messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
    b.messageSetProperty(L"Tag Length", int64_t{0});
    b.messageSetProperty(L"First Week of Year", 2);
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t f = b.element(L"F", str);
    b.member(body, f);
    b.message(L"Msg", body);
    b.typeProperty(body, L"Data Element Separation", int64_t{0});
    return b;
}

}  // namespace

TEST(LumoPluginExports, ExactlyTheEntryPointsAndTheStringFunctions)
{
    // The comparison is exact, so an additional export fails it just as a missing one does. The _Z
    // names are mangled C++ functions: _Z10FreeStringPc is FreeString(char*), and a changed
    // parameter type would change the name.
    const std::vector<std::string> expected = {
        "GetFactory", "GetFormat", "GetLevel", "GetNumFormats", "_Empty1", "_Z10FreeStringPc", "_Z14AllocateStringi",
        "_Z17FreeUnicodeStringPt", "_Z21AllocateUnicodeStringi"};
    EXPECT_EQ(exportedNames(LUMOWORKER_PATH), expected);
    EXPECT_EQ(lumoPlugin().formatName(), "Lumo");
}

TEST(LumoPluginEntryPoints, AnswerAsTheHostExpects)
{
    auto getNumFormats = entry<GetNumFormatsFunction>("GetNumFormats");
    auto getFormat = entry<GetFormatFunction>("GetFormat");
    auto getLevel = entry<GetLevelFunction>("GetLevel");
    auto getFactory = entry<GetFactoryFunction>("GetFactory");
    // Stops the test here, since the calls below would otherwise go through a null function
    // pointer.
    ASSERT_TRUE(getNumFormats && getFormat && getLevel && getFactory);

    int count = 0;
    EXPECT_EQ(getNumFormats(&count), 0);
    EXPECT_EQ(count, 1);
    const unsigned short* text = nullptr;
    EXPECT_EQ(getLevel(&text), 0);
    EXPECT_EQ(utf8(text), "001");

    struct FormatCase {
        int index;
        int result;
        std::string name;
    };
    // One format exists, so index 0 succeeds and both neighbours, 1 and -1, return 1 with the text
    // pointer set to null.
    for (const FormatCase& c : {FormatCase{0, 0, "Lumo"}, FormatCase{1, 1, "null"}, FormatCase{-1, 1, "null"}}) {
        // The pointer starts at a non-null text before each call, so a null afterwards proves that
        // getFormat cleared it on failure.
        const unsigned short marker[] = {'x', 0};
        text = marker;
        EXPECT_EQ(getFormat(c.index, &text), c.result) << c.index;
        EXPECT_EQ(utf8(text), c.name) << c.index;
    }

    struct FactoryCase {
        const wchar_t* name;  // null: a null pointer
        int result;
    };
    // Only the exact name is accepted: different case, a shorter or longer name, an empty one and
    // a null pointer all return 1.
    for (const FactoryCase& c : {FactoryCase{L"Lumo", 0}, FactoryCase{L"lumo", 1}, FactoryCase{L"LUMO", 1},
                                 FactoryCase{L"Lum", 1}, FactoryCase{L"Lumo2", 1}, FactoryCase{L"", 1},
                                 FactoryCase{nullptr, 1}}) {
        // A non-null starting value that is never dereferenced; it shows that a refused name sets
        // the output to null instead of leaving it untouched.
        BitstreamWorkerFactory* f = reinterpret_cast<BitstreamWorkerFactory*>(&count);
        VornWstring name = c.name ? W(c.name) : VornWstring();
        EXPECT_EQ(getFactory(c.name ? name.c_str() : nullptr, &f), c.result) << (c.name ? "name" : "null");
        EXPECT_EQ(f == nullptr, c.result == 1);
        if (c.result == 0) {
            // Success hands out the same factory object that the fixture holds, not a new one.
            EXPECT_EQ(f, lumoPlugin().factory());
        }
    }
}

TEST(LumoPluginStrings, AllocateAndFreeWithTheSharedEmptyStrings)
{
    auto allocate = entry<char* (*)(int)>("_Z14AllocateStringi");
    auto allocateUnicode = entry<unsigned short* (*)(int)>("_Z21AllocateUnicodeStringi");
    auto freeString = entry<void (*)(char*)>("_Z10FreeStringPc");
    auto freeUnicode = entry<void (*)(unsigned short*)>("_Z17FreeUnicodeStringPt");
    // _Empty1 is a variable rather than a function: its symbol is the address of a char*, so one
    // dereference gives the shared empty string.
    auto empty = static_cast<char**>(lumoPlugin().symbol("_Empty1"));
    ASSERT_TRUE(allocate && allocateUnicode && freeString && freeUnicode && empty);

    // Length 0 allocates nothing new: repeated calls return the same pointer, which for char
    // strings is the one stored in _Empty1.
    char* e1 = allocate(0);
    EXPECT_EQ(e1, *empty);
    EXPECT_EQ(allocate(0), e1);
    EXPECT_EQ(e1[0], 0);
    unsigned short* u1 = allocateUnicode(0);
    EXPECT_EQ(allocateUnicode(0), u1);
    EXPECT_EQ(u1[0], 0);
    freeString(e1);  // the shared strings are never freed
    freeUnicode(u1);
    EXPECT_EQ(allocate(0), *empty);

    unsigned short* three = allocateUnicode(3);
    ASSERT_NE(three, u1);
    // Three units of two bytes make the 6 bytes compared; the same array serves the 5-byte check
    // below.
    const unsigned char zeros[6] = {};
    EXPECT_EQ(std::memcmp(three, zeros, 6), 0);
    freeUnicode(three);
    char* five = allocate(5);
    EXPECT_EQ(std::memcmp(five, zeros, 5), 0);
    freeString(five);

    // A negative length throws instead of returning null, in both the char and the Unicode
    // function.
    EXPECT_EQ(failure([&] { allocate(-1); }), "0x4000153A | Cannot Allocate Memory");
    EXPECT_EQ(failure([&] { allocateUnicode(-2); }), "0x4000153A | Cannot Allocate Memory");
}

TEST(LumoWorkerLifecycle, CallsBeforeInitialisation)
{
    WorkerPtr worker = newLumoWorker();
    EXPECT_EQ(worker->useCount(), 1);
    EXPECT_EQ(worker->getFIHandler(), nullptr);
    EXPECT_EQ(worker->getFIMessageTree(), nullptr);
    // With no writer yet, write returns 0 even for a null output buffer; once a writer exists, the
    // same call is an error.
    EXPECT_EQ(worker->write(nullptr, nullptr, 0), 0);
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);

    // The parsing calls and setFIHandler need the parser that initializeParse creates, so before
    // it they throw this one message whatever their arguments.
    const std::string notInitialised = "0x40001537 | Parser not Initialised";
    EXPECT_EQ(failure([&] { worker->hasNext(); }), notInitialised);
    EXPECT_EQ(failure([&] { worker->getNumBytesParsed(); }), notInitialised);
    EXPECT_EQ(failure([&] { worker->parseNext(); }), notInitialised);
    EXPECT_EQ(failure([&] { worker->parseFirst(nullptr, nullptr, false, 0, -1); }), notInitialised);
    EXPECT_EQ(failure([&] { worker->parse(nullptr, nullptr, 0, -1); }), notInitialised);
    RecordingHandler handler;
    EXPECT_EQ(failure([&] { worker->setFIHandler(&handler); }), notInitialised);

    const std::string noDescriptor =
        "0x40001537 | An attempt was made to parse/write but no descriptor was loaded for the Lumo worker | Lumo";
    EXPECT_EQ(failure([&] { worker->initializeParse(1, nullptr, 0); }), noDescriptor);
    // The flag ends up true although initializeWrite throws, so it is set before the missing
    // descriptor is reported.
    bool flag = false;
    EXPECT_EQ(failure([&] { worker->initializeWrite(nullptr, nullptr, nullptr, &flag); }), noDescriptor);
    EXPECT_TRUE(flag);
}

TEST(LumoWorkerLifecycle, DescriptorOfAnotherKindIsNoDescriptor)
{
    // A plain standard descriptor, as another plug-in's would be to Lumo.
    StdDictionaryInfo other;
    // Same dictionary content as a Lumo descriptor would have, so only the kind of object can
    // cause the refusal below.
    smallDictionary().loadInto(other);
    WorkerPtr worker = newLumoWorker();
    worker->setWireFormatDescriptor(&other);
    // Setting the descriptor accepts and returns it unchanged; the kind is judged only at
    // initialisation.
    EXPECT_EQ(worker->getWireFormatDescriptor(), &other);
    EXPECT_EQ(failure([&] { worker->initializeParse(1, nullptr, 0); }),
              "0x40001537 | An attempt was made to parse/write but no descriptor was loaded for the Lumo worker | Lumo");
}

TEST(LumoWorkerLifecycle, FirstInitializeParseRefusesMessageIdMinusOne)
{
    // Declared before the worker so that it is destroyed after it: the worker is given only a raw
    // pointer.
    DescriptorPtr d = loadLumoDescriptor(smallDictionary());
    WorkerPtr worker = newLumoWorker();
    worker->setWireFormatDescriptor(d.get());
    EXPECT_EQ(failure([&] { worker->initializeParse(-1, nullptr, 0); }), "0x40001530 | No Message Id Received");
    // The parser exists now; a message id of 0 takes nothing, so -1 is
    // still refused afterwards.
    worker->initializeParse(0, nullptr, 0);
    EXPECT_EQ(failure([&] { worker->initializeParse(-1, nullptr, 0); }), "0x40001530 | No Message Id Received");
    worker->initializeParse(7, nullptr, 0);
    worker->initializeParse(-1, nullptr, 0);  // settings are taken: no longer refused
    // The parser exists but has read nothing, so these calls answer false and 0 instead of
    // throwing "Parser not Initialised".
    EXPECT_FALSE(worker->hasNext());
    EXPECT_EQ(worker->getNumBytesParsed(), 0);
}

TEST(LumoWorkerLifecycle, WritesThroughOneWriterWithTheSettingsOfItsFirstInitialisation)
{
    // One builder feeds two descriptors, a Lumo one and a plain one, so the later refusal depends
    // on the kind and not on the content.
    const DictBuilder b = smallDictionary();
    DescriptorPtr d = loadLumoDescriptor(b);
    StdDictionaryInfo other;
    b.loadInto(other);
    WorkerPtr worker = newLumoWorker();
    worker->setWireFormatDescriptor(d.get());
    MessageTree tree;
    tree.root(L"Msg").category(6).tagIndex(1).typeIndex(1).add(L"F").memberIndex(0).tagIndex(0).typeIndex(0).value(
        PWFData(W(L"x")));

    // Before the writer exists a tree is not taken.
    worker->setFIMessageTree(&tree);
    EXPECT_EQ(worker->getFIMessageTree(), nullptr);

    MessageInfo utf16;
    // CCSID 1200 is UTF-16, where the tree's value "x" takes two bytes; the expected output 00 78
    // has the high byte first.
    utf16.setProperty(W(L"ccsid"), int64_t{1200});
    utf16.setProperty(W(L"encoding"), int64_t{0x11});
    bool flag = false;
    worker->initializeWrite(&utf16, nullptr, nullptr, &flag);
    EXPECT_TRUE(flag);
    // The tree offered before the writer existed was not remembered, so it has to be set again
    // after initializeWrite.
    EXPECT_EQ(worker->getFIMessageTree(), nullptr);
    worker->setFIMessageTree(&tree);
    EXPECT_EQ(worker->getFIMessageTree(), &tree);
    ByteOutputBuffer out;
    EXPECT_EQ(worker->write(&out, nullptr, 0), 0);
    // The length is given explicitly because the text begins with a NUL, at which a plain literal
    // would end.
    EXPECT_EQ(out.text(), std::string("\0x", 2));

    // A later initializeWrite keeps the code page and byte order of the first.
    MessageInfo utf8;
    // CCSID 1208 is UTF-8. Had it been taken, the second write would give the single byte "x"
    // instead of 00 78.
    utf8.setProperty(W(L"ccsid"), int64_t{1208});
    flag = false;
    worker->initializeWrite(&utf8, nullptr, nullptr, &flag);
    EXPECT_TRUE(flag);
    ByteOutputBuffer again;
    // The tree is not set again: the writer keeps it across the second initializeWrite.
    EXPECT_EQ(worker->write(&again, nullptr, 0), 0);
    EXPECT_EQ(again.text(), std::string("\0x", 2));

    // The writer reads the descriptor on top of the worker's stack: none
    // after the last is released, none for another plug-in's.
    const std::string noDescriptor =
        "0x40001537 | An attempt was made to parse/write but no descriptor was loaded for the Lumo worker | Lumo";
    worker->release(false);
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);
    EXPECT_EQ(failure([&] { worker->write(&again, nullptr, 0); }), noDescriptor);
    worker->setWireFormatDescriptor(&other);
    EXPECT_EQ(failure([&] { worker->write(&again, nullptr, 0); }), noDescriptor);
    // ... and an initializeWrite then refuses nothing: the writer exists.
    worker->initializeWrite(nullptr, nullptr, nullptr, nullptr);
    // Pushed above the plain descriptor, this one is now on top, so the same writer works again
    // with its tree and first settings intact.
    worker->setWireFormatDescriptor(d.get());
    ByteOutputBuffer last;
    EXPECT_EQ(worker->write(&last, nullptr, 0), 0);
    EXPECT_EQ(last.text(), std::string("\0x", 2));
    // A null output buffer is a numbered error, not a crash.
    EXPECT_EQ(failure([&] { worker->write(nullptr, nullptr, 0); }), "0x40001547 | Lumo writing error | no output buffer");
}

TEST(LumoWorkerLifecycle, ReleasePopsDescriptorsInStackOrder)
{
    DescriptorPtr a = loadLumoDescriptor(smallDictionary());
    DescriptorPtr b = loadLumoDescriptor(smallDictionary());
    // The smart pointer gives up ownership because the test itself makes the final release(true)
    // call.
    BitstreamWorker* worker = newLumoWorker().release();
    worker->setWireFormatDescriptor(a.get());
    // Each descriptor gets its own initializeParse, giving two nested messages; release(false)
    // then steps back from the second to the first.
    worker->initializeParse(1, nullptr, 1);
    worker->setWireFormatDescriptor(b.get());
    worker->initializeParse(2, nullptr, 1);
    EXPECT_EQ(worker->getWireFormatDescriptor(), b.get());
    worker->release(false);
    EXPECT_EQ(worker->getWireFormatDescriptor(), a.get());
    // The first message's data converter is current again: a parse uses it.
    RecordingHandler handler;
    worker->setFIHandler(&handler);
    ByteInputBuffer input(std::string("abc"));
    // The return value is the number of bytes parsed, here the whole of "abc".
    EXPECT_EQ(worker->parse(&input, nullptr, 0, -1), 3);
    EXPECT_EQ(handler.events().at(2), "simpleElement(string:\"abc\", \"\", \"\", 1, -, -, -, 101, 1001, 0, 0, 0)");
    worker->release(false);
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);
    worker->release(false);  // nothing left to pop: no harm
    EXPECT_EQ(worker->getWireFormatDescriptor(), nullptr);
    worker->release(true);
}

TEST(LumoWorkerLifecycle, AParseWithoutEventSinkFindsTheMessageEnd)
{
    DescriptorPtr d = loadLumoDescriptor(smallDictionary());
    WorkerPtr worker = newLumoWorker();
    worker->setWireFormatDescriptor(d.get());
    worker->initializeParse(1, nullptr, 1);
    EXPECT_EQ(worker->getFIHandler(), nullptr);
    ByteInputBuffer input(std::string("abcd"));
    worker->parseFirst(&input, nullptr, false, 0, -1);
    // The single field takes all of "abcd", so the message ends at offset 4. With no handler to
    // receive events, parseFirst alone gets there and hasNext has nothing left to offer.
    EXPECT_EQ(worker->getEndOfMessageOffset(), 4);
    EXPECT_FALSE(worker->hasNext());
}
