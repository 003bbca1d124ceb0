// End-to-end parses through the plug-in loaded as the host loads it: record
// layout (alignment, skips), repeats, length and count references, choices,
// sub-trees, the parse driver's errors and the state a parse leaves behind.
#include "quillpluginfixture.h"

#include "datacnv.h"

#include <algorithm>
#include <functional>

using namespace quilltest;

namespace {

// Count drives how often Item repeats, and Name comes after it so that a wrong number of
// occurrences shows up as wrong text and not just as a missing event.
TEST(QuillParse, SmallRecordWithRepeatFromCount)
{
    QuillDictBuilder b;
    // Code page 500 is EBCDIC, where 0xC1 0xC2 is "AB" and 0x40 a blank. Big-endian makes the
    // count bytes 00 02 the number 2; read the other way round they would be 512.
    b.codePage(500).endian(L'B');
    QuillDictBuilder::Message& m = b.message(L"Order");
    const int32_t count = m.add(QuillField::binary(L"Count", 2));
    // repeatFrom takes the row number that add returned, so the counting field has to be added
    // before the row that refers to it.
    const int32_t item = m.add(QuillField::structure(L"Item").repeatFrom(count));
    const int32_t qty = m.add(item, QuillField::packed(L"Qty", 3).sign(SIGN_SIGNED));
    const int32_t name = m.add(QuillField::fixedString(L"Name", 4));
    QuillSession s(b);
    Expect e(b, m);
    e.message().field(count, "integer:2");
    e.open(item, 0).field(qty, "decimal:\"123\"").close(item);
    e.open(item, 1).field(qty, "decimal:\"-45\"").close(item);
    e.field(name, "string:\"AB\"").endMessage();
    // The bytes split as 2 for Count, 3 for each Qty and 4 for Name. Packed 00 12 3C holds the
    // digits 00123 with the sign nibble C, so 123; 00 04 5D ends in D, so -45. Name's two trailing
    // EBCDIC blanks are padding and are trimmed.
    EXPECT_EVENTS(s.parse(bytes({0x00, 0x02, 0x00, 0x12, 0x3C, 0x00, 0x04, 0x5D, 0xC1, 0xC2, 0x40, 0x40}),
                          e.messageId()),
                  e);
    // 2 + 2 x 3 + 4 = 12, so the result covers the whole input, Name's trimmed blanks included.
    EXPECT_EQ(s.lastResult(), 12);
}

TEST(QuillParse, MessageWithoutChildrenSendsOnlyItsFrame)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"Empty");
    // Other's row lies in the same dictionary. If the parse ran on from Empty into the next
    // message's rows, it would ask for a byte that the empty input does not have.
    b.message(L"Other").add(QuillField::binary(L"X", 1));
    QuillSession s(b);
    Expect e(b, m);
    e.message().endMessage();
    EXPECT_EVENTS(s.parse("", e.messageId()), e);
    EXPECT_EQ(s.lastResult(), 0);
}

// --- layout: alignment and skips ---------------------------------------------------------------

TEST(QuillParse, AlignmentOfStructuresAndFields)
{
    // The numbers in the input are the offsets they are expected at, and 0xEE fills the gaps. A
    // field read from the wrong place therefore gives a wrong number: C is the two bytes 0, 12 at
    // offset 12, D is 14, F is 15.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t head = m.add(QuillField::fixedString(L"Head", 6).justify(L'N'));
    const int32_t group = m.add(QuillField::structure(L"G").align(4));   // 6 -> 8
    const int32_t a = m.add(group, QuillField::binary(L"A", 1));          // 8
    const int32_t c = m.add(QuillField::binary(L"C", 2).align(4));        // 9 -> 12
    const int32_t d = m.add(QuillField::binary(L"D", 1).align(0));        // 14: 0 is no alignment
    const int32_t h = m.add(QuillField::structure(L"H").align(0));       // 15 as well
    const int32_t f = m.add(h, QuillField::binary(L"F", 1).align(1));     // 15
    QuillSession s(b);
    Expect e(b, m);
    e.message().field(head, "string:\"ABCDEF\"").open(group).field(a, "integer:8").close(group);
    e.field(c, "integer:12").field(d, "integer:14").open(h).field(f, "integer:15").close(h).endMessage();
    EXPECT_EVENTS(s.parse("ABCDEF" + bytes({0xEE, 0xEE, 8, 0xEE, 0xEE, 0xEE, 0, 12, 14, 15}), e.messageId()), e);
}

TEST(QuillParse, AlignmentPastTheEndStopsAtTheEnd)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t t = m.add(QuillField::fixedString(L"T", 5).justify(L'N'));
    const int32_t i = m.add(QuillField::binary(L"I", 2).align(4));
    QuillSession s(b);
    Expect e(b, m);
    // Aligned to 8, past the 7 bytes there are: the offset stays at 7.
    e.message().field(t, "string:\"abcde\"").open(i, 0, 1).error(
        "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | I | /M | 7 {0xC000143D | Quill Read "
        "Buffer Overflow | 0 | QuillWorker::getBufferData | I}");
    EXPECT_EVENTS(s.parse("abcdefg", e.messageId()), e);
}

TEST(QuillParse, LeadSkipBeforeTheFirstOccurrenceTrailSkipAfterEach)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    // The first argument of skip is the lead, the second the trail. G takes 2 + 2 x (1 + 1) = 6
    // bytes: the lead counts once, the trail after both occurrences, the last one included.
    const int32_t g = m.add(QuillField::structure(L"G").repeat(2).skip(2, 1));
    const int32_t a = m.add(g, QuillField::binary(L"A", 1));
    // F takes 1 + 3 x (1 + 1) = 7 bytes. Its lead comes on top of G's last trail byte, which is
    // why two filler bytes stand between the values 2 and 3.
    const int32_t f = m.add(QuillField::binary(L"F", 1).repeat(3).skip(1, 1));
    QuillSession s(b);
    Expect e(b, m);
    e.message().open(g, 0).field(a, "integer:1").close(g).open(g, 1).field(a, "integer:2").close(g);
    e.field(f, "integer:3", 0).field(f, "integer:4", 1).field(f, "integer:5", 2).endMessage();
    // -- -- A1 - A2 - | - F3 - F4 - F5 -
    EXPECT_EVENTS(s.parse(bytes({0, 0, 1, 0, 2, 0, 0, 3, 0, 4, 0, 5, 0}), e.messageId()), e);
    // 6 bytes for G and 7 for F. The trail skip after the last occurrence of F counts as consumed
    // although no field follows it.
    EXPECT_EQ(s.lastResult(), 13);
}

TEST(QuillParse, UntaggedGroupsAndValuesOfTheirOwn)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t g = m.add(QuillField::structure(L"G").untagged());
    const int32_t a = m.add(g, QuillField::binary(L"A", 1));
    // A physical type, a logical type and a length give the structure a value of its own. It is
    // read before the children: of the bytes 1, 2, 3 the second is V's value and the third is C's.
    const int32_t v = m.add(QuillField::structure(L"V").physical(QUILL_PT_BINARY_INTEGER).logical(LT_INTEGER).length(1));
    const int32_t c = m.add(v, QuillField::binary(L"C", 1));
    QuillSession s(b);
    Expect e(b, m);
    // The untagged group's child appears directly in the message; the
    // structure with a value sends it before its children.
    e.message().field(a, "integer:1").open(v).data("integer:2").field(c, "integer:3").close(v).endMessage();
    EXPECT_EVENTS(s.parse(bytes({1, 2, 3}), e.messageId()), e);
}

// --- repeats and references ---------------------------------------------------------------------

TEST(QuillParse, ARepeatedStructureWithAValueOfItsOwn)
{
    // Three occurrences of 2 bytes after a count of 3: by the last one less
    // input is left than the count, which was checked when V opened.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t n = m.add(QuillField::binary(L"N", 1));
    // An occurrence is one byte for V itself and one for C. When the third one opens, 5 bytes are
    // consumed and 2 are left, fewer than the count of 3, so checking the count again at that
    // point would refuse a valid message.
    const int32_t v = m.add(
        QuillField::structure(L"V").physical(QUILL_PT_BINARY_INTEGER).logical(LT_INTEGER).length(1).repeatFrom(n));
    const int32_t c = m.add(v, QuillField::binary(L"C", 1));
    QuillSession s(b);
    Expect e(b, m);
    e.message().field(n, "integer:3");
    // Occurrence k holds 10k and 10k + 1, so a value that turns up in the wrong place tells which
    // occurrence it was read from.
    for (int k = 0; k < 3; ++k)
        e.open(v, k).data("integer:" + std::to_string(10 * k)).field(c, "integer:" + std::to_string(10 * k + 1)).close(v);
    e.endMessage();
    EXPECT_EVENTS(s.parse(bytes({3, 0, 1, 10, 11, 20, 21}), e.messageId()), e);
}

TEST(QuillParse, RepeatToTheEndOfTheBitstream)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    // No count is stored anywhere: whether R occurs again depends on input being left once an
    // occurrence has ended. An occurrence takes 2 bytes, one for A and one for Z.
    const int32_t r = m.add(QuillField::structure(L"R").repeatToEnd());
    const int32_t a = m.add(r, QuillField::binary(L"A", 1));
    const int32_t z = m.add(r, QuillField::binary(L"Z", 1));
    QuillSession s(b);
    Expect e(b, m);
    e.message();
    // Occurrence k holds 2k and 2k + 1, which are also the offsets of the bytes, so the six bytes
    // 0 to 5 make three occurrences.
    for (int k = 0; k < 3; ++k) e.open(r, k).field(a, "integer:" + std::to_string(2 * k)).field(z, "integer:" + std::to_string(2 * k + 1)).close(r);
    e.endMessage();
    // Cut between two occurrences: the message ends normally.
    EXPECT_EVENTS(s.parse(bytes({0, 1, 2, 3, 4, 5}), e.messageId()), e);

    // Cut inside the third occurrence: the occurrence number is an insert.
    Expect cut(b, m);
    cut.message();
    for (int k = 0; k < 2; ++k) cut.open(r, k).field(a, "integer:" + std::to_string(2 * k)).field(z, "integer:" + std::to_string(2 * k + 1)).close(r);
    // Byte 4 is left after two occurrences, so the third opens and reads A, and Z then finds
    // nothing. The failure has its own code, 0xC0001556 in place of the general 0xC0001433, and
    // its last insert counts occurrences from 1: the one at index 2 is reported as 3.
    cut.open(r, 2).field(a, "integer:4").open(z, 0, 1).error(
        "0xC0001556 | Quill Repeat to End Of Bitstream parsing error. | QuillWorker::parseNext | M | R | /M | 3 "
        "{0xC000143D | Quill Read Buffer Overflow | 0 | QuillWorker::getBufferData | Z}");
    EXPECT_EVENTS(s.parse(bytes({0, 1, 2, 3, 4}), e.messageId()), cut);

    // Nothing at all: the element does not occur.
    Expect none(b, m);
    // The check for input comes before the first occurrence as well, so an empty message sends its
    // frame without a start and end of R.
    none.message().endMessage();
    EXPECT_EVENTS(s.parse("", e.messageId()), none);
}

TEST(QuillParse, RepeatToTheEndThatTakesNoInputFails)
{
    // A field whose length another field gives as 0 would repeat for ever.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t n = m.add(QuillField::binary(L"N", 1));
    // With N = 0 an occurrence of T moves the offset by nothing, so the end of the input would not
    // come nearer however often T repeats.
    const int32_t t = m.add(QuillField::fixedString(L"T").lengthFrom(n).justify(L'N').repeatToEnd());
    QuillSession s(b);
    Expect e(b, m);
    // The first occurrence is still sent: that it took no input is known only after it has been
    // read. The final 1 in the error is the offset, still just behind N.
    e.message().field(n, "integer:0").field(t, "string:\"\"").error(
        "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | T | /M | 1 {0xC00014E2 | Quill "
        "Internal Error | Repeat to the end of the bitstream took no input. | T | 1}");
    // The extra byte 'x' matters. Without it the input would end after N, T would have nothing to
    // repeat over, and the check for progress would not be reached.
    EXPECT_EVENTS(s.parse(bytes({0, 'x'}), e.messageId()), e);
}

TEST(QuillParse, CountsAndLengthsFromEarlierFields)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    // Packed 00 3F holds the digits 003 and the sign nibble F, so the count is 3. It is sent as a
    // decimal, not an integer, and must still serve as a repeat count.
    const int32_t count = m.add(QuillField::packed(L"Count", 2).logical(LT_DECIMAL));
    const int32_t len = m.add(QuillField::binary(L"Len", 1));
    // Two references on one row: the length comes from Len and the count from Count. With 2 and 3
    // the item takes the six bytes "abcdef" as "ab", "cd" and "ef".
    const int32_t item = m.add(QuillField::fixedString(L"Item").lengthFrom(len).repeatFrom(count));
    // A fixed repeat of 0 takes no input either, so Tail is read directly behind the last Item.
    const int32_t none = m.add(QuillField::binary(L"None", 1).repeat(0));
    const int32_t tail = m.add(QuillField::binary(L"Tail", 1));
    QuillSession s(b);
    Expect e(b, m);
    // A decimal count: its whole part counts. A row that repeats 0 times
    // sends nothing.
    e.message().field(count, "decimal:\"3\"").field(len, "integer:2");
    e.field(item, "string:\"ab\"", 0).field(item, "string:\"cd\"", 1).field(item, "string:\"ef\"", 2);
    e.field(tail, "integer:9").endMessage();
    EXPECT_EVENTS(s.parse(bytes({0x00, 0x3F, 2}) + "abcdef" + bytes({9}), e.messageId()), e);
    (void)none;
}

TEST(QuillParse, ACountBeyondTheInputIsRefused)
{
    // 4-byte count near 2^31 of occurrences that take a byte each: refused
    // before the first, rather than after 2 of them.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t count = m.add(QuillField::binary(L"Count", 4));
    const int32_t g = m.add(QuillField::structure(L"G").repeatFrom(count));
    // A repeats 0 times and adds nothing to the size of an occurrence. B's single byte is what
    // makes G need input, and so what lets the count be judged against the 2 bytes left.
    m.add(g, QuillField::binary(L"A", 1).repeat(0));
    m.add(g, QuillField::binary(L"B", 1));
    QuillSession s(b);
    Expect e(b, m);
    // The count is checked when the repeating structure is opened, by the
    // message: that is the context that fails.
    e.message().field(count, "integer:2147483647").error(
        "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | M |  | 4 {0xC0001559 | Value of "
        "Target of Length/Repeat Reference is invalid. | Target of Length/Repeat Reference - Invalid value. | M | G | "
        "Count | 2147483647}");
    EXPECT_EVENTS(s.parse(bytes({0x7F, 0xFF, 0xFF, 0xFF, 1, 2}), e.messageId()), e);

    // A count larger than 32 bits does not wrap into a small one.
    QuillDictBuilder w;
    QuillDictBuilder::Message& n = w.message(L"N");
    // The eight bytes 00 00 00 01 00 00 00 02 are 2^32 + 2. Cut to 32 bits that is 2, which the
    // two bytes left could satisfy, so a wrapped count would parse without an error. The refusal
    // reports 2147483647, the largest 32-bit count, in its place.
    const int32_t big = n.add(QuillField::binary(L"Big", 8));
    n.add(QuillField::binary(L"F", 1).repeatFrom(big));
    QuillSession t(w);
    Expect x(w, n);
    x.message().field(big, "integer:4294967298").error(
        "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | N | N |  | 8 {0xC0001559 | Value of "
        "Target of Length/Repeat Reference is invalid. | Target of Length/Repeat Reference - Invalid value. | N | F | "
        "Big | 2147483647}");
    EXPECT_EVENTS(t.parse(bytes({0, 0, 0, 1, 0, 0, 0, 2, 7, 7}), x.messageId()), x);
}

TEST(QuillParse, ACountOfOccurrencesThatTakeNoInputIsFollowed)
{
    // N (1 byte) holds a length, C (1 byte) a count; then R, the case's row
    // that repeats C times, with its children; then Tail (1 byte). A count
    // larger than the input left is refused only when each occurrence takes
    // input.
    struct Rows {
        // r is the repeating row and child its first child, or 0 if the case gives none. Both are
        // known only once the rows have been added, so the cases receive them as an argument.
        int32_t r, child;
    };
    using Occurrence = std::function<void(Expect&, const Rows&, int32_t)>;
    struct Case {
        const char* what;
        QuillField r;
        std::vector<QuillField> children;
        std::string input;  // N, C, the occurrences' bytes, Tail
        // Adds the events of occurrence k to the expected ones. It is null in the cases that set
        // error, which are finished before it would be called.
        Occurrence occurrence;
        std::string error = {};  // instead of the events: the innermost error
    };
    const Occurrence emptyString = [](Expect& e, const Rows& rows, int32_t k) { e.field(rows.r, "string:\"\"", k); };
    // The last insert is the count, so a case that expects this text has to hold 3 in its second
    // input byte.
    const std::string refused = "0xC0001559 | Value of Target of Length/Repeat Reference is invalid. | Target of "
                                "Length/Repeat Reference - Invalid value. | M | R | C | 3";
    // N is row 1, C row 2.
    const std::vector<Case> cases = {
        {"a string of N = 0 bytes", QuillField::fixedString(L"R").lengthFrom(1).repeatFrom(2), {}, bytes({0, 3, 9}),
         emptyString},
        {"a string of 0 bytes", QuillField::fixedString(L"R", 0).repeatFrom(2), {}, bytes({0, 4, 9}), emptyString},
        {"binary data of N = 0 bytes", QuillField::bytes(L"R", 0).lengthFrom(1).repeatFrom(2), {}, bytes({0, 2, 9}),
         [](Expect& e, const Rows& rows, int32_t k) { e.field(rows.r, "binary:", k); }},
        {"a group of such strings", QuillField::structure(L"R").repeatFrom(2),
         {QuillField::fixedString(L"T").lengthFrom(1)}, bytes({0, 2, 9}),
         [](Expect& e, const Rows& rows, int32_t k) { e.open(rows.r, k).field(rows.child, "string:\"\"").close(rows.r); }},
        {"a group with nothing in it", QuillField::structure(L"R").repeatFrom(2),
         {QuillField::binary(L"A", 1).repeat(0)}, bytes({0, 3, 9}),
         [](Expect& e, const Rows& rows, int32_t k) { e.open(rows.r, k).close(rows.r); }},
        {"a choice between such strings", QuillField::choice(L"R").repeatFrom(2),
         {QuillField::fixedString(L"T").lengthFrom(1), QuillField::fixedString(L"U", 0)}, bytes({0, 3, 9}),
         [](Expect& e, const Rows& rows, int32_t k) { e.open(rows.r, k).opaque(rows.r, "binary:", k).close(rows.r); }},
        // Its branches take a byte each, but the choice is read as N bytes.
        {"a choice of N = 0 bytes", QuillField::choice(L"R").lengthFrom(1).repeatFrom(2),
         {QuillField::binary(L"A", 1), QuillField::binary(L"B", 1)}, bytes({0, 3, 9}),
         [](Expect& e, const Rows& rows, int32_t k) { e.open(rows.r, k).opaque(rows.r, "binary:", k).close(rows.r); }},
        // Occurrences that take input are refused beyond it.
        {"a string of N = 1 byte", QuillField::fixedString(L"R").lengthFrom(1).repeatFrom(2), {}, bytes({1, 3, 'a', 9}),
         nullptr, refused},
        {"a group with a trail byte", QuillField::structure(L"R").repeatFrom(2).skip(0, 1),
         {QuillField::fixedString(L"T").lengthFrom(1)}, bytes({0, 3, 0, 9}), nullptr, refused},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        QuillDictBuilder::Message& m = b.message(L"M");
        // N and C must be the first rows added, in this order, because the cases refer to them by
        // the literal row numbers 1 and 2.
        const int32_t n = m.add(QuillField::binary(L"N", 1));
        const int32_t count = m.add(QuillField::binary(L"C", 1));
        Rows rows{m.add(c.r), 0};
        for (const QuillField& child : c.children) {
            const int32_t row = m.add(rows.r, child);
            if (!rows.child) rows.child = row;
        }
        const int32_t tail = m.add(QuillField::binary(L"Tail", 1));
        QuillSession s(b);
        const std::vector<std::string> events = s.parse(c.input, b.messageId(m));
        if (!c.error.empty()) {
            ASSERT_FALSE(events.empty()) << c.what;
            const std::string& last = events.back();
            // Errors nest in braces, outermost first. The text between the last '{' and the next
            // '}' is therefore the innermost error, and the case need not spell out the context
            // around it.
            const size_t at = last.rfind('{');
            EXPECT_EQ(last.substr(at + 1, last.find('}', at) - at - 1), c.error) << c.what;
            continue;
        }
        Expect e(b, m);
        // The cast keeps a count byte above 127 from turning negative where char is signed.
        const int32_t times = static_cast<unsigned char>(c.input[1]);
        // N is expected to be 0 here, so a case that compares events has to start its input with
        // 0. The case with N = 1 ends in a refusal and does not get this far.
        e.message().field(n, "integer:0").field(count, "integer:" + Expect::n(times));
        for (int32_t k = 0; k < times; ++k) c.occurrence(e, rows, k);
        // Tail's 9 stands right after C in these cases. Reading it correctly proves that the
        // occurrences took no input at all.
        e.field(tail, "integer:9").endMessage();
        EXPECT_EVENTS(events, e) << c.what;
    }
}

TEST(QuillParse, OccurrencesReadAsTheRestOfTheInputFollowTheirCount)
{
    // C (1 byte) counts R, which is read as the rest of the input: the first
    // occurrence takes what is left and the others nothing, so a count above
    // the bytes left is one the data can hold.
    struct Case {
        const char* what;
        QuillField r;
        std::vector<QuillField> children;
        std::string input;  // C, then the rest
        // The loop below runs three times, so a case needs three values here and a count byte of
        // 3.
        std::vector<std::string> values;  // R's, an occurrence each
    };
    const std::vector<Case> cases = {
        {"a choice", QuillField::choice(L"R").units(QUILL_LU_REST).repeatFrom(1),
         {QuillField::binary(L"A", 1), QuillField::binary(L"B", 1)}, bytes({3, 'a'}),
         {"binary:61", "binary:", "binary:"}},
        // Its null check finds an empty text a null.
        {"a number that may be null", QuillField::binary(L"R", 2).units(QUILL_LU_REST).nullable(QUILL_NULL_TEXT, L"")
                                          .repeatFrom(1),
         {}, bytes({3}), {"null(4)", "null(4)", "null(4)"}},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t count = m.add(QuillField::binary(L"C", 1));
        const int32_t r = m.add(c.r);
        for (const QuillField& child : c.children) m.add(r, child);
        QuillSession s(b);
        Expect e(b, m);
        e.message().field(count, "integer:3");
        for (int32_t k = 0; k < 3; ++k) {
            // A case without children is a plain field. One with children is a choice, which sends
            // its bytes as one opaque value between its start and end: 'a' is 0x61, and the two
            // occurrences after it are empty but still open and close.
            if (c.children.empty()) e.field(r, c.values[static_cast<size_t>(k)], k);
            else e.open(r, k).opaque(r, c.values[static_cast<size_t>(k)], k).close(r);
        }
        e.endMessage();
        EXPECT_EVENTS(s.parse(c.input, e.messageId()), e) << c.what;
    }
}

TEST(QuillParse, OccurrencesThatTakeNoInputAreBoundedByTheInput)
{
    // Count (4 bytes) holds a count; R, the case's row, repeats that many
    // times and takes no input; Tail takes the case's tail bytes. A parse
    // follows at most max(input bytes, 65536) such occurrences in all, so
    // that its events stay linear in its input; a count beyond what is left
    // of that is refused before anything of it is read.
    enum Shape { STRINGS, GROUPS_OF_STRINGS, EMBEDDED };
    // The input is Count's 4 bytes plus tail, and that total sets the bound. With a tail of 69996
    // it is 70000 bytes, so 70000 occurrences pass and 70001 do not; with 4 bytes the floor of
    // 65536 applies.
    struct Case {
        const char* what;
        Shape shape;
        uint32_t count;
        int32_t tail;          // bytes after Count
        int64_t rOpened;       // occurrences of R (for groups, of the string in them)
        std::string refused;   // the innermost error, or none
    };
    // A case completes the prefix with the refused row, the counting row and the count. For groups
    // the refused row is S, the string inside, since R's own count of 300 is accepted.
    const std::string invalid = "0xC0001559 | Value of Target of Length/Repeat Reference is invalid. | Target of "
                                "Length/Repeat Reference - Invalid value. | M | ";
    const std::vector<Case> cases = {
        // Without a bound this would run for minutes in gigabytes.
        {"2^31 - 1 empty strings in 4 bytes", STRINGS, 0x7FFFFFFF, 0, 0, invalid + "R | Count | 2147483647"},
        {"65536 empty strings in 4 bytes", STRINGS, 65536, 0, 65536, ""},
        {"65537 empty strings in 4 bytes", STRINGS, 65537, 0, 0, invalid + "R | Count | 65537"},
        {"70000 empty strings in 70000 bytes", STRINGS, 70000, 69996, 70000, ""},
        {"70001 empty strings in 70000 bytes", STRINGS, 70001, 69996, 0, invalid + "R | Count | 70001"},
        // The bound is the parse's, not each count's: 300 groups of 300
        // strings would be 90,300 occurrences; the 218th group is refused.
        {"200 groups of 200 empty strings", GROUPS_OF_STRINGS, 200, 0, 40000, ""},
        {"300 groups of 300 empty strings", GROUPS_OF_STRINGS, 300, 0, 217 * 300, invalid + "S | Count | 300"},
        // An embedded message's count is bounded before the host is asked.
        {"2^31 - 1 embedded messages in 4 bytes", EMBEDDED, 0x7FFFFFFF, 0, 0, invalid + "R | Count | 2147483647"},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        b.endian(L'B');
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t count = m.add(QuillField::binary(L"Count", 4));
        int32_t r = 0;
        int32_t strings = 0;  // the row whose occurrences rOpened counts
        switch (c.shape) {
        case STRINGS: strings = r = m.add(QuillField::fixedString(L"R", 0).repeatFrom(count)); break;
        case GROUPS_OF_STRINGS:
            r = m.add(QuillField::structure(L"R").repeatFrom(count));
            // R and S share one counting field, so a count of c means c groups of c strings. The
            // groups count towards the bound too: 218 x 300 strings alone are 65,400, still under
            // 65536, and the occurrences of R are what take the 218th group over it.
            strings = m.add(r, QuillField::fixedString(L"S", 0).repeatFrom(count));
            break;
        case EMBEDDED: strings = r = m.add(QuillField::embedded(L"R").repeatFrom(count)); break;
        }
        if (c.tail > 0) m.add(QuillField::bytes(L"Tail", c.tail));
        QuillSession s(b);
        Expect e(b, m);
        // Count is written big-endian, high byte first, to match the dictionary's setting. 70000,
        // for example, is 0x00011170 and becomes the bytes 00 01 11 70.
        const std::string input = bytes({static_cast<int>(c.count >> 24), static_cast<int>((c.count >> 16) & 0xFF),
                                         static_cast<int>((c.count >> 8) & 0xFF), static_cast<int>(c.count & 0xFF)}) +
                                  std::string(static_cast<size_t>(c.tail), '\x5A');
        const std::vector<std::string> events = s.parse(input, e.messageId());
        ASSERT_FALSE(events.empty()) << c.what;
        // The comma belongs to the prefix: without it a tag such as 1 would also match elements
        // whose tag merely begins with 1.
        const std::string opening = "startElement(" + Expect::n(e.tag(strings)) + ", ";
        // The occurrences are counted and not compared event by event, as a case can produce tens
        // of thousands of them. A refused count gives 0 here, which shows that the check came
        // before the first occurrence.
        const int64_t opened = std::count_if(events.begin(), events.end(), [&](const std::string& line) {
            return line.rfind(opening, 0) == 0;
        });
        EXPECT_EQ(opened, c.rOpened) << c.what;
        const std::string& last = events.back();
        if (c.refused.empty()) {
            EXPECT_EQ(last, "endMessage(-)") << c.what;
            // The result includes the tail, so Tail was still read from the right place after
            // thousands of occurrences without input.
            EXPECT_EQ(s.lastResult(), static_cast<int32_t>(input.size())) << c.what;
        } else {
            const size_t at = last.rfind('{');
            EXPECT_EQ(last.substr(at + 1, last.find('}', at) - at - 1), c.refused) << c.what;
        }
    }
}

TEST(QuillParse, ANumericFieldWithALengthReferenceReadsNoBytesBackwards)
{
    // Numbers take FieldLength itself: a reference there is no length to
    // read, and must not move the parse back into the bytes before it.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t n = m.add(QuillField::binary(L"N", 1));
    // N holds 2, F's own FieldLength is 2 and two bytes follow, so the data would be there either
    // way. That the read still fails at offset 1, right behind N, shows that the reference gave no
    // usable length and the offset did not move back.
    const int32_t f = m.add(QuillField::binary(L"F", 2).lengthFrom(n));
    QuillSession s(b);
    Expect e(b, m);
    e.message().field(n, "integer:2").open(f, 0, 1).error(
        "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 1 {0xC000143D | Quill Read "
        "Buffer Overflow | 0 | QuillWorker::getBufferData | F}");
    EXPECT_EVENTS(s.parse(bytes({2, 1, 2}), e.messageId()), e);
}

TEST(QuillParse, AReferenceToANullFieldFails)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    // Two blanks are nothing but padding, which QUILL_NULL_PADDING reads as null. The logical type
    // makes it null(4), the integer's, where a zoned field left at its default reports null(16).
    const int32_t len = m.add(QuillField::zoned(L"Len", 2).logical(LT_INTEGER).justify(L'L').pad(L" ").nullable(QUILL_NULL_PADDING));
    const int32_t t = m.add(QuillField::fixedString(L"T").lengthFrom(len));
    QuillSession s(b);
    Expect e(b, m);
    // Len's two bytes are consumed, hence offset 2, but a null leaves no value to refer to. The
    // failure comes when T looks for its length, after T has been opened, and not while Len is
    // read.
    e.message().field(len, "null(4)").open(t, 0, 1).error(
        "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | T | /M | 2 {0xC0001558 | Target of "
        "Length/Repeat Reference not found. | Target of Length/Repeat Reference - value not found. | M | T | Len}");
    EXPECT_EVENTS(s.parse("  abc", e.messageId()), e);
}

TEST(QuillParse, AnEarlierMessageDoesNotSatisfyAReference)
{
    // The first message stores Len; the second has it null. Its own value
    // must be missing, not the first message's 2.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t len = m.add(QuillField::zoned(L"Len", 1).logical(LT_INTEGER).justify(L'L').pad(L" ").nullable(QUILL_NULL_PADDING));
    const int32_t t = m.add(QuillField::fixedString(L"T").lengthFrom(len).justify(L'N'));
    // Both messages go through this one session, and so through one worker, since a value left
    // over from the first parse is what the test looks for.
    QuillSession s(b);
    Expect first(b, m);
    first.message().field(len, "integer:2").field(t, "string:\"ab\"").endMessage();
    EXPECT_EVENTS(s.parse("2ab", first.messageId()), first);
    // The two bytes after the blank are just what a leftover length of 2 would take, so a stale
    // value would give a normal end of message in place of the error.
    const std::vector<std::string> second = s.parse(" ab", first.messageId());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second.back().find("{0xC0001558 | Target of Length/Repeat Reference not found."), std::string::npos)
        << second.back();
}

// --- choices ------------------------------------------------------------------------------------------

struct ChoiceSet {
    QuillDictBuilder b;
    // m refers into b, so b has to stay declared before it: members are initialised in the order
    // of their declaration, whatever order a constructor lists them in.
    QuillDictBuilder::Message& m;
    int32_t head, choice, small, big, bigA, bigB, tail;
    explicit ChoiceSet(bool tagged = true, int32_t repeat = 1) : m(b.message(L"M"))
    {
        head = m.add(QuillField::binary(L"Head", 1));
        // A choice that repeats also gets one lead and one trail byte, and a single one gets
        // neither. Raising repeat therefore changes the input layout by more than the extra
        // occurrences.
        QuillField c = QuillField::choice(L"C").repeat(repeat).skip(repeat > 1 ? 1 : 0, repeat > 1 ? 1 : 0);
        if (!tagged) c.untagged();
        choice = m.add(c);
        small = m.add(choice, QuillField::binary(L"Small", 4));
        // Big is 4 + 8 = 12 bytes against Small's 4, so an unresolved choice takes 12 bytes.
        big = m.add(choice, QuillField::structure(L"Big"));
        bigA = m.add(big, QuillField::binary(L"BigA", 4));
        bigB = m.add(big, QuillField::fixedString(L"BigB", 8).justify(L'N'));
        tail = m.add(QuillField::binary(L"Tail", 1));
    }
    // Turns row numbers into the member IDs a path is made of. The rows go from the outermost to
    // the innermost, and a level left out makes the path invalid.
    std::vector<int32_t> path(std::initializer_list<int32_t> rows)
    {
        std::vector<int32_t> ids;
        for (int32_t row : rows) ids.push_back(b.memberId(m, row));
        return ids;
    }
};

TEST(QuillParse, AnUnresolvedChoiceIsOneOpaqueValueOfItsLongestBranch)
{
    ChoiceSet c;
    QuillSession s(c.b);
    Expect e(c.b, c.m);
    // Nothing in the input says which branch was sent, so neither Small nor Big appears. The
    // choice's 12 bytes go out as they are: 00000002 and then "ABCDEFGH" as 41 to 48.
    e.message().field(c.head, "integer:1").open(c.choice).opaque(c.choice, "binary:000000024142434445464748");
    e.close(c.choice).field(c.tail, "integer:9").endMessage();
    EXPECT_EVENTS(s.parse(bytes({1, 0, 0, 0, 2}) + "ABCDEFGH" + bytes({9}), e.messageId()), e);

    ChoiceSet u(false, 2);
    QuillSession t(u.b);
    Expect x(u.b, u.m);
    // Without a tag only the opaque value shows; two occurrences, the lead
    // skip before the first, the trail skip after each.
    x.message().field(u.head, "integer:1").opaque(u.choice, "binary:000000024142434445464748", 0);
    x.opaque(u.choice, "binary:000000034142434445464748", 1).field(u.tail, "integer:9").endMessage();
    // 1 for Head, 1 lead byte, two times 12 + 1 for the occurrences with their trail bytes, and 1
    // for Tail: 29 bytes. The 0xEE fillers must not turn up in either value.
    EXPECT_EVENTS(t.parse(bytes({1, 0xEE, 0, 0, 0, 2}) + "ABCDEFGH" + bytes({0xEE, 0, 0, 0, 3}) + "ABCDEFGH" +
                              bytes({0xEE, 9}),
                          x.messageId()),
                  x);
}

TEST(QuillParse, AMemberPathResolvesTheChoice)
{
    ChoiceSet c;
    QuillSession s(c.b);
    // The path goes through the choice to one of its branches. With -1 as the last argument the
    // input starts at that branch, without Head before it.
    std::vector<int32_t> smallPath = c.path({c.choice, c.small});
    Expect e(c.b, c.m);
    // No message frame is expected: a parse along a member path sends the branch's own events and
    // nothing around them.
    e.field(c.small, "integer:7");
    EXPECT_EVENTS(s.parse(bytes({0, 0, 0, 7, 0xEE, 0xEE}), e.messageId(), nullptr, &smallPath, -1), e);
    EXPECT_EQ(s.lastResult(), 4);  // the branch's bytes only
    EXPECT_FALSE(s.worker().hasNext());

    std::vector<int32_t> bigPath = c.path({c.choice, c.big});
    Expect big(c.b, c.m);
    // A branch that is a structure is sent as an element with its children inside, where Small was
    // a single field.
    big.open(c.big).field(c.bigA, "integer:5").field(c.bigB, "string:\"ABCDEFGH\"").close(c.big);
    EXPECT_EVENTS(s.parse(bytes({0, 0, 0, 5}) + "ABCDEFGH", e.messageId(), nullptr, &bigPath, -1), big);

    // A path through no choice.
    std::vector<int32_t> noChoice = c.path({c.head});
    EXPECT_EVENTS(s.parse(bytes({1}), e.messageId(), nullptr, &noChoice, -1),
                  std::vector<std::string>{"error 0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M "
                                           "{0xC00014E2 | Quill Internal Error | Member path to parse does not "
                                           "contain a choice. | " +
                                           std::to_string(noChoice[0]) + " }"});
    // The first ID is the choice's and valid, the second belongs to no member. The error lists the
    // whole path, not just the step that failed.
    std::vector<int32_t> unknown = {c.b.memberId(c.m, c.choice), 4711};
    EXPECT_EVENTS(s.parse(bytes({1}), e.messageId(), nullptr, &unknown, -1),
                  std::vector<std::string>{"error 0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M "
                                           "{0xC00014E2 | Quill Internal Error | Invalid member path to parse. | " +
                                           std::to_string(unknown[0]) + " 4711 }"});
}

TEST(QuillParse, AMemberPathParseThatFailsLeavesNothingBehind)
{
    ChoiceSet c;
    QuillSession s(c.b);
    std::vector<int32_t> bigPath = c.path({c.choice, c.big});
    // BigA gets its 4 bytes, but BigB needs 8 and finds 3, so the parse breaks off with Big still
    // open.
    const std::vector<std::string> events = s.parse(bytes({0, 0, 0, 5}) + "ABC", 0 + c.b.messageId(c.m), nullptr,
                                                    &bigPath, -1);
    ASSERT_FALSE(events.empty());
    // The branch is parsed inside parseFirst. The step's own error, 0xC0001433, is therefore
    // wrapped in one that names parseFirst, unlike the failures of ordinary parses, where
    // parseNext's error is the outermost.
    EXPECT_EQ(events.back().rfind("error 0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M {0xC0001433",
                                  0),
              0u)
        << events.back();
    EXPECT_FALSE(s.worker().hasNext());
    // The worker goes on with the next message.
    Expect e(c.b, c.m);
    // Head and the opaque choice are back: neither the member path nor the half-read branch of the
    // failed parse may influence this one.
    e.message().field(c.head, "integer:1").open(c.choice).opaque(c.choice, "binary:000000024142434445464748");
    e.close(c.choice).field(c.tail, "integer:9").endMessage();
    EXPECT_EVENTS(s.parse(bytes({1, 0, 0, 0, 2}) + "ABCDEFGH" + bytes({9}), e.messageId()), e);
}

TEST(QuillParse, AChoiceIsAsLongAsItsLongestBranchWithSkipsAndRepeats)
{
    // Branches of 4, (2 + 10) x 3 and 6 bytes: 36.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t c = m.add(QuillField::choice(L"C").untagged());
    m.add(c, QuillField::binary(L"A", 4));
    m.add(c, QuillField::fixedString(L"B", 10).skip(2, 0).repeat(3));
    m.add(c, QuillField::binary(L"D", 6));
    const int32_t tail = m.add(QuillField::binary(L"Tail", 1));
    QuillSession s(b);
    Expect e(b, m);
    // The 72 hex digits are 36 bytes, B's size with its lead skip counted for each of the three
    // repeats. Tail's 9 follows directly, so a choice measured shorter or longer would make Tail a
    // different value or run past the end.
    e.message().opaque(c, "binary:" + std::string(72, '0')).field(tail, "integer:9").endMessage();
    EXPECT_EVENTS(s.parse(std::string(36, '\0') + bytes({9}), e.messageId()), e);

    // A branch that repeats to the end has no fixed size.
    QuillDictBuilder w;
    QuillDictBuilder::Message& n = w.message(L"N");
    const int32_t d = n.add(QuillField::choice(L"D"));
    n.add(d, QuillField::binary(L"A", 4));
    n.add(d, QuillField::binary(L"R", 1).repeatToEnd());
    QuillSession t(w);
    Expect x(w, n);
    // The choice is measured before it is opened: the failure is at offset 0, no start of D is
    // sent, and the error names R, the branch without a size.
    x.message().error("0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | N | N |  | 0 {0xC00014E1 | "
                      "Quill Choice Element Not Allowed | N | R}");
    EXPECT_EVENTS(t.parse(bytes({1, 2, 3, 4}), x.messageId()), x);
}

TEST(QuillParse, AChoiceWithoutAFixedLengthIsRefused)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t c = m.add(QuillField::choice(L"C"));
    m.add(c, QuillField::binary(L"A", 2));
    // A null-terminated string is as long as its data makes it, so the longest branch cannot be
    // told from the description alone.
    m.add(c, QuillField::nullTerminated(L"B"));
    QuillSession s(b);
    Expect e(b, m);
    e.message().error("0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | M |  | 0 {0xC00014E1 | "
                      "Quill Choice Element Not Allowed | M | B}");
    EXPECT_EVENTS(s.parse(bytes({0, 1, 'x', 0}), e.messageId()), e);

    // With a length of its own it is read as that many bytes.
    QuillDictBuilder w;
    QuillDictBuilder::Message& n = w.message(L"N");
    // A length on the choice itself settles its size, and the branches are not measured. The same
    // null-terminated branch that was refused above is then no obstacle.
    const int32_t d = n.add(QuillField::choice(L"D").length(3));
    n.add(d, QuillField::binary(L"A", 2));
    n.add(d, QuillField::nullTerminated(L"B"));
    QuillSession t(w);
    Expect x(w, n);
    x.message().open(d).opaque(d, "binary:010203").close(d).endMessage();
    EXPECT_EVENTS(t.parse(bytes({1, 2, 3}), x.messageId()), x);
}

// --- sub-trees ----------------------------------------------------------------------------------------

TEST(QuillParse, SubTreesOfOneElementOrOneStructure)
{
    ChoiceSet c;
    QuillSession s(c.b);
    MessageInfo subTree;
    // Asks for sub-tree mode through the message's properties. The path passed with 0 as the last
    // argument then names the root of the tree that the input holds.
    subTree.setProperty(W(L"subTreeBitStream"), int64_t{1});
    Expect e(c.b, c.m);
    std::vector<int32_t> headPath = c.path({c.head});
    const std::string msg = std::to_string(e.messageId());
    e.line("startMessage(-)").line("projectDependencies([])");
    // The root element's tag stands where a whole message has its message ID. The second argument
    // is 1 for this simple element and 3 for the structure and the choice below.
    e.line("startMessageContent(" + std::to_string(e.tag(c.head)) + ", 1, -, " + std::to_string(e.member(c.head)) +
           ", -1, -1, -1)");
    // Head's value comes without a start or end of its own, because the content event has already
    // named the element.
    e.data("integer:3").line("endMessageContent(" + std::to_string(e.tag(c.head)) + ", -)").line("endMessage(-)");
    EXPECT_EVENTS(s.parse(bytes({3}), e.messageId(), &subTree, &headPath, 0), e);

    // Sub-tree mode stays for the next message; a structure as the root.
    std::vector<int32_t> bigPath = c.path({c.choice, c.big});
    Expect big(c.b, c.m);
    big.line("startMessage(-)").line("projectDependencies([])");
    big.line("startMessageContent(" + std::to_string(big.tag(c.big)) + ", 3, -, " + std::to_string(big.member(c.big)) +
             ", -1, -1, -1)");
    big.field(c.bigA, "integer:5").field(c.bigB, "string:\"ABCDEFGH\"");
    big.line("endMessageContent(" + std::to_string(big.tag(c.big)) + ", -)").line("endMessage(-)");
    EXPECT_EVENTS(s.parse(bytes({0, 0, 0, 5}) + "ABCDEFGH", e.messageId(), nullptr, &bigPath, 0), big);

    // A choice as the root: one opaque value.
    std::vector<int32_t> choicePath = c.path({c.choice});
    Expect choice(c.b, c.m);
    choice.line("startMessage(-)").line("projectDependencies([])");
    choice.line("startMessageContent(" + std::to_string(choice.tag(c.choice)) + ", 3, -, " +
                std::to_string(choice.member(c.choice)) + ", -1, -1, -1)");
    // The same bytes were split into BigA and BigB when Big was the root. With the path ending at
    // the choice no branch is selected, so they stay one value.
    choice.opaque(c.choice, "binary:000000054142434445464748");
    choice.line("endMessageContent(" + std::to_string(choice.tag(c.choice)) + ", -)").line("endMessage(-)");
    EXPECT_EVENTS(s.parse(bytes({0, 0, 0, 5}) + "ABCDEFGH", e.messageId(), nullptr, &choicePath, 0), choice);

    // A path that leads nowhere, and none at all.
    std::vector<int32_t> wrong = {c.b.memberId(c.m, c.choice), c.b.memberId(c.m, c.bigA)};
    EXPECT_EVENTS(s.parse(bytes({1}), e.messageId(), nullptr, &wrong, 0),
                  std::vector<std::string>{"error 0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M "
                                           "{0xC00014E2 | Quill Internal Error | Invalid member path to write | " +
                                           std::to_string(wrong[0]) + " " + std::to_string(wrong[1]) + " }"});
    // A null path is reported as an invalid path with no IDs in it; the parse does not fall back
    // to the whole message.
    EXPECT_EVENTS(s.parse(bytes({1}), e.messageId(), nullptr, nullptr, 0),
                  std::vector<std::string>{"error 0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M "
                                           "{0xC00014E2 | Quill Internal Error | Invalid member path to write | }"});
    (void)msg;
}

// --- the driver ---------------------------------------------------------------------------------------

TEST(QuillParse, ParseFirstRefusesANullBufferAndAResumeWithoutAnEmbeddedMessage)
{
    ChoiceSet c;
    QuillSession s(c.b);
    // Readies the worker for the message without parsing, so the calls below reach parseFirst and
    // parseNext one at a time.
    s.start(c.b.messageId(c.m));
    EXPECT_EQ(failure([&] { s.worker().parseFirst(nullptr, nullptr, false, 0, -1); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M {0xC000143F | Quill Invalid Buffer | "
              "0 | QuillWorker::parseFirst}");
    ByteInputBuffer buffer(bytes({1}));
    // The third argument asks to resume after an embedded message that the host refused. No such
    // message has stopped this worker, so there is nothing to go back to.
    EXPECT_EQ(failure([&] { s.worker().parseFirst(&buffer, nullptr, true, 0, -1); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M {0xC00014E2 | Quill Internal Error | "
              "Embedded message worker info stack Error.}");
    // parseNext with nothing to parse.
    EXPECT_EQ(failure([&] { s.worker().parseNext(); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::parseNext | M {0xC00014E2 | Quill Internal Error | "
              "No context to parse.}");
}

TEST(QuillParse, ParseFirstBeforeTheWorkerIsReady)
{
    ChoiceSet c;
    ByteInputBuffer buffer(bytes({1}));
    // This worker has a handler but neither a descriptor nor a message, which is why the message
    // name in the error is empty. The second worker below has those two and lacks the handler.
    WorkerPtr w = newQuillWorker();
    RecordingHandler h;
    w->setFIHandler(&h);
    EXPECT_EQ(failure([&] { w->parseFirst(&buffer, nullptr, false, 0, -1); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst |  {0xC00014E2 | Quill Internal Error | "
              "Parse not initialised.}");
    // The worker is handed a plain pointer to the descriptor. Declared before x, the descriptor is
    // destroyed after it.
    DescriptorPtr d = loadQuillDescriptor(c.b);
    WorkerPtr x = newQuillWorker();
    x->setWireFormatDescriptor(d.get());
    x->initializeParse(c.b.messageId(c.m), nullptr, -1);
    EXPECT_EQ(failure([&] { x->parseFirst(&buffer, nullptr, false, 0, -1); }),
              "0xC000142F | Quill General Error | 0 | QuillWorker::parseFirst | M {0xC00014E2 | Quill Internal Error | "
              "No event handler: setFIHandler first.}");
    EXPECT_FALSE(x->hasNext());
}

TEST(QuillParse, StepsReturnTheBytesTheyConsumed)
{
    ChoiceSet c;
    QuillSession s(c.b);
    s.start(c.b.messageId(c.m));
    ByteInputBuffer buffer(bytes({1, 0, 0, 0, 2}) + "ABCDEFGH" + bytes({9}));
    // parseFirst consumes nothing and returns 0; the reading is left to the parseNext calls.
    EXPECT_EQ(s.worker().parseFirst(&buffer, nullptr, false, 0, -1), 0);
    std::vector<int32_t> steps;
    while (s.worker().hasNext()) steps.push_back(s.worker().parseNext());
    // The message opens; Head; the choice with its opaque value; Tail, after
    // which the message closes in the same step.
    EXPECT_EQ(steps, (std::vector<int32_t>{0, 1, 12, 1}));
    // The steps add up to the whole input: 0 + 1 + 12 + 1 = 14.
    EXPECT_EQ(s.worker().getNumBytesParsed(), 14);
    EXPECT_EQ(s.worker().getEndOfMessageOffset(), 14);
}

TEST(QuillParse, AParseLeavesTheDescriptorsTablesUntouched)
{
    // Workers on several threads read one descriptor: a parse must not write
    // into it (the rows' text slots are filled when it is loaded).
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    // A date with a format is used because its row has text attached, which is where a parse might
    // be tempted to store something.
    m.add(QuillField::fixedString(L"D", 8).logical(LT_DATETIME).format(L"yyyyMMdd"));
    QuillSession s(b);
    const DictTable* rows = s.descriptor().getTable(QUILL_ROW_TABLE);
    // Copies the table's bytes after loading and before the parse. Holding the pointer instead
    // would compare the table with itself.
    const std::string before(rows->data(), rows->byteLength());
    const std::vector<std::string> events = s.parse("20240131", b.messageId(m));
    // The message's frame is five events and a field is three: start, data and end. Eight events
    // mean the date was really parsed, without which an unchanged table would prove nothing.
    EXPECT_EQ(events.size(), 8u) << joined(events);
    EXPECT_EQ(std::string(rows->data(), rows->byteLength()), before);
}

}  // namespace
