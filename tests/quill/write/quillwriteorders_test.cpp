// Writes of whole messages: structures, null modes, choices and embedded
// messages parsed and written back, trees the host built in another order
// or with members missing, the writer's errors, and the faults a write must
// not have (a text writer bound to an old buffer, reads past a value, a
// repeat that never ends, a worker left unusable by a failed write).
#include "quillpluginfixture.h"
#include "quillrepeatingembedded.h"

#include "datacnv.h"
#include "messagetree.h"

#include <functional>

using namespace quilltest;

namespace {

// A tree built by hand for one message of a builder: nodes carry the
// builder's element and member ids.
class TreeOf {
public:
    TreeOf(QuillDictBuilder& b, QuillDictBuilder::Message& m) : iBuilder(b), iMessage(m)
    {
        iTree.root(L"M").category(6).tagId(b.messageId(m)).memberId(-1);
    }
    MessageTree& tree() { return iTree; }
    MessageTreeNode& root() { return *iTree.rootNode(); }
    // An element of row under parent (the root by default).
    MessageTreeNode& element(int32_t row, int32_t repeat = 0, MessageTreeNode* parent = nullptr)
    {
        MessageTreeNode& p = parent ? *parent : root();
        return p.add(L"E").tagId(iBuilder.tagId(iMessage, row)).memberId(iBuilder.memberId(iMessage, row))
            .repeatIndex(repeat).category(3);
    }
    MessageTreeNode& field(int32_t row, const PWFData& value, int32_t repeat = 0, MessageTreeNode* parent = nullptr)
    {
        return element(row, repeat, parent).category(1).value(value);
    }

private:
    QuillDictBuilder& iBuilder;
    QuillDictBuilder::Message& iMessage;
    MessageTree iTree;
};

PWFData text(const wchar_t* s) { return PWFData(convertString(s), LT_STRING); }

const std::string kGeneral = "error 0xC000142F | Quill General Error | 0 | QuillWorker::write | M {0xC00014E6 | Quill "
                             "Writing error | 0 | CMessage::write | M | ";

// ---- structures ------------------------------------------------------------------------

TEST(QuillWriteOrders, StructuresRepeatsSkipsAndAlignmentComeBack)
{
    QuillDictBuilder b;
    b.byteAlignPad(L'.');
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t count = m.add(QuillField::binary(L"Count", 1));
    const int32_t item = m.add(QuillField::structure(L"Item").repeatFrom(count).skip(2, 1));
    m.add(item, QuillField::fixedString(L"Code", 2));
    m.add(item, QuillField::binary(L"Qty", 2).repeat(2));
    const int32_t aligned = m.add(QuillField::structure(L"Aligned").align(4));
    m.add(aligned, QuillField::binary(L"V", 1));
    const int32_t group = m.add(QuillField::structure(L"G").untagged().repeat(3));
    m.add(group, QuillField::binary(L"One", 1));
    const int32_t rest = m.add(QuillField::structure(L"Rest").repeatToEnd());
    m.add(rest, QuillField::fixedString(L"R", 1));
    QuillSession s(b);
    // Count 2; lead ".."; two items of code, two quantities and a trail ".";
    // V aligned to 4 after three pad bytes; three occurrences of the untagged
    // group's one field; then R to the end.
    const std::string input = bytes({2}) + ".." + "AB" + bytes({0, 1, 0, 2}) + "." + "CD" + bytes({0, 3, 0, 4}) +
                              "." + "..." + bytes({9}) + bytes({5, 6, 7}) + "xyz";
    EXPECT_EQ(s.roundTrip(input, b.messageId(m), b), input);
}

TEST(QuillWriteOrders, ALengthAnotherFieldHoldsIsTakenFromIt)
{
    // Len is written first and remembered; Note's length and Item's count
    // are read from what was written.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t len = m.add(QuillField::binary(L"Len", 1));
    m.add(QuillField::fixedString(L"Note").lengthFrom(len));
    const int32_t count = m.add(QuillField::binary(L"Count", 1));
    const int32_t item = m.add(QuillField::structure(L"Item").repeatFrom(count));
    m.add(item, QuillField::binary(L"V", 1));
    QuillSession s(b);
    const std::string input = bytes({5}) + "ab   " + bytes({3, 7, 8, 9});
    EXPECT_EQ(s.roundTrip(input, b.messageId(m), b), input);
}

// A length the host set on the field others are read from is data: one
// that makes its element longer than any field is written (256 MB) is
// refused naming it, as a negative one is, before anything of the element
// is written.
TEST(QuillWriteOrders, ALengthTheHostSetBeyondAnyFieldIsRefused)
{
    struct Case {
        const char* what;
        int32_t codePage;
        std::function<int32_t(QuillDictBuilder::Message&, int32_t)> add;  // the element of length Len
        int64_t length;
        std::string written;
    };
    const std::string refused = "0xC0001559 | Value of Target of Length/Repeat Reference is invalid. | Target of "
                                "Length/Repeat Reference - Invalid value. | M | ";
    const std::vector<Case> cases = {
        {"a text", 37, [](QuillDictBuilder::Message& m, int32_t len) {
             return m.add(QuillField::fixedString(L"Note").lengthFrom(len)); },
         300000000, refused + "Note | Len | 300000000"},
        {"a text of 2-byte characters", 1200, [](QuillDictBuilder::Message& m, int32_t len) {
             return m.add(QuillField::fixedString(L"Note").lengthFrom(len).units(QUILL_LU_CHARACTERS)); },
         200000000, refused + "Note | Len | 200000000"},
        {"bytes", 37, [](QuillDictBuilder::Message& m, int32_t len) {
             return m.add(QuillField::bytes(L"Note", 0).lengthFrom(len)); },
         268435457, refused + "Note | Len | 268435457"},
        {"a choice", 37, [](QuillDictBuilder::Message& m, int32_t len) {
             const int32_t c = m.add(QuillField::choice(L"Note").lengthFrom(len));
             m.add(c, QuillField::binary(L"S", 2));
             return c; },
         300000000, refused + "Note | Len | 300000000"},
        {"a negative one", 37, [](QuillDictBuilder::Message& m, int32_t len) {
             return m.add(QuillField::fixedString(L"Note").lengthFrom(len)); },
         -5, refused + "Note | Len | -5"},
        // Within the bound: three characters of two bytes each.
        {"a text of 2-byte characters in bounds", 1200, [](QuillDictBuilder::Message& m, int32_t len) {
             return m.add(QuillField::fixedString(L"Note").lengthFrom(len).units(QUILL_LU_CHARACTERS)); },
         3, bytes({0, 0, 0, 3, 0, 'a', 0, ' ', 0, ' '})},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        b.codePage(c.codePage).endian(L'B');
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t len = m.add(QuillField::binary(L"Len", 4).sign(SIGN_SIGNED));
        const int32_t note = c.add(m, len);
        QuillSession s(b);
        TreeOf t(b, m);
        t.field(len, PWFData(static_cast<long long>(c.length)));
        t.field(note, text(L"a"));
        std::string written = s.write(t.tree());
        const size_t at = written.rfind('{');
        if (at != std::string::npos) written = written.substr(at + 1, written.find('}', at) - at - 1);
        EXPECT_EQ(written, c.written) << c.what;
    }
}

TEST(QuillWriteOrders, AStructureWithAValueOfItsOwnTakesItsSkipsAgain)
{
    // Parse reads the value (after the row's lead), then the structure's own
    // lead; the writer pads lead and alignment, then the value field again
    // with its lead and trail, then the structure's trail.
    QuillDictBuilder b;
    b.byteAlignPad(L'.');
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t st = m.add(QuillField::structure(L"S").logical(LT_INTEGER).physical(QUILL_PT_BINARY_INTEGER)
                                 .length(1).skip(1, 1));
    m.add(st, QuillField::binary(L"C", 1));
    QuillSession s(b);
    EXPECT_EQ(s.roundTrip(std::string(".") + bytes({7}) + "." + bytes({8}) + ".", b.messageId(m), b),
              std::string("..") + bytes({7}) + "." + bytes({8}) + ".");
}

TEST(QuillWriteOrders, AGroupWithoutAnElementAndOneChildRepeats)
{
    // Each occurrence of the group holds one A; the next group occurrence's
    // A is not an extra repeat of this one's.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t g = m.add(QuillField::structure(L"G").untagged().repeat(3));
    m.add(g, QuillField::binary(L"A", 1));
    const int32_t h = m.add(QuillField::structure(L"H").untagged().repeatToEnd());
    m.add(h, QuillField::binary(L"B", 1));
    QuillSession s(b);
    EXPECT_EQ(s.roundTrip(bytes({1, 2, 3, 4, 5}), b.messageId(m), b), bytes({1, 2, 3, 4, 5}));
}

// A repeat index places its occurrence: F's node of index k is occurrence
// k. An index ahead leaves the occurrences before it missing (written from
// F's default); one not above the last occurrence written is refused,
// whether F's occurrences are written in a structure (ordered) or in the
// message's unordered content. Past F's count, a node is passed by and the
// host's check finds it. Under a repeating group without an element, a
// lower index begins the group's next occurrence.
TEST(QuillWriteOrders, ARepeatIndexPlacesItsOccurrence)
{
    struct Case {
        const char* what;
        std::vector<int32_t> indexes;  // F's nodes in the tree's order, valued 1, 2, ...
        std::string written;           // F's three occurrences and End, or the failure
    };
    const std::string refused = "0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | M | F | Repeat "
                                "index not above the last one written. | ";
    const std::vector<Case> cases = {
        {"in order", {0, 1, 2}, bytes({1, 2, 3, 0x7F})},
        {"an index ahead", {0, 2}, bytes({1, 9, 2, 0x7F})},
        {"a duplicate", {0, 1, 1}, refused + "1 | 1"},
        {"a duplicate after the count's occurrences", {0, 1, 2, 2}, refused + "2 | 2"},
        {"an index lowered", {1, 0}, refused + "0 | 1"},
        {"the same index twice from 0", {0, 0, 1}, refused + "0 | 0"},
        {"past the count", {0, 1, 2, 3}, "0xC00016B6 | Tree not written in full"},
    };
    for (const bool inStructure : {true, false}) {
        for (const Case& c : cases) {
            QuillDictBuilder b;
            QuillDictBuilder::Message& m = b.message(L"M");
            const int32_t st = inStructure ? m.add(QuillField::structure(L"S")) : 0;
            const QuillField f = QuillField::binary(L"F", 1).repeat(3).defaultValue(PWFData(9LL));
            const int32_t ff = inStructure ? m.add(st, f) : m.add(f);
            const QuillField e = QuillField::binary(L"End", 1);
            const int32_t end = inStructure ? m.add(st, e) : m.add(e);
            QuillSession s(b);
            TreeOf t(b, m);
            MessageTreeNode* parent = inStructure ? &t.element(st) : nullptr;
            long long value = 1;
            for (const int32_t index : c.indexes) t.field(ff, PWFData(value++), index, parent);
            t.field(end, PWFData(127LL), 0, parent);
            std::string written = s.write(t.tree());
            const size_t at = written.rfind('{');
            if (at != std::string::npos) written = written.substr(at + 1, written.find('}', at) - at - 1);
            else if (written.rfind("error ", 0) == 0)  // the host's check: its number and text
                written = written.substr(6, written.find(" | ", written.find(" | ") + 3) - 6);
            EXPECT_EQ(written, c.written) << c.what << (inStructure ? " in S" : " in the message");
        }
    }
    // G repeats twice and has no element: its occurrences' As stand side by
    // side, and the lower index of the second A[0] begins G's second
    // occurrence.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t g = m.add(QuillField::structure(L"G").untagged().repeat(2));
    const int32_t a = m.add(g, QuillField::binary(L"A", 1).repeat(2).defaultValue(PWFData(9LL)));
    QuillSession s(b);
    TreeOf t(b, m);
    t.field(a, PWFData(1LL), 0);
    t.field(a, PWFData(2LL), 0);
    EXPECT_EQ(s.write(t.tree()), bytes({1, 9, 2, 9}));
}

TEST(QuillWriteOrders, UnorderedContentIsWrittenInRowOrder)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t u = m.add(QuillField::unordered(L"U"));
    const int32_t a = m.add(u, QuillField::binary(L"A", 1));
    const int32_t bb = m.add(u, QuillField::binary(L"B", 1).repeat(2));
    const int32_t c = m.add(u, QuillField::binary(L"C", 1).defaultValue(PWFData(9LL)));
    QuillSession s(b);
    // The tree holds B, A, B, C: only B's first run counts, and its second
    // occurrence is written as missing (which fails without a default).
    TreeOf t(b, m);
    MessageTreeNode& un = t.element(u);
    t.field(c, PWFData(3LL), 0, &un);
    t.field(bb, PWFData(1LL), 0, &un);
    t.field(bb, PWFData(2LL), 1, &un);
    t.field(a, PWFData(4LL), 0, &un);
    EXPECT_EQ(s.write(t.tree()), bytes({4, 1, 2, 3}));

    TreeOf split(b, m);
    MessageTreeNode& un2 = split.element(u);
    split.field(bb, PWFData(1LL), 0, &un2);
    split.field(a, PWFData(4LL), 0, &un2);
    split.field(bb, PWFData(2LL), 1, &un2);
    EXPECT_EQ(s.write(split.tree()),
              kGeneral + "/M/E/E {0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | M | B}}");
}

TEST(QuillWriteOrders, MissingElementsByTheMissingElementMode)
{
    struct Case {
        const char* what;
        int32_t mode;
        QuillField field;
        std::string written;
        std::vector<QuillField> children = {};  // of field, a structure
    };
    // A structure with a 1-byte value of its own: that value is missing with
    // it, and is written as a missing simple element is.
    auto withValue = [](QuillField f) { return f.logical(LT_INTEGER).physical(QUILL_PT_BINARY_INTEGER).length(1); };
    const std::vector<Case> cases = {
        {"default value", 0, QuillField::binary(L"F", 2).defaultValue(PWFData(258LL)), bytes({1, 1, 2, 7})},
        // 2^64 - 1: the dictionary keeps it whole, the field's bytes hold it
        // or the write fails (never 2^63 - 1 or -1).
        {"default value of 2^64 - 1", 0, QuillField::binary(L"F", 8).defaultValue(PWFData(-1LL, true)),
         bytes({1}) + std::string(8, '\xFF') + bytes({7})},
        {"default value of 2^64 - 1 in 2 bytes", 0, QuillField::binary(L"F", 2).defaultValue(PWFData(-1LL, true)),
         kGeneral + "/M/E {0xC0001701 | Value does not fit the integer field | 18446744073709551615 | 2}}"},
        {"no default", 0, QuillField::binary(L"F", 2),
         kGeneral + "/M/E {0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | M | F}}"},
        {"null value", 1, QuillField::binary(L"F", 2).nullable(QUILL_NULL_VALUE, L"0"), bytes({1, 0, 0, 7})},
        {"no null value", 1, QuillField::binary(L"F", 2),
         kGeneral + "/M/E {0xC0001557 | Null value not specified. | CField::write O/P Policy Missing Fields - No Null "
                    "Value specified | M | F}}"},
        {"unknown mode", 2, QuillField::binary(L"F", 2),
         kGeneral + "/M/E {0xC00014E2 | Quill Internal Error | Invalid Output Policy for Missing Elements. | F}}"},
        {"structure value, no default", 0, withValue(QuillField::structure(L"S")),
         kGeneral + "/M/E {0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | M | S}}",
         {QuillField::binary(L"C", 1).defaultValue(PWFData(5LL))}},
        {"structure value, default value", 0, withValue(QuillField::structure(L"S")).defaultValue(PWFData(6LL)),
         bytes({1, 6, 5, 7}), {QuillField::binary(L"C", 1).defaultValue(PWFData(5LL))}},
        {"structure value, null value", 1, withValue(QuillField::structure(L"S")).nullable(QUILL_NULL_VALUE, L"0"),
         bytes({1, 0, 9, 7}), {QuillField::binary(L"C", 1).nullable(QUILL_NULL_VALUE, L"9")}},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        b.missingElementMode(c.mode);
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t first = m.add(QuillField::binary(L"A", 1));
        const int32_t missing = m.add(c.field);
        for (const QuillField& child : c.children) m.add(missing, child);
        const int32_t last = m.add(QuillField::binary(L"Z", 1));
        QuillSession s(b);
        TreeOf t(b, m);
        t.field(first, PWFData(1LL));
        t.field(last, PWFData(7LL));
        EXPECT_EQ(s.write(t.tree()), c.written) << c.what;
    }
}

// A structure writes its plain fields itself until one is not as the tree
// should have it; from that occurrence on the field's own context takes it.
TEST(QuillWriteOrders, AStructuresFieldsMissingOutOfPlaceOrRaw)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, PWFData>> f;  // F's nodes: repeat index, value
        std::string written;                          // A, F twice, Z
        bool withDefault = true;
        bool rawFirst = false;  // F's first node holds raw bytes
        // The node the writer passes by, as the host's check names it.
        const char* passed = nullptr;
    };
    const PWFData raw(reinterpret_cast<const unsigned char*>("\xAA\xBB"), 2, LT_BINARY, OWN_COPY);
    const std::vector<Case> cases = {
        {"both", {{0, PWFData(3LL)}, {1, PWFData(4LL)}}, bytes({1, 0, 3, 0, 4, 9})},
        {"the second missing", {{0, PWFData(3LL)}}, bytes({1, 0, 3, 1, 2, 9})},
        {"the first missing", {{1, PWFData(4LL)}}, bytes({1, 1, 2, 0, 4, 9})},
        {"none", {}, bytes({1, 1, 2, 1, 2, 9})},
        {"an extra third", {{0, PWFData(3LL)}, {1, PWFData(4LL)}, {2, PWFData(5LL)}}, bytes({1, 0, 3, 0, 4, 9}), true,
         false, "M/E/E[4]"},
        {"the first raw", {{0, raw}, {1, PWFData(4LL)}}, bytes({1, 0xAA, 0xBB, 0, 4, 9}), true, true},
        {"none, no default", {}, kGeneral + "/M/E/E {0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | "
                                            "M | F}}",
         false},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t s = m.add(QuillField::structure(L"S"));
        const int32_t a = m.add(s, QuillField::binary(L"A", 1));
        QuillField fField = QuillField::binary(L"F", 2).repeat(2);
        if (c.withDefault) fField.defaultValue(PWFData(258LL));
        const int32_t f = m.add(s, fField);
        const int32_t z = m.add(s, QuillField::binary(L"Z", 1));
        QuillSession session(b);
        TreeOf t(b, m);
        MessageTreeNode& node = t.element(s);
        t.field(a, PWFData(1LL), 0, &node);
        for (size_t i = 0; i < c.f.size(); ++i) {
            if (i == 0 && c.rawFirst) t.element(f, c.f[i].first, &node).category(1).bitStreamValue(c.f[i].second);
            else t.field(f, c.f[i].second, c.f[i].first, &node);
        }
        t.field(z, PWFData(9LL), 0, &node);
        if (!c.passed) {
            EXPECT_EQ(session.write(t.tree()), c.written) << c.what;
            continue;
        }
        // The host fails the write that left the third out.
        EXPECT_EQ(session.write(t.tree()), "error 0xC00016B6 | Tree not written in full | " + std::string(c.passed) +
                                               " | 1 value was not written")
            << c.what;
        EXPECT_EQ(session.writeUnchecked(t.tree()), c.written) << c.what;
    }
}

TEST(QuillWriteOrders, NoOccurrenceOfARepeatToTheEndIsWrittenAsNone)
{
    // A record whose only content repeats to the end parses from no input
    // into a message with no occurrence; that tree is written as no bytes,
    // whatever the member's minimum occurrences.
    struct Case {
        const char* what;
        std::function<void(QuillDictBuilder::Message&)> layout;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"records of fields",
         [](QuillDictBuilder::Message& m) {
             const int32_t r = m.add(QuillField::structure(L"Record").repeatToEnd());
             m.add(r, QuillField::fixedString(L"RecordType", 2));
             m.add(r, QuillField::binary(L"Id", 1));
         },
         ""},
        {"one field", [](QuillDictBuilder::Message& m) { m.add(QuillField::binary(L"F", 1).repeatToEnd()); }, ""},
        {"a group without an element",
         [](QuillDictBuilder::Message& m) {
             const int32_t g = m.add(QuillField::structure(L"G").untagged().repeatToEnd());
             m.add(g, QuillField::binary(L"F", 1));
         },
         ""},
        {"after a field, in unordered content",
         [](QuillDictBuilder::Message& m) {
             const int32_t u = m.add(QuillField::unordered(L"U"));
             m.add(u, QuillField::binary(L"A", 1));
             const int32_t r = m.add(u, QuillField::structure(L"Record").repeatToEnd());
             m.add(r, QuillField::binary(L"Id", 1));
         },
         bytes({1})},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        QuillDictBuilder::Message& m = b.message(L"M");
        c.layout(m);
        QuillSession s(b);
        EXPECT_EQ(s.roundTrip(c.input, b.messageId(m), b), c.input) << c.what;
    }
}

TEST(QuillWriteOrders, ASubTreeIsWrittenFromItsOwnRoot)
{
    // In sub-tree mode with a member path the tree's root is the member the
    // path names; only its record part is written.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    m.add(QuillField::binary(L"Head", 1));
    const int32_t st = m.add(QuillField::structure(L"S"));
    const int32_t x = m.add(st, QuillField::binary(L"X", 2));
    const int32_t y = m.add(st, QuillField::fixedString(L"Y", 3));
    QuillSession s(b);
    MessageTree tree;
    MessageTreeNode& root =
        tree.root(L"S").tagId(b.tagId(m, st)).memberId(b.memberId(m, st)).category(3);
    root.add(L"X").tagId(b.tagId(m, x)).memberId(b.memberId(m, x)).category(1).value(PWFData(258LL));
    root.add(L"Y").tagId(b.tagId(m, y)).memberId(b.memberId(m, y)).category(1).value(text(L"ab"));
    MessageInfo subTree;
    subTree.setProperty(convertString(L"subTreeBitStream"), int64_t{1});
    bool done = false;
    tree.setWorker(&s.worker());
    s.worker().initializeWrite(&subTree, nullptr, &subTree, &done);
    s.worker().setFIMessageTree(&tree);
    ByteOutputBuffer out;
    std::vector<int32_t> path = {b.memberId(m, st)};
    EXPECT_EQ(s.worker().write(&out, &path, b.messageId(m)), 5);
    EXPECT_EQ(out.text(), bytes({1, 2}) + "ab ");

    // The errors of a sub-tree write name the tree's root where they name
    // the message.
    MessageTree withoutY;
    withoutY.root(L"S").tagId(b.tagId(m, st)).memberId(b.memberId(m, st)).category(3)
        .add(L"X").tagId(b.tagId(m, x)).memberId(b.memberId(m, x)).category(1).value(PWFData(258LL));
    withoutY.setWorker(&s.worker());
    s.worker().setFIMessageTree(&withoutY);
    try {
        s.worker().write(&out, &path, b.messageId(m));
        ADD_FAILURE() << "the write went through without Y";
    } catch (const VornException& e) {
        EXPECT_EQ(describe(e), "0xC000142F | Quill General Error | 0 | QuillWorker::write | S {0xC00014E6 | Quill "
                               "Writing error | 0 | CMessage::write | S | /S/X {0xC00014E0 | Quill Logical Tree - "
                               "Message Definition Mismatch | S | Y}}");
    }
}

// ---- null modes ------------------------------------------------------------------------

TEST(QuillWriteNulls, NullRepresentationsComeBack)
{
    struct Case {
        const char* what;
        QuillField field;
        std::string input;
        std::string written = {};  // empty: the input
    };
    const std::vector<Case> cases = {
        {"padding", QuillField::fixedString(L"F", 4).nullable(QUILL_NULL_PADDING), "    "},
        {"null value", QuillField::binary(L"F", 2).nullable(QUILL_NULL_VALUE, L"0"), bytes({0, 0})},
        {"literal", QuillField::fixedString(L"F", 5).nullable(QUILL_NULL_TEXT, L"N/A"), "N/A  "},
        {"null character as a byte", QuillField::bytes(L"F", 8).logical(LT_STRING).nullable(QUILL_NULL_CHARACTER, L"0x40"),
         std::string(8, '\x40')},
        {"null character as a character", QuillField::fixedString(L"F", 3).nullable(QUILL_NULL_CHARACTER, L"*"),
         "***"},
        // The writer's own forms: the descriptor's case and a zero length. A
        // boolean null is its null representation alone, whatever the null
        // mode, so the record keeps its layout.
        {"literal in another case", QuillField::fixedString(L"F", 5).nullable(QUILL_NULL_TEXT, L"N/A"), "n/a  ",
         "N/A  "},
        {"length-prefixed padding", QuillField::prefixed1(L"F").justify(L'L').pad(L" ").nullable(QUILL_NULL_PADDING), bytes({3, ' ', ' ', ' '}),
         bytes({0})},
        {"null-terminated padding", QuillField::nullTerminated(L"F").justify(L'L').pad(L" ").nullable(QUILL_NULL_PADDING),
         bytes({' ', ' ', 0}), bytes({0})},
        {"boolean literal", QuillField::boolean(L"F", 1).nullable(QUILL_NULL_TEXT, L"x"), bytes({0xFF})},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        QuillDictBuilder::Message& m = b.message(L"M");
        m.add(c.field);
        m.add(QuillField::binary(L"End", 1));
        QuillSession s(b);
        const std::string input = c.input + '\x7F';
        EXPECT_EQ(s.roundTrip(input, b.messageId(m), b), (c.written.empty() ? c.input : c.written) + '\x7F') << c.what;
    }
}

TEST(QuillWriteNulls, NullsAFieldCannotHold)
{
    struct Case {
        const char* what;
        QuillField field;
        std::string error;
    };
    const std::string cannot = "Cannot assign ZDL-defined null value. Nulls not allowed for this element. | F}}";
    const std::vector<Case> cases = {
        {"not nullable", QuillField::binary(L"F", 2), "0xC0001555 | " + cannot},
        {"binary", QuillField::bytes(L"F", 2).nullable(QUILL_NULL_PADDING),
         "0xC00014F0 | NULL binary data type not supported | }}"},
        {"null character in a terminated string", QuillField::nullTerminated(L"F").nullable(QUILL_NULL_CHARACTER, L"*"),
         "0xC0001555 | " + cannot},
        {"null character of two bytes in five", QuillField::fixedString(L"F", 5).nullable(QUILL_NULL_CHARACTER, L"*"),
         "0xC0001555 | " + cannot},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        QuillDictBuilder b;
        if (i == 3) b.codePage(1200);  // two bytes a character
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t f = m.add(c.field);
        QuillSession s(b);
        TreeOf t(b, m);
        t.field(f, PWFData(static_cast<ELogicalType>(i == 1 ? LT_BINARY : i == 0 ? LT_INTEGER : LT_STRING)));
        EXPECT_EQ(s.write(t.tree()), kGeneral + "/M/E {" + c.error) << c.what;
    }
}

// ---- choices ---------------------------------------------------------------------------

TEST(QuillWriteChoices, OpaqueAndResolvedChoices)
{
    QuillDictBuilder b;
    b.byteAlignPad(L'.');
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t ch = m.add(QuillField::choice(L"C").skip(1, 2));
    const int32_t shortBranch = m.add(ch, QuillField::binary(L"S", 2));
    m.add(ch, QuillField::fixedString(L"L", 5));
    const int32_t end = m.add(QuillField::binary(L"End", 1));
    QuillSession s(b);
    // Parsed, the choice is one opaque value of its longest branch; it goes
    // back as those bytes between its skips.
    const std::string input = std::string(".") + "ABCDE" + ".." + bytes({0x7F});
    EXPECT_EQ(s.roundTrip(input, b.messageId(m), b), input);

    // A tree that holds the short branch: padded with bytes 0 to the length.
    TreeOf t(b, m);
    t.field(shortBranch, PWFData(258LL), 0, &t.element(ch));
    t.field(end, PWFData(127LL));
    EXPECT_EQ(s.write(t.tree()), std::string(".") + bytes({1, 2, 0, 0, 0}) + ".." + bytes({0x7F}));

    // A node that names no branch.
    TreeOf none(b, m);
    none.field(end, PWFData(127LL), 0, &none.element(ch));
    EXPECT_EQ(s.write(none.tree()),
              kGeneral + "/M/E/E {0xC00014E1 | Quill Choice Element Not Allowed | M | C}}");
}

TEST(QuillWriteChoices, AChoiceWithoutAnElementComesBack)
{
    // The choice has no node of its own: parsed, its opaque value stands
    // among the message's members; a branch from the tree is found by its
    // member.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t a = m.add(QuillField::binary(L"A", 1));
    const int32_t ch = m.add(QuillField::choice(L"C").untagged());
    m.add(ch, QuillField::binary(L"S", 2));
    const int32_t longer = m.add(ch, QuillField::fixedString(L"L", 3));
    const int32_t end = m.add(QuillField::binary(L"End", 1));
    QuillSession s(b);
    const std::string input = bytes({1}) + "xyz" + bytes({0x7F});
    EXPECT_EQ(s.roundTrip(input, b.messageId(m), b), input);

    TreeOf t(b, m);
    t.field(end, PWFData(127LL));  // members in another order: the message's content is unordered
    t.field(longer, text(L"ab"));
    t.field(a, PWFData(1LL));
    EXPECT_EQ(s.write(t.tree()), bytes({1}) + "ab " + bytes({0x7F}));
}

TEST(QuillWriteChoices, ABranchInsideAGroupWithoutAnElement)
{
    // The tree names X; the branch that holds it is the group G.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t ch = m.add(QuillField::choice(L"C"));
    const int32_t g = m.add(ch, QuillField::structure(L"G").untagged());
    const int32_t x = m.add(g, QuillField::binary(L"X", 1));
    m.add(g, QuillField::binary(L"X2", 1).defaultValue(PWFData(5LL)));
    m.add(ch, QuillField::fixedString(L"T", 4));
    QuillSession s(b);
    TreeOf t(b, m);
    t.field(x, PWFData(7LL), 0, &t.element(ch));
    EXPECT_EQ(s.write(t.tree()), bytes({7, 5, 0, 0}));
}

TEST(QuillWriteChoices, AnOpaqueChoiceValueFillsTheChoicesLength)
{
    // The value is the block of bytes a parse reads back at the choice's
    // length: a shorter one is refused (followed by bytes 0 it would read
    // back as another block; never read past its end), and so is a longer
    // one: cut to the choice's length, its last bytes would be lost.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t ch = m.add(QuillField::choice(L"C"));
    m.add(ch, QuillField::binary(L"S", 4));
    QuillSession s(b);
    const std::string shorter = kGeneral + "/M/E/ {0xC0001435 | Invalid Quill Data | C | Choice | ";
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {bytes({1, 2}), shorter + "0102}}"},
             {"", shorter + "}}"},
             {bytes({1, 2, 3, 4}), bytes({1, 2, 3, 4})},
             {bytes({1, 2, 3, 4, 5}), kGeneral + "/M/E/ {0xC0001430 | Quill Data Overflow Error | 0 | "
                                                 "QuillWorker::WriteDataToBitstream | C | Binary}}"}}) {
        TreeOf t(b, m);
        const std::vector<unsigned char> exact(c.first.begin(), c.first.end());
        t.element(ch).add().tagId(-1).memberId(b.memberId(m, ch)).category(4).value(
            PWFData(exact.data(), static_cast<int32_t>(exact.size()), LT_BINARY, OWN_BORROW));
        EXPECT_EQ(s.write(t.tree()), c.second);
    }
}

// A choice's data stream is read back as the choice's opaque value: only
// bytes of the choice's length are written.
TEST(QuillWriteChoices, ADataStreamOnAChoiceFillsItsLength)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t ch = m.add(QuillField::choice(L"C"));
    m.add(ch, QuillField::binary(L"S", 2));
    m.add(ch, QuillField::fixedString(L"L", 4));
    const int32_t end = m.add(QuillField::binary(L"End", 1));
    QuillSession s(b);
    const std::string refused = kGeneral + "/M/E {0xC0001435 | Invalid Quill Data | C | Data Stream | ";
    struct Case {
        std::string stream;
        std::string written;
    };
    for (const Case& c : std::vector<Case>{
             {"WXYZ", "WXYZ" + bytes({0x7F})},
             {"WXY", refused + "575859}}"},
             {"WXYZ!", kGeneral + "/M/E {0xC0001430 | Quill Data Overflow Error | 0 | "
                                  "QuillWorker::WriteDataToBitstream | C | data stream}}"}}) {
        TreeOf t(b, m);
        t.element(ch).bitStream(c.stream);
        t.field(end, PWFData(127LL));
        const std::string written = s.write(t.tree());
        EXPECT_EQ(written, c.written) << c.stream;
        if (written != c.written || written.rfind("error ", 0) == 0) continue;
        Expect e(b, m);
        e.message().open(ch).opaque(ch, "binary:5758595A").close(ch).field(end, "integer:127").endMessage();
        EXPECT_EVENTS(s.parse(written, b.messageId(m)), e);
    }
}

// A count or length other elements are read from is the field's value,
// which a data stream's bytes do not give the write.
TEST(QuillWriteOrders, ADataStreamOnAReferencedFieldIsRefused)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t n = m.add(QuillField::binary(L"N", 1));
    const int32_t item = m.add(QuillField::binary(L"Item", 1).repeatFrom(n));
    QuillSession s(b);
    TreeOf t(b, m);
    t.element(n).category(1).bitStream(bytes({1}));
    t.field(item, PWFData(9LL));
    EXPECT_EQ(s.write(t.tree()), kGeneral + "/M/E {0xC0001435 | Invalid Quill Data | N | Data Stream | 01}}");
}

// ---- embedded messages -----------------------------------------------------------------

TEST(QuillWriteEmbedded, EmbeddedMessagesComeBack)
{
    QuillDictBuilder b;
    b.byteAlignPad(L'.');
    QuillDictBuilder::Message& outer = b.message(L"Outer");
    QuillDictBuilder::Message& inner = b.message(L"Inner");
    outer.add(QuillField::binary(L"A", 1));
    outer.add(QuillField::embedded(L"W").skip(1, 1));
    outer.add(QuillField::binary(L"B", 2));
    inner.add(QuillField::binary(L"X", 1));
    inner.add(QuillField::fixedString(L"Y", 2));
    QuillSession s(b);
    const std::string input = bytes({1}) + "." + bytes({2}) + "yy" + "." + bytes({1, 2});
    EXPECT_EQ(s.roundTrip(input, b.messageId(outer), b, nullptr,
                          {HostAnswer::acceptingAsIs(), HostAnswer::accepting(b.messageId(inner))}),
              input);
}

TEST(QuillWriteEmbedded, ARepeatingEmbeddedMessageComesBack)
{
    // Parsed occurrence by occurrence and written back byte for byte.
    for (const RepeatingEmbeddedCase& c : repeatingEmbeddedCases()) {
        RepeatingEmbeddedSet set(c);
        QuillSession s(set.b);
        std::vector<HostAnswer> answers = {HostAnswer::acceptingAsIs()};
        for (int k = 0; k < c.occurrences; ++k) answers.push_back(HostAnswer::accepting(set.b.messageId(set.inner)));
        EXPECT_EQ(s.roundTrip(c.input, set.b.messageId(set.outer), set.b, nullptr, answers), c.input) << c.what;
    }
}

TEST(QuillWriteEmbedded, FewerOccurrencesThanTheCountFail)
{
    // Outer: N (1 byte), R (the case's row, 2 occurrences by a fixed count
    // or by N = 2), B (2 bytes); Inner: X and Y (1 byte each). A tree with
    // one R writes bytes a parse would read R's second occurrence from, so
    // it fails: an embedded message as a field or a structure does. A
    // write that succeeds reads back.
    enum Kind { FIELD, STRUCTURE, EMBEDDED };
    struct Case {
        const char* what;
        Kind kind;
        bool fromN;       // the count N holds, else a fixed count of 2
        int occurrences;  // in the tree
        std::string written;
    };
    const std::string mismatch = "error 0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | Outer | ";
    const std::vector<Case> cases = {
        {"a field, fixed count", FIELD, false, 1, mismatch + "R"},
        {"a field, count from N", FIELD, true, 1, mismatch + "R"},
        // The structure's field is what the tree lacks.
        {"a structure, fixed count", STRUCTURE, false, 1, mismatch + "X"},
        {"a structure, count from N", STRUCTURE, true, 1, mismatch + "X"},
        {"an embedded message, fixed count", EMBEDDED, false, 1, mismatch + "R"},
        {"an embedded message, count from N", EMBEDDED, true, 1, mismatch + "R"},
        {"an embedded message, none of two", EMBEDDED, false, 0, mismatch + "R"},
        {"an embedded message, both", EMBEDDED, true, 2, bytes({2, 10, 11, 12, 13, 1, 2})},
    };
    for (const Case& c : cases) {
        // At the top of the message, and inside U, an unordered structure.
        for (const bool inStructure : {false, true}) {
            const std::string what = std::string(c.what) + (inStructure ? " in U" : "");
            QuillDictBuilder b;
            b.endian(L'B');
            QuillDictBuilder::Message& outer = b.message(L"Outer");
            QuillDictBuilder::Message& inner = b.message(L"Inner");
            const int32_t u = inStructure ? outer.add(QuillField::unordered(L"U")) : 0;
            auto add = [&](const QuillField& f) { return inStructure ? outer.add(u, f) : outer.add(f); };
            const int32_t n = add(QuillField::binary(L"N", 1));
            QuillField row = c.kind == FIELD       ? QuillField::binary(L"R", 1)
                             : c.kind == STRUCTURE ? QuillField::structure(L"R")
                                                   : QuillField::embedded(L"R");
            if (c.fromN) row.repeatFrom(n);
            else row.repeat(2);
            const int32_t r = add(row);
            const int32_t x = c.kind == STRUCTURE ? outer.add(r, QuillField::binary(L"X", 1)) : 0;
            const int32_t bb = add(QuillField::binary(L"B", 2));
            const int32_t ix = inner.add(QuillField::binary(L"X", 1));
            const int32_t iy = inner.add(QuillField::binary(L"Y", 1));
            QuillSession s(b);
            MessageTree tree;
            MessageTreeNode& root = tree.root(L"Outer").category(6).tagId(b.messageId(outer)).memberId(-1);
            auto node = [&](MessageTreeNode& parent, QuillDictBuilder::Message& m, int32_t rowNumber, int32_t repeat,
                            int category) -> MessageTreeNode& {
                return parent.add(L"E").tagId(b.tagId(m, rowNumber)).memberId(b.memberId(m, rowNumber))
                    .repeatIndex(repeat).category(category);
            };
            MessageTreeNode& top = inStructure ? node(root, outer, u, 0, 3) : root;
            node(top, outer, n, 0, 1).value(PWFData(2LL));
            for (int k = 0; k < c.occurrences; ++k) {
                const int64_t first = 10 + 2 * k;
                if (c.kind == FIELD) {
                    node(top, outer, r, k, 1).value(PWFData(first));
                } else if (c.kind == STRUCTURE) {
                    node(node(top, outer, r, k, 3), outer, x, 0, 1).value(PWFData(first));
                } else {
                    MessageTreeNode& message = node(top, outer, r, k, 3).add(L"Inner").tagId(b.messageId(inner))
                                                   .memberId(b.memberId(outer, r)).category(6);
                    node(message, inner, ix, 0, 1).value(PWFData(first));
                    node(message, inner, iy, 0, 1).value(PWFData(first + 1));
                }
            }
            node(top, outer, bb, 0, 1).value(PWFData(258LL));
            std::string written = s.write(tree);
            if (written.rfind("error ", 0) == 0) {
                // Only the innermost error counts here.
                const size_t at = written.rfind('{');
                written = "error " + written.substr(at + 1, written.find('}', at) - at - 1);
                EXPECT_EQ(written, c.written) << what;
                continue;
            }
            EXPECT_EQ(written, c.written) << what;
            std::vector<HostAnswer> answers = {HostAnswer::acceptingAsIs()};
            for (int k = 0; k < c.occurrences; ++k) answers.push_back(HostAnswer::accepting(b.messageId(inner)));
            EXPECT_EQ(s.roundTrip(written, b.messageId(outer), b, nullptr, answers), written) << what;
        }
    }
}

TEST(QuillWriteEmbedded, UnderTheHostsOwnDescriptorAndAfterAFailure)
{
    // The embedded message's node carries a descriptor of its own: the host
    // pushes it for the write and pops it after, also when the write fails
    // inside it; B after it is written with the outer settings (big-endian).
    QuillDictBuilder outerSet;
    outerSet.endian(L'B');
    QuillDictBuilder::Message& outer = outerSet.message(L"Outer");
    outer.add(QuillField::binary(L"A", 1));
    outer.add(QuillField::embedded(L"W"));
    outer.add(QuillField::binary(L"B", 2));
    QuillDictBuilder otherSet;
    QuillDictBuilder::Message& other = otherSet.message(L"Other");
    other.add(QuillField::binary(L"Z", 2));
    DescriptorPtr otherDescriptor = loadQuillDescriptor(otherSet);
    QuillSession s(outerSet);
    const std::string input = bytes({1, 3, 4, 1, 2});
    TreeBuildingHandler sink(&outerSet.logical());
    sink.setWorker(&s.worker());
    sink.answerMessageContent(HostAnswer::acceptingAsIs());
    sink.answerMessageContent(HostAnswer::accepting(otherSet.messageId(other), otherDescriptor.get()));
    s.worker().initializeParse(outerSet.messageId(outer), nullptr, -1);
    s.worker().setFIHandler(&sink);
    ByteInputBuffer in(input);
    s.worker().parse(&in, nullptr, 0, -1);
    EXPECT_EQ(s.write(sink.tree()), input);
    EXPECT_EQ(s.worker().getWireFormatDescriptor(), &s.descriptor());

    // The same message with Z missing (it has no default): the write fails
    // inside the embedded message; the host's descriptor is popped again
    // and the next write is sound.
    MessageTree bad;
    MessageTreeNode& root = bad.root(L"Outer").category(6).tagId(outerSet.messageId(outer)).memberId(-1);
    root.add(L"A").tagId(outerSet.tagId(outer, 1)).memberId(outerSet.memberId(outer, 1)).category(1).value(
        PWFData(1LL));
    MessageTreeNode& w = root.add(L"W").tagId(outerSet.tagId(outer, 2)).memberId(outerSet.memberId(outer, 2)).category(3);
    w.add(L"Other").tagId(otherSet.messageId(other)).memberId(outerSet.memberId(outer, 2)).category(6).embedded(
        otherDescriptor.get());
    root.add(L"B").tagId(outerSet.tagId(outer, 3)).memberId(outerSet.memberId(outer, 3)).category(1).value(
        PWFData(258LL));
    const std::string failed = s.write(bad);
    EXPECT_NE(failed.find("{0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | Other | Z}"),
              std::string::npos)
        << failed;
    EXPECT_EQ(s.worker().getWireFormatDescriptor(), &s.descriptor());
    EXPECT_EQ(s.write(sink.tree()), input);
}

TEST(QuillWriteEmbedded, LeadPaddingIsTheEmbeddedMessagesOwn)
{
    // W's lead padding is written once the embedded message's own settings
    // are in force ('#'), its trail padding after they are gone ('.').
    QuillDictBuilder outerSet;
    outerSet.byteAlignPad(L'.');
    QuillDictBuilder::Message& outer = outerSet.message(L"Outer");
    outer.add(QuillField::binary(L"A", 1));
    outer.add(QuillField::embedded(L"W").skip(1, 1));
    outer.add(QuillField::binary(L"B", 2));
    QuillDictBuilder otherSet;
    otherSet.byteAlignPad(L'#');
    QuillDictBuilder::Message& other = otherSet.message(L"Other");
    other.add(QuillField::binary(L"Z", 2));
    DescriptorPtr otherDescriptor = loadQuillDescriptor(otherSet);
    QuillSession s(outerSet);
    TreeBuildingHandler sink(&outerSet.logical());
    sink.setWorker(&s.worker());
    sink.answerMessageContent(HostAnswer::acceptingAsIs());
    sink.answerMessageContent(HostAnswer::accepting(otherSet.messageId(other), otherDescriptor.get()));
    s.worker().initializeParse(outerSet.messageId(outer), nullptr, -1);
    s.worker().setFIHandler(&sink);
    ByteInputBuffer in(bytes({1, 0, 3, 4, 0, 1, 2}));
    s.worker().parse(&in, nullptr, 0, -1);
    EXPECT_EQ(s.write(sink.tree()), bytes({1, '#', 3, 4, '.', 1, 2}));
}

TEST(QuillWriteEmbedded, NestingIsBounded)
{
    // A message that embeds itself, in a tree 300 levels deep: the walk,
    // which recurses, stops with a numbered error instead of the stack.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t a = m.add(QuillField::binary(L"A", 1));
    const int32_t w = m.add(QuillField::embedded(L"W").repeating(0).occurs(0, 1));
    QuillSession s(b);
    TreeOf t(b, m);
    MessageTreeNode* level = &t.root();
    for (int i = 0; i < 300; ++i) {
        t.field(a, PWFData(1LL), 0, level);
        MessageTreeNode& wrapper = t.element(w, 0, level);
        level = &wrapper.add(L"M").tagId(b.messageId(m)).memberId(b.memberId(m, w)).category(6);
    }
    const std::string written = s.write(t.tree());
    EXPECT_NE(written.find("{0xC00014E2 | Quill Internal Error | Write nesting too deep. | 256}"), std::string::npos)
        << written.substr(0, 300);
    // W missing from the tree: no message is taken from the node the walk
    // stands on, and since a parse reads the one occurrence W has, the
    // write fails as for a field the tree lacks.
    TreeOf one(b, m);
    one.field(a, PWFData(2LL));
    const std::string missing = s.write(one.tree());
    EXPECT_NE(missing.find("{0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | M | W}"),
              std::string::npos)
        << missing;
}

// ---- the field writer's rules ------------------------------------------------------------

TEST(QuillFieldWriter, ValuesAFieldCannotTake)
{
    struct Case {
        const char* what;
        QuillField field;
        PWFData value;
        std::string written;
        wchar_t floatFormat = L'I';
    };
    const std::string overflow = "0xC0001430 | Quill Data Overflow Error | 0 | QuillWorker::WriteDataToBitstream | F | ";
    const std::string inexact = "error 0xC0001435 | Invalid Quill Data | F | ";
    auto decimal = [](const wchar_t* digits) { return PWFData(convertString(digits), LT_DECIMAL); };
    const std::string invalidFloat = "error 0xC0001435 | Invalid Quill Data | F | Float | ";
    // 10^-(zeros + 1) as a decimal text, and as a decimal value.
    auto tiny = [](size_t zeros) { return "0." + std::string(zeros, '0') + "1"; };
    auto tinyDecimal = [&](size_t zeros) {
        const std::string digits = tiny(zeros);
        return decimal(std::wstring(digits.begin(), digits.end()).c_str());
    };
    const std::vector<unsigned char> e8 = {0xE8};
    const std::vector<Case> cases = {
        {"boolean from 2", QuillField::boolean(L"F", 2), PWFData(2LL),
         "error 0xC0001435 | Invalid Quill Data | F | Boolean | 2"},
        // Not read as 1 (its low 32 bits), and named as the host set it.
        {"boolean from 2^32 + 1", QuillField::boolean(L"F", 2), PWFData(4294967297LL),
         "error 0xC0001435 | Invalid Quill Data | F | Boolean | 4294967297"},
        // A binary value shorter than a representation matches none.
        {"boolean from one byte", QuillField::boolean(L"F", 2), PWFData(e8.data(), 1, LT_BINARY, OWN_BORROW),
         "error 0xC0001435 | Invalid Quill Data | F | Boolean | E8"},
        {"boolean true", QuillField::boolean(L"F", 2), PWFData(true), bytes({0xE8, 0xE8})},
        {"binary shorter", QuillField::bytes(L"F", 8), PWFData(e8.data(), 1, LT_BINARY, OWN_BORROW),
         bytes({0xE8, 0, 0, 0, 0, 0, 0, 0})},
        {"binary longer", QuillField::bytes(L"F", 1), PWFData(reinterpret_cast<const unsigned char*>("ab"), 2,
                                                               LT_BINARY, OWN_BORROW),
         "error " + overflow + "Binary"},
        {"prefix of 255", QuillField::prefixed1(L"F"), PWFData(convertString(std::wstring(255, L'a').c_str())),
         bytes({0xFF}) + std::string(255, 'a')},
        {"prefix of 256", QuillField::prefixed1(L"F"), PWFData(convertString(std::wstring(256, L'a').c_str())),
         "error " + overflow + "length-encoded string"},
        {"fixed string too long", QuillField::fixedString(L"F", 2), text(L"abc"), "error " + overflow + "fixed-length string"},
        {"fixed string filling the field", QuillField::fixedString(L"F", 3), text(L"abc"), "abc"},
        {"fixed string padded with a byte", QuillField::fixedString(L"F", 4).pad(L"0x2E"), text(L"ab"), "ab.."},
        {"integer from a text", QuillField::binary(L"F", 2), text(L"258"), bytes({1, 2})},
        {"integer from a float", QuillField::binary(L"F", 2), PWFData(3.0), bytes({0, 3})},
        {"integer too large for its bytes", QuillField::binary(L"F", 1), PWFData(256LL),
         "error 0xC0001701 | Value does not fit the integer field | 256 | 1"},
        {"float from an integer", QuillField::floating(L"F", 4), PWFData(3LL), bytes({0x40, 0x40, 0, 0})},
        // A value of another type is written when it converts exactly to
        // the field's type, and fails naming the field otherwise: never
        // written as nothing or as zeros.
        {"float from the decimal 1.5", QuillField::floating(L"F", 4), PWFData(convertString(L"1.5"), LT_DECIMAL),
         bytes({0x3F, 0xC0, 0, 0})},
        {"zoned from the text 12", QuillField::zoned(L"F", 3).pad(L"0"), text(L"12"), "012"},
        {"signed zoned from the text -1.5", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED).decimals(1).pad(L"0"), text(L"-1.5"),
         "01u"},
        {"boolean from the text true", QuillField::boolean(L"F", 2), text(L"true"), bytes({0xE8, 0xE8})},
        {"boolean from the text FALSE", QuillField::boolean(L"F", 2), text(L"FALSE"), bytes({0xD5, 0xD5})},
        {"boolean from the text 1", QuillField::boolean(L"F", 2), text(L"1"), bytes({0xE8, 0xE8})},
        {"seconds from a date-time text", QuillField::seconds(L"F"), text(L"1970-01-01T00:01:00Z"),
         bytes({0, 0, 0, 0x3C})},
        // A value of a type the field has no conversion for is the host's
        // data the field cannot take, named with its form and the value.
        {"integer from a boolean", QuillField::binary(L"F", 2).skip(1, 1), PWFData(true),
         "error 0xC0001435 | Invalid Quill Data | F | Binary Integer | true"},
        {"float from a boolean", QuillField::floating(L"F", 4), PWFData(true),
         "error 0xC0001435 | Invalid Quill Data | F | Float | true"},
        {"zoned from a boolean", QuillField::zoned(L"F", 3), PWFData(true),
         "error 0xC0001435 | Invalid Quill Data | F | External Decimal | true"},
        {"packed from a boolean", QuillField::packed(L"F", 3), PWFData(true),
         "error 0xC0001435 | Invalid Quill Data | F | Packed Decimal | true"},
        {"text from a boolean", QuillField::fixedString(L"F", 4), PWFData(false),
         "error 0xC0001435 | Invalid Quill Data | F | String | false"},
        {"length-prefixed text from an integer", QuillField::prefixed1(L"F"), PWFData(7LL),
         "error 0xC0001435 | Invalid Quill Data | F | String | 7"},
        {"milliseconds from a float", QuillField::milliseconds(L"F"), PWFData(1.5),
         "error 0xC0001435 | Invalid Quill Data | F | Milliseconds | 1.5"},
        {"binary date from a boolean", QuillField::bytes(L"F", 4).logical(LT_DATETIME).format(L"yyyyMMdd"),
         PWFData(true), "error 0xC0001435 | Invalid Quill Data | F | Binary | true"},
        // A value the host cleared: none of the field's forms.
        {"integer cleared", QuillField::binary(L"F", 2), PWFData(),
         "error 0xC0001435 | Invalid Quill Data | F | Binary Integer | (no value)"},
        {"packed cleared", QuillField::packed(L"F", 3), PWFData(),
         "error 0xC0001435 | Invalid Quill Data | F | Packed Decimal | (no value)"},
        {"text cleared", QuillField::fixedString(L"F", 4), PWFData(),
         "error 0xC0001435 | Invalid Quill Data | F | String | (no value)"},
        {"float cleared", QuillField::floating(L"F", 4), PWFData(),
         "error 0xC0001435 | Invalid Quill Data | F | Float | (no value)"},
        {"date text cleared", QuillField::fixedString(L"F", 8).logical(LT_DATETIME).format(L"yyyyMMdd"), PWFData(),
         "error 0xC0001435 | Invalid Quill Data | F | String | (no value)"},
        {"boolean cleared", QuillField::boolean(L"F", 2), PWFData(),
         "error 0xC0001435 | Invalid Quill Data | F | Boolean | (no value)"},
        {"binary cleared", QuillField::bytes(L"F", 2), PWFData(),
         "error 0xC0001435 | Invalid Quill Data | F | Binary | (no value)"},
        // A text that spells no value fails in the converter, which names it.
        {"zoned from a text that is no number", QuillField::zoned(L"F", 3), text(L"12x"),
         "error 0xC0001700 | Not a decimal | 12x"},
        {"boolean from the text yes", QuillField::boolean(L"F", 2), text(L"yes"),
         "error 0xC0001435 | Invalid Quill Data | F | Boolean | yes"},
        {"boolean from a float", QuillField::boolean(L"F", 2), PWFData(1.5),
         "error 0xC0001435 | Invalid Quill Data | F | Boolean | 1.5"},
        {"binary from a text", QuillField::bytes(L"F", 2), text(L"ab"),
         "error 0xC0001435 | Invalid Quill Data | F | Binary | ab"},
        // A date field takes a date-time, or a text of its pattern.
        {"binary date from an integer", QuillField::bytes(L"F", 4).logical(LT_DATETIME).format(L"yyyyMMdd"),
         PWFData(20190315LL), "error 0xC0001435 | Invalid Quill Data | F | Binary | 20190315"},
        {"seconds from an integer", QuillField::seconds(L"F"), PWFData(60LL),
         "error 0xC0001435 | Invalid Quill Data | F | Seconds | 60"},
        // A binary field of another logical type is the dictionary's fault:
        // neither the parse nor the write has a value for it.
        {"binary of a float type", QuillField::bytes(L"F", 2).logical(LT_FLOAT), PWFData(1.5),
         "error 0xC00014E2 | Quill Internal Error | Invalid logical type for binary physical type. | F | 6"},
        {"milliseconds from a text that is no date-time", QuillField::milliseconds(L"F"), text(L"soon"),
         "error 0xC0001705 | Invalid date-time | soon"},
        // A number is written only when it converts exactly: digits after
        // the point beyond the field's places fail rather than be rounded.
        {"integer from the decimal 1.5", QuillField::binary(L"F", 2), decimal(L"1.5"), inexact + "Binary Integer | 1.5"},
        {"integer from the float 1.5", QuillField::binary(L"F", 2), PWFData(1.5), inexact + "Binary Integer | 1.5"},
        {"integer from the text 1.5", QuillField::binary(L"F", 2), text(L"1.5"), inexact + "Binary Integer | 1.5"},
        {"zoned from the text 1.5", QuillField::zoned(L"F", 3).pad(L"0"), text(L"1.5"), inexact + "External Decimal | 1.5"},
        {"packed of one place from the decimal 1.25", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).decimals(1),
         decimal(L"1.25"), inexact + "Packed Decimal | 1.25"},
        {"packed of one place from the float 0.05", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).decimals(1),
         PWFData(0.05), inexact + "Packed Decimal | 0.05"},
        {"integer of two places from the text -0.001", QuillField::binary(L"F", 2).sign(SIGN_SIGNED).decimals(2),
         text(L"-0.001"), inexact + "Binary Integer | -0.001"},
        // An integer field reads a whole number whatever its places: 1.5
        // written as 15 would read back as 15, 0.1 as 1.
        {"integer of one place from the float 1.5", QuillField::binary(L"F", 2).decimals(1), PWFData(1.5),
         inexact + "Binary Integer | 1.5"},
        {"integer of one place from the float 0.1", QuillField::binary(L"F", 1).decimals(1), PWFData(0.1),
         inexact + "Binary Integer | 0.1"},
        // Zeros after the last place, integers and values within the places
        // still convert, large ones digit for digit.
        {"packed of one place from the decimal 1.50", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).decimals(1),
         decimal(L"1.50"), bytes({0x00, 0x01, 0x5C})},
        {"packed of one place from the integer 7", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).decimals(1),
         PWFData(7LL), bytes({0x00, 0x07, 0x0C})},
        {"integer of one place from the float 15", QuillField::binary(L"F", 2).decimals(1), PWFData(15.0),
         bytes({0x00, 0x0F})},
        {"integer from the float 1e16", QuillField::binary(L"F", 8), PWFData(1e16),
         bytes({0x00, 0x23, 0x86, 0xF2, 0x6F, 0xC1, 0x00, 0x00})},
        {"zoned of two places from the text 1.500", QuillField::zoned(L"F", 3).decimals(2).pad(L"0"), text(L"1.500"),
         "150"},
        {"integer from the text 2^53 + 1", QuillField::binary(L"F", 8), text(L"9007199254740993"),
         bytes({0x00, 0x20, 0, 0, 0, 0, 0, 0x01})},
        {"packed of two places from a decimal of 19 digits", QuillField::packed(L"F", 10).sign(SIGN_SIGNED).decimals(2),
         decimal(L"12345678901234567.89"), bytes({0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9C})},
        // A float below its format's normalised range is written
        // unnormalised when that holds it exactly, else refused: never
        // written as zero or rounded to another value.
        {"hexadecimal float of 2^-280", QuillField::floating(L"F", 4), PWFData(0x1p-280), bytes({0, 0, 0, 1}), L'S'},
        {"hexadecimal float of -2^-261", QuillField::floating(L"F", 4), PWFData(-0x1p-261),
         bytes({0x80, 0x08, 0, 0}), L'S'},
        {"hexadecimal float of 16^-65", QuillField::floating(L"F", 4), PWFData(0x1p-260), bytes({0, 0x10, 0, 0}),
         L'S'},
        {"hexadecimal float of 1e-80", QuillField::floating(L"F", 4), PWFData(1e-80),
         invalidFloat + "1E-80", L'S'},
        {"hexadecimal float of 2^-300 in 8 bytes", QuillField::floating(L"F", 8), PWFData(0x1p-300),
         bytes({0, 0, 0, 0, 0, 0, 0x10, 0}), L'S'},
        {"hexadecimal float of 2^-270 + 2^-322 in 8 bytes", QuillField::floating(L"F", 8),
         PWFData(0x1.0000000000001p-270), invalidFloat + "5.271098971615263E-82", L'S'},
        {"hexadecimal float from a decimal below its range", QuillField::floating(L"F", 4), tinyDecimal(80),
         invalidFloat + tiny(80), L'S'},
        // Too large, the converter refuses it.
        {"hexadecimal float of 1e80", QuillField::floating(L"F", 4), PWFData(1e80),
         "error 0xC0001701 | Float too large for the format | 1e+80", L'S'},
        {"IEEE float of 2^-149", QuillField::floating(L"F", 4), PWFData(0x1p-149), bytes({0, 0, 0, 1})},
        {"IEEE float of 1e-40", QuillField::floating(L"F", 4), PWFData(1e-40), invalidFloat + "1E-40"},
        {"IEEE float of 1e-50", QuillField::floating(L"F", 4), PWFData(1e-50), invalidFloat + "1E-50"},
        {"IEEE 8-byte float from a decimal below a double's range", QuillField::floating(L"F", 8),
         tinyDecimal(400), invalidFloat + tiny(400)},
        // Skips and alignments are the dictionary's: a run of padding beyond
        // the bound fails before anything is reserved.
        {"lead skip beyond the bound", QuillField::binary(L"F", 2).skip(268435457, 0), PWFData(1LL),
         "error 0xC00014E2 | Quill Internal Error | Invalid pad length. | 268435457"},
        {"alignment gap beyond the bound", QuillField::binary(L"F", 2).skip(1, 0).align(1 << 30), PWFData(1LL),
         "error 0xC00014E2 | Quill Internal Error | Invalid pad length. | 1073741823"},
        {"negative trail skip", QuillField::binary(L"F", 2).skip(0, -3), PWFData(1LL),
         "error 0xC00014E2 | Quill Internal Error | Invalid pad length. | -3"},
    };
    // Each at the top of the message and inside a structure, which writes
    // its plain fields itself.
    for (const Case& c : cases) {
        for (const bool inStructure : {false, true}) {
            QuillDictBuilder b;
            b.booleanTrue({0xE8, 0xE8}).booleanFalse({0xD5, 0xD5}).booleanNull({0x40, 0x40}).byteAlignPad(L'.').endian(
                L'B').floatFormat(c.floatFormat);
            QuillDictBuilder::Message& m = b.message(L"M");
            const int32_t r = inStructure ? m.add(QuillField::structure(L"R")) : 0;
            const int32_t f = inStructure ? m.add(r, c.field) : m.add(c.field);
            QuillSession s(b);
            TreeOf t(b, m);
            t.field(f, c.value, 0, inStructure ? &t.element(r) : nullptr);
            std::string written = s.write(t.tree());
            if (written.rfind("error ", 0) == 0) {
                // Only the innermost error counts here.
                const size_t at = written.rfind('{');
                written = "error " + written.substr(at + 1, written.find('}', at) - at - 1);
            }
            EXPECT_EQ(written, c.written) << c.what << (inStructure ? " in R" : "");
        }
    }
}

// The same type refused in a value of the dictionary's own (a default, a
// null value) is a fault of the dictionary, not data of the host's.
TEST(QuillFieldWriter, ADictionarysValueItsFieldCannotTakeIsItsFault)
{
    struct Case {
        const char* what;
        QuillField field;
        bool inTree;    // the tree holds the field with value; else it is missing
        PWFData value;
        std::string written;
    };
    const PWFData yes(true);
    const std::vector<Case> cases = {
        {"a boolean default on a text field", QuillField::fixedString(L"F", 4).defaultValue(yes), false, PWFData(),
         "error 0xC00014E2 | Quill Internal Error | Invalid logical type for string physical type. | F | 2"},
        {"the host's boolean on that field", QuillField::fixedString(L"F", 4).defaultValue(yes), true, yes,
         "error 0xC0001435 | Invalid Quill Data | F | String | true"},
        {"a date-time default on an integer field", QuillField::binary(L"F", 2).defaultDateTime(L"2024-01-15"), false,
         PWFData(), "error 0xC00014E2 | Quill Internal Error | Invalid logical type for integer physical type. | F | 4"},
        // A null goes out as the null value, a boolean on a packed field.
        {"a boolean null value on a packed field",
         QuillField::packed(L"F", 3).logical(LT_BOOLEAN).nullable(QUILL_NULL_VALUE, L"true"), true,
         PWFData(LT_BOOLEAN),
         "error 0xC00014E2 | Quill Internal Error | Invalid logical type for packed decimal physical type. | F | 12"},
        {"the host's boolean on that field",
         QuillField::packed(L"F", 3).logical(LT_BOOLEAN).nullable(QUILL_NULL_VALUE, L"true"), true, yes,
         "error 0xC0001435 | Invalid Quill Data | F | Packed Decimal | true"},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t f = m.add(c.field);
        const int32_t end = m.add(QuillField::binary(L"End", 1));
        QuillSession s(b);
        TreeOf t(b, m);
        if (c.inTree) t.field(f, c.value);
        t.field(end, PWFData(1LL));
        std::string written = s.write(t.tree());
        const size_t at = written.rfind('{');
        if (at != std::string::npos) written = "error " + written.substr(at + 1, written.find('}', at) - at - 1);
        EXPECT_EQ(written, c.written) << c.what;
    }
}

TEST(QuillFieldWriter, ADateTimeIsWrittenAsTheSameDateOrRefused)
{
    // A date-time from a parse of input (when there is one) or from the
    // host, written through the checked write: refused, or the written
    // record parsed again gives the value read back. Year 0000 (the year
    // before year 1, which a lenient parse reads) would be written as the
    // year of its era, 0001, and year 10000 as nine digits that the parse
    // refuses. A time of day has no date for a date pattern.
    struct Case {
        const char* what;
        QuillField field;
        std::string input;
        PWFDateTime value;
        std::string result;  // "error ..." or the value read back
    };
    auto date = [](int32_t year, int32_t month, int32_t day) {
        PWFDateTime d;
        d.year = year;
        d.month = month;
        d.day = day;
        d.kind = PWFDateTime::DATE;
        return d;
    };
    auto timeOfDay = [](int32_t hour, int32_t minute, int32_t second) {
        PWFDateTime d;
        d.hour = hour;
        d.minute = minute;
        d.second = second;
        d.kind = PWFDateTime::TIME;
        return d;
    };
    auto dated = [](QuillField f, const wchar_t* format) { return f.logical(LT_DATETIME).format(format); };
    const QuillField packed = dated(QuillField::packed(L"F", 5), L"yyyyMMdd");
    const QuillField zoned = dated(QuillField::zoned(L"F", 8), L"yyyyMMdd");
    const std::string refused = "error 0xC0001435 | Invalid Quill Data | F | ";
    const PWFDateTime fromInput;
    const std::vector<Case> cases = {
        {"packed year 0000 from a parse", packed, bytes({0x00, 0x00, 0x00, 0x10, 0x2F}), fromInput,
         refused + "Packed Decimal | 0000-01-02"},
        {"packed 0000-02-29 from a parse", packed, bytes({0x00, 0x00, 0x00, 0x22, 0x9F}), fromInput,
         refused + "Packed Decimal | 0000-02-29"},
        {"packed year 0000 from the host", packed, "", date(0, 1, 2), refused + "Packed Decimal | 0000-01-02"},
        {"packed year 10000 from the host", packed, "", date(10000, 1, 1), refused + "Packed Decimal | 10000-01-01"},
        {"packed year 1", packed, "", date(1, 1, 2), "datetime:0001-01-02 (date)"},
        {"zoned year 0000 from a parse", zoned, bytes({0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF1, 0xF0, 0xF2}), fromInput,
         refused + "External Decimal | 0000-01-02"},
        {"zoned 0000-02-29 from a parse", zoned, bytes({0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF2, 0xF2, 0xF9}), fromInput,
         refused + "External Decimal | 0000-02-29"},
        {"zoned year 0000 from the host", zoned, "", date(0, 1, 2), refused + "External Decimal | 0000-01-02"},
        {"zoned year 10000 from the host", dated(QuillField::zoned(L"F", 9), L"yyyyMMdd"), "", date(10000, 1, 1),
         refused + "External Decimal | 10000-01-01"},
        {"zoned year 9999", zoned, "", date(9999, 12, 31), "datetime:9999-12-31 (date)"},
        // A day the calendar reform dropped would be written ten days on.
        {"zoned 1582-10-10", zoned, "", date(1582, 10, 10), refused + "External Decimal | 1582-10-10"},
        // Two digits read back in the hundred years from 1953.
        {"packed two-digit year 1950", dated(QuillField::packed(L"F", 4), L"yyMMdd"), "", date(1950, 6, 1),
         refused + "Packed Decimal | 1950-06-01"},
        {"packed two-digit year 2052", dated(QuillField::packed(L"F", 4), L"yyMMdd"), "", date(2052, 6, 1),
         "datetime:2052-06-01 (date)"},
        {"text year 0000", dated(QuillField::fixedString(L"F", 8), L"yyyyMMdd"), "", date(0, 1, 2),
         refused + "String | 0000-01-02"},
        {"binary year 10000", dated(QuillField::bytes(L"F", 4), L"yyyyMMdd"), "", date(10000, 1, 1),
         refused + "Binary | 10000-01-01"},
        // The ISO form writes every year as it reads back.
        {"ISO text year 0000", dated(QuillField::fixedString(L"F", 10), L"I"), "", date(0, 1, 2),
         "datetime:0000-01-02 (date)"},
        // A time of day has no date: a pattern that writes one would write
        // 1970-01-01. A pattern of the time alone takes it.
        {"packed time of day", packed, "", timeOfDay(12, 0, 0), refused + "Packed Decimal | 12:00:00"},
        {"text time of day", dated(QuillField::fixedString(L"F", 8), L"yyyyMMdd"), "", timeOfDay(12, 0, 0),
         refused + "String | 12:00:00"},
        {"text time of day on a time pattern", dated(QuillField::fixedString(L"F", 6), L"HHmmss"), "",
         timeOfDay(12, 0, 0), "datetime:12:00:00.000000000 (time)"},
    };
    // Each at the top of the message and inside a structure, which writes
    // its plain fields itself.
    for (const Case& c : cases) {
        for (const bool inStructure : {false, true}) {
            QuillDictBuilder b;
            b.codePage(37);
            QuillDictBuilder::Message& m = b.message(L"M");
            const int32_t r = inStructure ? m.add(QuillField::structure(L"R")) : 0;
            const int32_t f = inStructure ? m.add(r, c.field) : m.add(c.field);
            QuillSession s(b);
            std::string written;
            if (!c.input.empty()) {
                written = s.roundTrip(c.input, b.messageId(m), b);
            } else {
                TreeOf t(b, m);
                t.field(f, PWFData(c.value), 0, inStructure ? &t.element(r) : nullptr);
                written = s.write(t.tree());
            }
            std::string result = "no value read back";
            if (written.rfind("error ", 0) == 0) {
                // Only the innermost error counts here.
                const size_t at = written.rfind('{');
                result = "error " + written.substr(at + 1, written.find('}', at) - at - 1);
            } else {
                for (const std::string& line : s.parse(written, b.messageId(m)))
                    if (line.rfind("data(", 0) == 0) result = line.substr(5, line.find(", -, ") - 5);
            }
            EXPECT_EQ(result, c.result) << c.what << (inStructure ? " in R" : "");
        }
    }
}

// ---- faults a write must not have ----------------------------------------------------------

TEST(QuillWriteFaults, EachWriteTextsItsOwnBufferInItsCodePage)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t f = m.add(QuillField::fixedString(L"F", 2));
    QuillSession s(b);
    TreeOf t(b, m);
    t.field(f, text(L"Aa"));
    MessageInfo plain;
    EXPECT_EQ(s.write(t.tree(), &plain), "Aa");
    // Each write's text lands in its own buffer, in the code page that write
    // was initialised with.
    MessageInfo ebcdic;
    ebcdic.setProperty(convertString(L"ccsid"), int64_t{500});
    EXPECT_EQ(s.write(t.tree(), &ebcdic), bytes({0xC1, 0x81}));
    EXPECT_EQ(s.write(t.tree(), &plain), "Aa");
}

TEST(QuillWriteFaults, ANullTerminatedStringEndsAtItsValue)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t f = m.add(QuillField::nullTerminated(L"F"));
    QuillSession s(b);
    // Two units borrowed from storage holding exactly two: nothing after them
    // is read; a zero inside ends the text.
    const std::vector<unsigned short> ab = {'A', 'B'};
    const std::vector<unsigned short> inner = {'C', 0, 'D'};
    for (const auto& c : std::vector<std::pair<PWFData, std::string>>{
             {PWFData(ab.data(), 2, LT_STRING, OWN_BORROW), bytes({'A', 'B', 0})},
             {PWFData(inner.data(), 3, LT_STRING, OWN_BORROW), bytes({'C', 0})}}) {
        TreeOf t(b, m);
        t.field(f, c.first);
        EXPECT_EQ(s.write(t.tree()), c.second);
    }
}

TEST(QuillWriteFaults, ARepeatToTheEndStopsAtAnotherMembersNode)
{
    // A repeats to the end and has a default: a node of B after its
    // occurrences ends its run instead of being offered to it for ever.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t st = m.add(QuillField::structure(L"S"));
    const int32_t a = m.add(st, QuillField::binary(L"A", 1).repeatToEnd().defaultValue(PWFData(9LL)));
    const int32_t bb = m.add(QuillField::binary(L"B", 1));
    QuillSession s(b);
    TreeOf t(b, m);
    MessageTreeNode& sn = t.element(st);
    t.field(a, PWFData(1LL), 0, &sn);
    t.field(a, PWFData(2LL), 1, &sn);
    t.field(bb, PWFData(3LL), 0, &sn);  // out of place: B belongs after S
    t.field(bb, PWFData(4LL));
    EXPECT_EQ(s.writeUnchecked(t.tree()), bytes({1, 2, 4}));
    // The out-of-place node is passed by, and the host says so.
    EXPECT_EQ(s.write(t.tree()), "error 0xC00016B6 | Tree not written in full | M/E/E[3] | 1 value was not written");
}

TEST(QuillWriteFaults, AFailedWriteLeavesTheWorkerUsable)
{
    // The first write fails inside the embedded message; the next one, of a
    // good tree, writes the whole message under the outer message's cursor.
    QuillDictBuilder b;
    QuillDictBuilder::Message& outer = b.message(L"Outer");
    QuillDictBuilder::Message& inner = b.message(L"Inner");
    outer.add(QuillField::binary(L"A", 1));
    outer.add(QuillField::embedded(L"W"));
    outer.add(QuillField::binary(L"B", 1));
    inner.add(QuillField::binary(L"X", 1));
    inner.add(QuillField::boolean(L"Y", 1));
    QuillSession s(b);
    const std::vector<HostAnswer> answers = {HostAnswer::acceptingAsIs(), HostAnswer::accepting(b.messageId(inner))};
    TreeBuildingHandler sink(&b.logical());
    sink.setWorker(&s.worker());
    for (const HostAnswer& a : answers) sink.answerMessageContent(a);
    s.worker().initializeParse(b.messageId(outer), nullptr, -1);
    s.worker().setFIHandler(&sink);
    ByteInputBuffer input(bytes({1, 2, 1, 3}));
    s.worker().parse(&input, nullptr, 0, -1);
    // The same message by hand, with Y holding 2: no boolean representation.
    MessageTree bad;
    MessageTreeNode& root = bad.root(L"Outer").category(6).tagId(b.messageId(outer)).memberId(-1);
    root.add(L"A").tagId(b.tagId(outer, 1)).memberId(b.memberId(outer, 1)).category(1).value(PWFData(1LL));
    MessageTreeNode& w = root.add(L"W").tagId(b.tagId(outer, 2)).memberId(b.memberId(outer, 2)).category(3);
    MessageTreeNode& msg = w.add(L"Inner").tagId(b.messageId(inner)).memberId(b.memberId(outer, 2)).category(6);
    msg.add(L"X").tagId(b.tagId(inner, 1)).memberId(b.memberId(inner, 1)).category(1).value(PWFData(2LL));
    msg.add(L"Y").tagId(b.tagId(inner, 2)).memberId(b.memberId(inner, 2)).category(1).value(PWFData(2LL));
    root.add(L"B").tagId(b.tagId(outer, 3)).memberId(b.memberId(outer, 3)).category(1).value(PWFData(3LL));
    const std::string failed = s.write(bad);
    EXPECT_EQ(failed.substr(0, 60), "error 0xC000142F | Quill General Error | 0 | QuillWorker::wr") << failed;
    EXPECT_NE(failed.find("{0xC0001435 | Invalid Quill Data | Y | Boolean | 2}"), std::string::npos) << failed;
    EXPECT_EQ(s.write(sink.tree()), bytes({1, 2, 1, 3}));
    EXPECT_EQ(s.worker().getWireFormatDescriptor(), &s.descriptor());
}

}  // namespace
