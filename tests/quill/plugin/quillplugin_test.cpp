// The Quill plug-in's outer boundary, loaded as the host loads it: exported
// names, entry points, factory, and the worker's lifecycle (descriptor stack,
// frames of settings, message properties, a write without a tree).
#include "quillpluginfixture.h"

#include "messagetree.h"

#include "datacnv.h"
#include "recordcapture.h"

#include <elf.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace quilltest;

namespace {

// The names the library's dynamic symbol table defines with default
// visibility: what any host could bind to.
std::vector<std::string> exportedNames(const std::string& path)
{
    // Reads the whole library into memory as raw bytes. A file that cannot be opened gives an
    // empty image and so an empty list, which then fails the comparison in the test.
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    // The section table must lie inside the image before sections may point at it. The count is
    // widened to size_t first, so the product is not computed in int.
    if (header->e_shoff + static_cast<size_t>(header->e_shnum) * sizeof(Elf64_Shdr) > image.size()) return names;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // In ELF, the sh_link of a dynamic symbol table is the index of the string table that
        // holds its names.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 of an ELF symbol table is the reserved null symbol, so the names start at 1.
        for (size_t s = 1; s < count; ++s) {
            const Elf64_Sym& sym = symbols[s];
            // Undefined symbols are what the library imports from others, not what it offers.
            // Hidden, internal and protected symbols are left out as well.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
            std::string name = image.data() + strings.sh_offset + sym.st_name;
            // Bookkeeping the sanitizers add to every global they watch.
            if (name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0) continue;
            names.push_back(name);
        }
    }
    // The order of the symbol table is up to the linker; sorting lets the test compare with a
    // fixed alphabetical list.
    std::sort(names.begin(), names.end());
    return names;
}

// F cannot be deduced and must be named by the caller. It has to be the entry point's real
// signature, because the cast checks nothing. The tests assert that the result is not null before
// they call it.
template <class F>
F entry(const char* name)
{
    return reinterpret_cast<F>(quillPlugin().symbol(name));
}

// Turns a returned name into text for comparison. A null pointer becomes the word null, so a
// missing name shows up as a failed comparison and is not dereferenced.
std::string utf8(const unsigned short* units)
{
    return units ? vornToUtf8(units, VornWstring::stringLength(units)) : "null";
}

// Compares the full list, so an extra export fails the test just as a missing one does.
TEST(QuillPlugin, ExportsExactlyTheFourEntryPoints)
{
    EXPECT_EQ(exportedNames(QUILLWORKER_PATH),
              (std::vector<std::string>{"GetFactory", "GetFormat", "GetLevel", "GetNumFormats"}));
    EXPECT_EQ(quillPlugin().formatName(), "Quill");
}

TEST(QuillPlugin, EntryPointsAnswerAsTheHostExpects)
{
    auto getNumFormats = entry<GetNumFormatsFunction>("GetNumFormats");
    auto getFormat = entry<GetFormatFunction>("GetFormat");
    auto getLevel = entry<GetLevelFunction>("GetLevel");
    ASSERT_TRUE(getNumFormats && getFormat && getLevel);
    int count = 0;
    EXPECT_EQ(getNumFormats(&count), 0);
    EXPECT_EQ(count, 1);

    const unsigned short* name = nullptr;
    EXPECT_EQ(getFormat(0, &name), 0);
    EXPECT_EQ(utf8(name), "Quill");
    const unsigned short* again = nullptr;
    getFormat(0, &again);
    // Compares the pointers, not the texts: asking twice must give the same stored name and not a
    // new copy each time.
    EXPECT_EQ(again, name);
    // With a count of 1, index 0 is the one valid index; these are its neighbours on both sides.
    // The output starts out non-null, so the null seen afterwards must have been written by the
    // call.
    for (int index : {1, -1}) {
        const unsigned short* none = W(L"x").c_str();
        EXPECT_EQ(getFormat(index, &none), 1) << index;
        EXPECT_EQ(none, nullptr) << index;
    }
    const unsigned short* level = nullptr;
    EXPECT_EQ(getLevel(&level), 0);
    EXPECT_EQ(utf8(level), "001");
}

TEST(QuillPlugin, FactoryOnlyForTheExactFormatName)
{
    auto getFactory = entry<GetFactoryFunction>("GetFactory");
    ASSERT_TRUE(getFactory);
    BitstreamWorkerFactory* first = nullptr;
    BitstreamWorkerFactory* second = nullptr;
    EXPECT_EQ(getFactory(W(L"Quill").c_str(), &first), 0);
    EXPECT_EQ(getFactory(W(L"Quill").c_str(), &second), 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // A shorter name, a longer one, another case and an empty one: the match must be on the whole
    // name and exact in case. As above, f starts out set, to show that a refusal clears it.
    for (const wchar_t* refused : {L"Quil", L"QuillX", L"quill", L""}) {
        BitstreamWorkerFactory* f = first;
        EXPECT_EQ(getFactory(W(refused).c_str(), &f), 1) << refused;
        EXPECT_EQ(f, nullptr) << refused;
    }
    BitstreamWorkerFactory* f = first;
    EXPECT_EQ(getFactory(nullptr, &f), 1);
    EXPECT_EQ(f, nullptr);
}

// Unlike the factory, which is shared, each worker is a new object with a use count of 1. Creating
// a descriptor does not attach it: the worker has none until one is set.
TEST(QuillPlugin, FactoryMakesIndependentWorkersAndDescriptors)
{
    WorkerPtr a = newQuillWorker();
    WorkerPtr b = newQuillWorker();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->useCount(), 1);
    EXPECT_EQ(b->useCount(), 1);
    DescriptorPtr d(quillFactory().createDescriptor());
    ASSERT_TRUE(d);
    EXPECT_EQ(a->getWireFormatDescriptor(), nullptr);
}

// --- lifecycle -------------------------------------------------------------------------------

// A message set of one message M holding one 2-byte integer.
struct OneField {
    // Must stay declared before message. Members are initialised in the order of their
    // declaration, and message refers to something the builder hands out.
    QuillDictBuilder builder;
    QuillDictBuilder::Message& message;
    int32_t id;
    OneField() : message(builder.message(L"M"))
    {
        message.add(QuillField::binary(L"F", 2));
        id = builder.messageId(message);
    }
};
// Built on first use and never deleted, so its builder and message id stay valid for every test
// that shares them. The tests must not add to it, or the others would see a different message.
OneField& oneField()
{
    static OneField* set = new OneField;
    return *set;
}

TEST(QuillWorkerLifecycle, InitialisingWithoutADescriptorFails)
{
    WorkerPtr w = newQuillWorker();
    const std::string noDescriptor =
        "0xC00014E5 | An Attempt was made to parse/write but no descriptor was loaded for the Quill worker | Quill";
    EXPECT_EQ(failure([&] { w->initializeParse(1, nullptr, -1); }), noDescriptor);
    // Starts as false to show that initializeWrite sets it to true even on the path that throws.
    bool done = false;
    EXPECT_EQ(failure([&] { w->initializeWrite(nullptr, nullptr, nullptr, &done); }), noDescriptor);
    EXPECT_TRUE(done);
    // A descriptor of another kind counts as none.
    DictionaryInfo plain(1);
    // The worker accepts the plain descriptor and hands it back unchanged; it is the
    // initialisation that refuses it, with the same error as for no descriptor.
    w->setWireFormatDescriptor(&plain);
    EXPECT_EQ(failure([&] { w->initializeParse(1, nullptr, -1); }), noDescriptor);
    EXPECT_EQ(w->getWireFormatDescriptor(), &plain);
}

TEST(QuillWorkerLifecycle, AMessageTheDescriptorLacksIsRefused)
{
    QuillSession s(oneField().builder);
    EXPECT_EQ(failure([&] { s.worker().initializeParse(4711, nullptr, -1); }),
              "0xC000143C | Message Id not in Quill File | 0 | QuillWorker::initializeParse | PRJ");
    // parseFirst then finds no message to parse.
    ByteInputBuffer input(bytes({0, 1}));
    // The worker is driven directly here and not through s.parse, so the handler has to be set by
    // hand.
    s.worker().setFIHandler(&s.handler());
    EXPECT_EQ(failure([&] { s.worker().parseFirst(&input, nullptr, false, 0, -1); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst |  {0xC00014E2 | Quill Internal Error "
              "| Invalid message id. | 4711}");
}

TEST(QuillWorkerLifecycle, ReleasePopsOneDescriptorAndItsFrames)
{
    QuillDictBuilder& b = oneField().builder;
    // Declared before the worker, so the worker is destroyed first and its descriptors outlive it.
    DescriptorPtr first = loadQuillDescriptor(b);
    DescriptorPtr second = loadQuillDescriptor(b);
    WorkerPtr w = newQuillWorker();
    w->setWireFormatDescriptor(first.get());
    w->setWireFormatDescriptor(second.get());
    EXPECT_EQ(w->getWireFormatDescriptor(), second.get());
    w->release(false);
    EXPECT_EQ(w->getWireFormatDescriptor(), first.get());
    w->release(false);
    EXPECT_EQ(w->getWireFormatDescriptor(), nullptr);
    w->release(false);  // nothing left: nothing changes
    EXPECT_EQ(w->getWireFormatDescriptor(), nullptr);
    // The descriptors live on.
    w->setWireFormatDescriptor(first.get());
    // Passes if it does not throw: the descriptor popped above is still usable when set again, so
    // release did not destroy it.
    w->initializeParse(oneField().id, nullptr, -1);
}

// The message property "encoding" decides the byte order of integers, the
// float format and the packed order; absent, the project's settings hold.
TEST(QuillWorkerLifecycle, EncodingPropertySetsTheByteOrders)
{
    QuillDictBuilder b;
    b.endian(L'L').floatFormat(L'I').packedByteOrder(L'L');
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t i = m.add(QuillField::binary(L"I", 2));
    const int32_t f = m.add(QuillField::floating(L"F", 4));
    const int32_t p = m.add(QuillField::packed(L"P", 2).sign(SIGN_SIGNED));
    // Each input holds 258 or 513, 1.5 and +123 in the orders the case names.
    const struct {
        // Going by the cases, the lowest hexadecimal digit goes with the integer order, the middle
        // one with the packed order and the highest with the float format. The bytes 01 02 are the
        // same in every case and give 258 read big-endian (0x0102) and 513 read little-endian
        // (0x0201).
        int64_t encoding;
        std::string input;
        const char* integer;
    } cases[] = {
        {0x111, bytes({0x01, 0x02, 0x3F, 0xC0, 0x00, 0x00, 0x12, 0x3C}), "integer:258"},  // B, IEEE, B
        {0x312, bytes({0x01, 0x02, 0x00, 0x00, 0x18, 0x41, 0x12, 0x3C}), "integer:513"},  // L, hex, B
        {0x300, bytes({0x01, 0x02, 0x00, 0x00, 0x18, 0x41, 0x3C, 0x12}), "integer:513"},  // L, hex, L
        {MessageInfo::ABSENT, bytes({0x01, 0x02, 0x00, 0x00, 0xC0, 0x3F, 0x3C, 0x12}), "integer:513"},  // project
    };
    // One session serves all cases, so each parse must also drop the encoding of the one before.
    // The last case shows this: after the hexadecimal floats of 0x300 it must read IEEE again, as
    // the project says.
    QuillSession s(b);
    for (const auto& c : cases) {
        MessageInfo info;
        if (c.encoding != MessageInfo::ABSENT) info.setProperty(W(L"encoding"), c.encoding);
        Expect e(b, m);
        e.message().field(i, c.integer).field(f, "float:1.5").field(p, "decimal:\"123\"").endMessage();
        EXPECT_EVENTS(s.parse(c.input, e.messageId(), &info), e) << "encoding " << c.encoding;
    }
}

TEST(QuillWorkerLifecycle, CcsidPropertySetsTheCodePageEvenWhenZero)
{
    QuillDictBuilder b;
    b.codePage(500);
    QuillDictBuilder::Message& m = b.message(L"M");
    // Not justified, so that no trimming can hide a wrongly converted character.
    const int32_t t = m.add(QuillField::fixedString(L"T", 2).justify(L'N'));
    QuillSession s(b);
    Expect e(b, m);
    e.message().field(t, "string:\"AB\"").endMessage();
    EXPECT_EVENTS(s.parse(bytes({0xC1, 0xC2}), e.messageId()), e);  // the project's EBCDIC
    MessageInfo utf8;
    utf8.setProperty(W(L"ccsid"), int64_t{1208});
    // The same session now reads ASCII bytes. Under the project's code page 500 the bytes 41 42
    // would not be AB, so the property must have taken effect.
    EXPECT_EVENTS(s.parse("AB", e.messageId(), &utf8), e);
    // 0 is a value like any other: no converter knows code page 0.
    MessageInfo zero;
    zero.setProperty(W(L"ccsid"), int64_t{0});
    // If 0 were taken as absent, code page 500 would apply and the parse would end without an
    // error.
    const std::vector<std::string> events = s.parse("AB", e.messageId(), &zero);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().rfind("error 0xC000142F | Quill General Error", 0), 0u) << events.back();
}

TEST(QuillWorkerLifecycle, InitializeWriteInheritsTheEnclosingSettings)
{
    // Writing is not built yet, so the settings show through a parse: an
    // initializeWrite without message information made for a second
    // descriptor keeps the byte order of the frame below it.
    QuillDictBuilder b;
    b.endian(L'L');
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t i = m.add(QuillField::binary(L"I", 2));
    DescriptorPtr outer = loadQuillDescriptor(b);
    DescriptorPtr inner = loadQuillDescriptor(b);
    WorkerPtr w = newQuillWorker();
    RecordingHandler h;
    MessageInfo bigEndian;
    bigEndian.setProperty(W(L"encoding"), int64_t{0x111});
    w->setWireFormatDescriptor(outer.get());
    // Gives the outer frame big-endian order, against the project's little-endian setting. This
    // has to come before the second descriptor is pushed, or there would be nothing to inherit.
    w->initializeParse(b.messageId(m), &bigEndian, -1);
    w->setWireFormatDescriptor(inner.get());
    bool done = false;
    w->initializeWrite(nullptr, nullptr, nullptr, &done);
    EXPECT_TRUE(done);
    w->setFIHandler(&h);
    ByteInputBuffer input(bytes({0x01, 0x02}));
    w->parse(&input, nullptr, 0, -1);
    Expect e(b, m);
    // 258 is 0x0102 read big-endian. Had the new frame gone back to the project's setting, the
    // value would be 513.
    e.message().field(i, "integer:258").endMessage();
    EXPECT_EVENTS(h.events(), e);
}

TEST(QuillWorkerLifecycle, WriteWithoutATreeOrBufferFailsWithANumberedError)
{
    QuillSession s(oneField().builder);
    // The done flag may be null too. With no tree given, this call still succeeds, and the failure
    // comes at write.
    s.worker().initializeWrite(nullptr, nullptr, nullptr, nullptr);
    ByteOutputBuffer out;
    EXPECT_EQ(failure([&] { s.worker().write(&out, nullptr, 0); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::write |  {0xC00014E2 | Quill Internal Error | "
              "Received null tree iterator.}");
    // Buffer and tree are both missing here, and the buffer is the one reported, so it is checked
    // first.
    EXPECT_EQ(failure([&] { s.worker().write(nullptr, nullptr, 0); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::write |  {0xC000143F | Quill Invalid Buffer | 0 | "
              "QuillWorker::write}");
    EXPECT_TRUE(out.bytes().empty());
    // A tree of a message the descriptor does not hold.
    MessageTree tree;
    // The id 4711 is not in the dictionary, which gets the write past the check for a tree and on
    // to the search for the message.
    tree.root(L"X").category(6).tagId(4711).memberId(-1);
    s.worker().setFIMessageTree(&tree);
    EXPECT_EQ(failure([&] { s.worker().write(&out, nullptr, 0); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::write |  {0xC000143C | Message Id not in Quill File "
              "| 0 | QuillWorker::write | PRJ}");
}

TEST(QuillWorkerLifecycle, ManyMessagesOnOneWorkerKeepOneFrame)
{
    // Each message re-initialises the same descriptor push: under the leak
    // check a frame per message would show; a hundred parses end clean.
    QuillDictBuilder& b = oneField().builder;
    QuillSession s(b);
    const int32_t id = oneField().id;
    for (int k = 0; k < 100; ++k) {
        // The counter becomes the low byte of F, so each parse must deliver its own value; a
        // result left over from the parse before would show.
        const std::vector<std::string> events = s.parse(bytes({0, static_cast<int>(k)}), id);
        // The count is asserted before events[4], the data event of F, is read.
        ASSERT_EQ(events.size(), 8u) << k;
        EXPECT_EQ(events[4], "data(integer:" + std::to_string(k) + ", -, -1, -1)");
    }
}

}  // namespace

namespace {

// Compares only the start of each line, because trace lines end in details that the test does not
// fix. The order of the lines is not checked.
bool hasLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(QuillWorkerTrace, StepsAndFailuresAreTracedAtLevel3)
{
    QuillSession s(oneField().builder);
    std::vector<std::string> lines;
    {
        // Confined to this block so that the level 3 capture has ended before the level 2 capture
        // below begins. The lines are copied out while it still exists.
        RecordCapture capture(3);
        s.parse(bytes({0, 7}), oneField().id);
        // One byte is too short for the 2-byte F. This parse supplies the two exception lines
        // expected below; the good parse before it supplies the steps.
        s.parse(bytes({0}), oneField().id);
        lines = capture.lines();
    }
    for (const char* expected : {"entry QuillWorker::initializeParse | ", "exit QuillWorker::initializeParse",
                                 "entry QuillWorker::parseFirst", "entry CMessage::start", "entry CField::start",
                                 "entry QuillWorker::ReadDataFromBitstream | 0", "exit QuillWorker::parseNext | 2",
                                 "trace QuillWorker::getBufferData | Throwing exception | quillreader.cpp | ",
                                 "trace QuillWorker::parseNext | Throwing exception | quillworker.cpp | "})
        EXPECT_TRUE(hasLine(lines, expected)) << expected;
    // Nothing is traced below level 3.
    RecordCapture quiet(2);
    s.parse(bytes({0, 7}), oneField().id);
    EXPECT_TRUE(quiet.lines().empty()) << joined(quiet.lines());
}

}  // namespace
