// Null detection through whole parses: every null mode on the physical types
// it serves. Each case is one field and a 1-byte sentinel field, so that
// what a null check consumes (the whole field) or gives back (nothing) shows.
#include "quillpluginfixture.h"

#include "datacnv.h"

using namespace quilltest;

namespace {

struct NullCase {
    const char* what;
    QuillField field;
    std::string input;  // the sentinel byte 0x7F follows
    std::string value;
    int32_t codePage = 1208;
};

void runCases(const std::vector<NullCase>& cases)
{
    for (const NullCase& c : cases) {
        QuillDictBuilder b;
        b.codePage(c.codePage);
        QuillDictBuilder::Message& m = b.message(L"M");
        const int32_t f = m.add(c.field);
        const int32_t sentinel = m.add(QuillField::binary(L"End", 1));
        QuillSession s(b);
        Expect e(b, m);
        e.message().field(f, c.value).field(sentinel, "integer:127").endMessage();
        EXPECT_EVENTS(s.parse(c.input + '\x7F', e.messageId()), e) << c.what;
    }
}

QuillField padded(int32_t length) { return QuillField::fixedString(L"F", length).nullable(QUILL_NULL_PADDING); }

TEST(QuillNulls, AllPadding)
{
    runCases({
        {"blanks, left-justified", padded(5), "     ", "null(2)"},
        {"text, left-justified", padded(5), "ab   ", "string:\"ab\""},
        // Not justified nothing is trimmed: only a field without characters.
        {"blanks, not justified", padded(5).justify(L'N'), "     ", "string:\"     \""},
        {"empty, not justified", padded(0).justify(L'N'), "", "null(2)"},
        {"length-prefixed blanks", QuillField::prefixed1(L"F").justify(L'L').pad(L" ").nullable(QUILL_NULL_PADDING),
         bytes({3, ' ', ' ', ' '}), "null(2)"},
        {"EBCDIC blanks", padded(3), bytes({0x40, 0x40, 0x40}), "null(2)", 500},
        // A binary integer has no padding to look at: read as it is.
        {"binary integer", QuillField::binary(L"F", 2).nullable(QUILL_NULL_PADDING), bytes({0x20, 0x20}),
         "integer:8224"},
        {"zoned blanks", QuillField::zoned(L"F", 3).justify(L'R').pad(L" ").nullable(QUILL_NULL_PADDING), "   ",
         "null(16)"},
    });
}

TEST(QuillNulls, Literal)
{
    runCases({
        {"case ignored, padding trimmed", padded(5).nullable(QUILL_NULL_TEXT, L"n/a"), "N/A  ", "null(2)"},
        {"mode -1 as mode 2", padded(5).nullable(-1, L"n/a"), "n/A  ", "null(2)"},
        {"not justified, padding counts", padded(5).justify(L'N').nullable(QUILL_NULL_TEXT, L"n/a"), "N/A  ",
         "string:\"N/A  \""},
        {"another text", padded(5).nullable(QUILL_NULL_TEXT, L"n/a"), "N/B  ", "string:\"N/B\""},
        // Length-prefixed: as read, over the prefix's count.
        {"prefixed, equal", QuillField::prefixed1(L"F").nullable(QUILL_NULL_TEXT, L"n/a"), bytes({3, 'N', '/', 'A'}),
         "null(2)"},
        {"prefixed, longer", QuillField::prefixed1(L"F").nullable(QUILL_NULL_TEXT, L"n/a"),
         bytes({4, 'N', '/', 'A', ' '}), "string:\"N/A \""},
        {"null-terminated", QuillField::nullTerminated(L"F").nullable(QUILL_NULL_TEXT, L"NONE"),
         bytes({'n', 'o', 'n', 'e', 0}), "null(2)"},
        // A numeric field is compared as the text its bytes make.
        {"zoned", QuillField::zoned(L"F", 3).nullable(QUILL_NULL_TEXT, L"N/A"), "n/a", "null(16)"},
        {"zoned with a value", QuillField::zoned(L"F", 3).nullable(QUILL_NULL_TEXT, L"N/A"), "042",
         "decimal:\"42\""},
        // A boolean: the project's null representation (FF).
        {"boolean null", QuillField::boolean(L"F", 1).nullable(QUILL_NULL_TEXT), bytes({0xFF}), "null(12)"},
        {"boolean true", QuillField::boolean(L"F", 1).nullable(QUILL_NULL_TEXT), bytes({0x01}), "boolean:true"},
    });
}

TEST(QuillNulls, NullCharacter)
{
    runCases({
        // A byte value: every byte of a packed field.
        {"packed all 0x40", QuillField::packed(L"F", 4).nullable(QUILL_NULL_CHARACTER, L"0x40"),
         bytes({0x40, 0x40, 0x40, 0x40}), "null(16)"},
        {"packed with a value", QuillField::packed(L"F", 2).nullable(QUILL_NULL_CHARACTER, L"0x40"),
         bytes({0x40, 0x4F}), "decimal:\"404\""},
        {"fixed text of the character", padded(4).nullable(QUILL_NULL_CHARACTER, L"*"), "****", "null(2)"},
        {"fixed text with another", padded(4).nullable(QUILL_NULL_CHARACTER, L"*"), "**a*", "string:\"**a*\""},
        {"prefixed", QuillField::prefixed1(L"F").nullable(QUILL_NULL_CHARACTER, L"*"), bytes({2, '*', '*'}),
         "null(2)"},
        {"binary integer as characters", QuillField::binary(L"F", 2).nullable(QUILL_NULL_CHARACTER, L"*"), "**",
         "null(4)"},
    });
}

TEST(QuillNulls, LogicalNullValue)
{
    runCases({
        {"integer equal to the null value", QuillField::binary(L"F", 2).nullable(QUILL_NULL_VALUE, L"0"),
         bytes({0, 0}), "null(4)"},
        {"integer with another value", QuillField::binary(L"F", 2).nullable(QUILL_NULL_VALUE, L"0"), bytes({0, 1}),
         "integer:1"},
        {"decimal equal by value", QuillField::packed(L"F", 2).decimals(1).nullable(QUILL_NULL_VALUE, L"0"),
         bytes({0x00, 0x0F}), "null(16)"},
        // Without a null value an empty text is null.
        {"empty string", padded(3).nullable(QUILL_NULL_VALUE), "   ", "null(2)"},
        {"string with text", padded(3).nullable(QUILL_NULL_VALUE), "ab ", "string:\"ab\""},
    });
}

}  // namespace
