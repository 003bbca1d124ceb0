// The field reader through whole parses: every physical type against the
// logical types it serves, in the byte orders, float formats and code pages
// that change it. Each case is one field followed by a 1-byte sentinel field,
// so that the bytes a field takes are checked along with its value; each runs
// once at the top of the message and once inside a structure, which reads
// its plain fields itself.
#include "quillpluginfixture.h"

#include "datacnv.h"

using namespace quilltest;

namespace {

// One row of a test table, filled by position. The members after value have defaults (UTF-8,
// big-endian integers, IEEE floats, big-endian packed decimals), so a row gives only what it
// changes, but it must also spell out the members before that one: the little-endian packed case
// passes 1208, L'B' and L'I' just to reach L'L'. A new member belongs at the end, with a default,
// or the existing rows shift.
struct TypeCase {
    const char* what;
    // The tables name this field F, and runCases names the message M, because the expected error
    // lines carry both names and the path /M.
    QuillField field;
    std::string input;  // the field's bytes; the sentinel byte 0x7F follows
    std::string value;  // the data event's value, or the error's describe() line
    int32_t codePage = 1208;
    wchar_t endian = L'B';
    wchar_t floatFormat = L'I';
    wchar_t packedOrder = L'B';
};

// Tells the two kinds of expected value apart by their start: an error line begins with its
// number, as in 0xC0001433, while a data value begins with its type, as in integer:-1. Searching
// backwards from position 0 can match only at the start, so a 0x further in does not count.
bool isError(const std::string& value) { return value.rfind("0x", 0) == 0; }

// An error line as it reads for the field inside structure R: R is on the
// path.
std::string insideR(const std::string& error)
{
    std::string line = error;
    // The slash makes this match the path and not the message name, which stands earlier in the
    // line as plain M. The 8 below is the length of this search text and has to change with it. A
    // line without the path comes back as it was.
    const size_t at = line.find(" | /M | ");
    if (at != std::string::npos) line.replace(at, 8, " | /M/R | ");
    return line;
}

// Builds a new dictionary and session for each case and placement, so that no code page or byte
// order carries over from one run to the next. The field's bytes and the offsets in error lines
// are the same in both placements, since the structure takes no bytes of its own; just the path
// differs.
void runCases(const std::vector<TypeCase>& cases)
{
    for (const TypeCase& c : cases) {
        for (const bool inStructure : {false, true}) {
            QuillDictBuilder b;
            b.codePage(c.codePage).endian(c.endian).floatFormat(c.floatFormat).packedByteOrder(c.packedOrder);
            QuillDictBuilder::Message& m = b.message(L"M");
            // The 0 is a filler for the run without a structure; r is used below only when
            // inStructure is true.
            const int32_t r = inStructure ? m.add(QuillField::structure(L"R")) : 0;
            const int32_t f = inStructure ? m.add(r, c.field) : m.add(c.field);
            // The sentinel sits directly behind the field, in the same parent. If the field took a
            // byte too few, the sentinel would get that left-over byte instead of 0x7F and its
            // value would no longer be 127; if the field took a byte too many, nothing would be
            // left for the sentinel.
            const int32_t sentinel =
                inStructure ? m.add(r, QuillField::binary(L"End", 1)) : m.add(QuillField::binary(L"End", 1));
            QuillSession s(b);
            Expect e(b, m);
            e.message();
            if (inStructure) e.open(r);
            if (isError(c.value)) {
                // A failure ends the expected events: the field is opened, the error follows, and
                // neither the sentinel, the end of R nor the end of the message is reported.
                e.open(f, 0, 1).error(inStructure ? insideR(c.value) : c.value);
            } else {
                e.field(f, c.value).field(sentinel, "integer:127");
                if (inStructure) e.close(r);
                e.endMessage();
            }
            // The sentinel byte is appended for error cases too, so a case meant to run out of
            // input must be short by more than one byte: the 4-byte integer given 2 bytes finds 3
            // and still fails.
            EXPECT_EVENTS(s.parse(c.input + '\x7F', e.messageId()), e) << c.what << (inStructure ? " in R" : "");
        }
    }
}

// One day, reached from packed digits, zoned digits and text. The (date) ending marks a value that
// has no time part.
const char* const kDate20190315 = "datetime:2019-03-15 (date)";

// Covers the widths, both signs and both byte orders, then the conversions to other logical types.
// The values at the edges matter most: 2^63 - 1, the first values above it, and 2^64 - 1 must all
// come out exact.
TEST(QuillFieldReader, BinaryIntegers)
{
    // Little-endian 34 12 is 0x1234, or 4660. The 3-byte FF 00 01 has its top bit set, so its
    // value is 0xFF0001 - 0x1000000 = -65535, which fails if the sign is not extended from the
    // third byte. With 2 decimals FF 9C is -100 / 100 = -1. The refused string conversion reports
    // offset 0 although two good bytes are there.
    runCases({
        {"1 byte signed", QuillField::binary(L"F", 1).sign(SIGN_SIGNED), bytes({0xFF}), "integer:-1"},
        {"2 bytes unsigned", QuillField::binary(L"F", 2), bytes({0xFF, 0xFE}), "integer:65534"},
        {"4 bytes signed", QuillField::binary(L"F", 4).sign(SIGN_SIGNED), bytes({0xFF, 0xFF, 0xFF, 0xFE}),
         "integer:-2"},
        {"8 bytes signed", QuillField::binary(L"F", 8).sign(SIGN_SIGNED), bytes({0x80, 0, 0, 0, 0, 0, 0, 0}),
         "integer:-9223372036854775808"},
        {"2 bytes little-endian", QuillField::binary(L"F", 2), bytes({0x34, 0x12}), "integer:4660", 1208, L'L'},
        {"4 bytes signed little-endian", QuillField::binary(L"F", 4).sign(SIGN_SIGNED), bytes({0xFE, 0xFF, 0xFF, 0xFF}),
         "integer:-2", 1208, L'L'},
        {"8 bytes unsigned little-endian", QuillField::binary(L"F", 8), bytes({1, 2, 3, 4, 5, 6, 7, 0}),
         "integer:1976943448883713", 1208, L'L'},
        {"3 bytes signed", QuillField::binary(L"F", 3).sign(SIGN_SIGNED), bytes({0xFF, 0x00, 0x01}), "integer:-65535"},
        {"3 bytes signed little-endian", QuillField::binary(L"F", 3).sign(SIGN_SIGNED), bytes({0x01, 0x00, 0xFF}),
         "integer:-65535", 1208, L'L'},
        {"8 bytes unsigned at the 64-bit maximum", QuillField::binary(L"F", 8),
         bytes({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "integer:9223372036854775807"},
        // Past 2^63 - 1, an unsigned value.
        {"8 bytes unsigned above the 64-bit maximum", QuillField::binary(L"F", 8), bytes({0x80, 0, 0, 0, 0, 0, 0, 1}),
         "integer:9223372036854775809"},
        {"8 bytes unsigned at 2^64 - 1", QuillField::binary(L"F", 8), std::string(8, '\xFF'),
         "integer:18446744073709551615"},
        {"cut short by the end of the input", QuillField::binary(L"F", 4), bytes({0x01, 0x02}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 0 {0xC000143D | Quill Read "
         "Buffer Overflow | 0 | QuillWorker::getBufferData | F}"},
        {"as a float with 2 decimals", QuillField::binary(L"F", 2).sign(SIGN_SIGNED).decimals(2).logical(LT_FLOAT),
         bytes({0xFF, 0x9C}), "float:-1"},
        // A signed field holding -1 is not 65535.
        {"signed as a decimal", QuillField::binary(L"F", 2).sign(SIGN_SIGNED).decimals(2).logical(LT_DECIMAL),
         bytes({0xFF, 0xFF}), "decimal:\"-0.01\""},
        {"unsigned as a decimal", QuillField::binary(L"F", 2).decimals(2).logical(LT_DECIMAL), bytes({0xFF, 0xFF}),
         "decimal:\"655.35\""},
        {"as a string", QuillField::binary(L"F", 2).logical(LT_STRING), bytes({0, 1}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 0 {0xC00014E2 | Quill "
         "Internal Error | Invalid logical for integer physical type. | F | 2}"},
    });
}

// Packed data holds two digits a byte and the sign in the last half byte: C is plus, D is minus,
// and F marks the unsigned date. So 12 34 5D is -12345, and 2 decimals make it -123.45. The
// reversed order turns the bytes round, not the digits: 3C 12 is read as 12 3C.
TEST(QuillFieldReader, PackedDecimals)
{
    // The date's five bytes hold nine digits, 020190315, one more than yyyyMMdd takes, so the
    // leading zero has to go before the format applies. The offset in the error lines tells when a
    // case failed: out-of-range values and the bad sign nibble 4 report the offset behind the
    // field (11, 10, 2), while a logical type that does not fit reports 0.
    runCases({
        {"signed with decimals", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).decimals(2), bytes({0x12, 0x34, 0x5D}),
         "decimal:\"-123.45\""},
        {"as an integer", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).logical(LT_INTEGER),
         bytes({0x00, 0x12, 0x3C}), "integer:123"},
        // Past 2^63 - 1 an integer is an unsigned value, up to 2^64 - 1.
        {"as an integer of 2^64 - 1", QuillField::packed(L"F", 11).sign(SIGN_SIGNED).logical(LT_INTEGER),
         bytes({0x01, 0x84, 0x46, 0x74, 0x40, 0x73, 0x70, 0x95, 0x51, 0x61, 0x5C}), "integer:18446744073709551615"},
        {"as an integer of 2^64", QuillField::packed(L"F", 11).sign(SIGN_SIGNED).logical(LT_INTEGER),
         bytes({0x01, 0x84, 0x46, 0x74, 0x40, 0x73, 0x70, 0x95, 0x51, 0x61, 0x6C}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 11 {0xC0001701 | Integer out "
         "of range | 018446744073709551616C}"},
        {"as an integer below -2^63", QuillField::packed(L"F", 10).sign(SIGN_SIGNED).logical(LT_INTEGER),
         bytes({0x92, 0x23, 0x37, 0x20, 0x36, 0x85, 0x47, 0x75, 0x80, 0x9D}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 10 {0xC0001701 | Integer out "
         "of range | 9223372036854775809D}"},
        {"as a float", QuillField::packed(L"F", 2).sign(SIGN_SIGNED).decimals(1).logical(LT_FLOAT),
         bytes({0x12, 0x5C}), "float:12.5"},
        {"little-endian order", QuillField::packed(L"F", 2).sign(SIGN_SIGNED), bytes({0x3C, 0x12}),
         "decimal:\"123\"", 1208, L'B', L'I', L'L'},
        {"as a date", QuillField::packed(L"F", 5).logical(LT_DATETIME).format(L"yyyyMMdd"),
         bytes({0x02, 0x01, 0x90, 0x31, 0x5F}), kDate20190315},
        {"bad sign nibble", QuillField::packed(L"F", 2).sign(SIGN_SIGNED), bytes({0x12, 0x34}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 2 {0xC0001702 | Invalid packed "
         "sign | 1234}"},
        {"as a boolean", QuillField::packed(L"F", 2).logical(LT_BOOLEAN), bytes({0x12, 0x3C}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 0 {0xC00014E2 | Quill "
         "Internal Error | Invalid logical for packed decimal physical type. | F | 12}"},
    });
}

// Zoned data holds one digit a byte, with the sign in the last one. In EBCDIC the upper half of D3
// is the minus and the lower half the digit 3. In ASCII the same digit is L with sign letters,
// whose EBCDIC code is D3, and s (0x73) without them.
TEST(QuillFieldReader, ZonedDecimals)
{
    // The out-of-range error shows the field's bytes in hexadecimal, so the text 1844... appears
    // as 31383434..., unlike packed data, whose hexadecimal form reads as its digits. The limit is
    // the same as for packed data: 2^64 - 1 passes and 2^64 does not.
    runCases({
        {"EBCDIC signed", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED), bytes({0xF1, 0xF2, 0xD3}), "decimal:\"-123\"",
         500},
        // EBCDIC takes its own sign table whatever ZonedSignLetters says.
        {"EBCDIC with sign letters set", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED).zonedSignLetters(),
         bytes({0xF1, 0xF2, 0xC3}), "decimal:\"123\"", 500},
        {"ASCII sign letters", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED).zonedSignLetters(), "12L",
         "decimal:\"-123\""},
        {"ASCII without sign letters", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED), "12s", "decimal:\"-123\""},
        {"as an integer", QuillField::zoned(L"F", 3).logical(LT_INTEGER), "123", "integer:123"},
        {"as an integer of 2^64 - 1", QuillField::zoned(L"F", 20).logical(LT_INTEGER), "18446744073709551615",
         "integer:18446744073709551615"},
        {"as an integer of 2^64", QuillField::zoned(L"F", 20).logical(LT_INTEGER), "18446744073709551616",
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 20 {0xC0001701 | Integer out "
         "of range | 3138343436373434303733373039353531363136}"},
        {"as a float", QuillField::zoned(L"F", 3).decimals(1).logical(LT_FLOAT), "125", "float:12.5"},
        {"as a date", QuillField::zoned(L"F", 8).logical(LT_DATETIME).format(L"yyyyMMdd"), "20190315",
         kDate20190315},
        {"as a binary", QuillField::zoned(L"F", 3).logical(LT_BINARY), "123",
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 0 {0xC00014E2 | Quill "
         "Internal Error | Invalid logical for external decimal physical type. | F | 10}"},
    });
}

// The chosen values are exact in binary, so they can be compared as text without rounding.
TEST(QuillFieldReader, Floats)
{
    // The bytes 41 18 00 00 mean 1.5 only in the hexadecimal format: the exponent 0x41 - 0x40 = 1
    // stands for one power of 16, and the fraction 0x18 / 0x100 = 0.09375 times 16 is 1.5. C1 is
    // the same exponent with the sign bit set.
    runCases({
        {"IEEE 4 bytes", QuillField::floating(L"F", 4), bytes({0x3F, 0xC0, 0, 0}), "float:1.5"},
        {"IEEE 8 bytes", QuillField::floating(L"F", 8), bytes({0x40, 0x0A, 0, 0, 0, 0, 0, 0}), "float:3.25"},
        {"IEEE little-endian", QuillField::floating(L"F", 4), bytes({0, 0, 0xC0, 0x3F}), "float:1.5", 1208, L'L'},
        {"hexadecimal 4 bytes", QuillField::floating(L"F", 4), bytes({0x41, 0x18, 0, 0}), "float:1.5", 37, L'B',
         L'S'},
        {"hexadecimal 8 bytes", QuillField::floating(L"F", 8), bytes({0xC1, 0x18, 0, 0, 0, 0, 0, 0}), "float:-1.5",
         37, L'B', L'S'},
    });
}

// Gathers the remaining physical types. Booleans match a representation as a whole, so 0x02 is an
// error and not true. An unmatched boolean reports the offset behind its bytes, 1 or 13 here.
TEST(QuillFieldReader, BooleansBinaryAndTimes)
{
    // A binary date is read as a big-endian number whose decimal digits then go through the
    // format: 0x01341543 is 20190531. The times count from 1970 in UTC: 0x3C is 60 seconds, and
    // 0x05DC is 1500 milliseconds. They also differ in width, 4 bytes against 8, and in the digits
    // shown after the second.
    runCases({
        {"true", QuillField::boolean(L"F", 1), bytes({0x01}), "boolean:true"},
        {"false", QuillField::boolean(L"F", 1), bytes({0x00}), "boolean:false"},
        {"neither", QuillField::boolean(L"F", 1), bytes({0x02}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 1 {0xC0001432 | Quill invalid "
         "boolean value | 0 | QuillWorker::ReadDataFromBitstream | F | 02}"},
        // A representation holds at most 12 bytes: a longer field is neither.
        {"longer than a representation", QuillField::boolean(L"F", 13), std::string(13, '\0'),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 13 {0xC0001432 | Quill invalid "
         "boolean value | 0 | QuillWorker::ReadDataFromBitstream | F | 00000000000000000000000000}"},
        {"bytes", QuillField::bytes(L"F", 3), bytes({0x01, 0x02, 0x03}), "binary:010203"},
        {"binary as a date", QuillField::bytes(L"F", 4).logical(LT_DATETIME).format(L"yyyyMMdd"),
         bytes({0x01, 0x34, 0x15, 0x43}),
         "datetime:2019-05-31 (date)"},
        {"binary as an integer", QuillField::bytes(L"F", 2).logical(LT_INTEGER), bytes({0, 1}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 0 {0xC00014E2 | Quill "
         "Internal Error | Invalid logical for binary physical type. | F | 4}"},
        {"seconds", QuillField::seconds(L"F"), bytes({0, 0, 0, 0x3C}),
         "datetime:1970-01-01T00:01:00.000000000Z"},
        {"milliseconds", QuillField::milliseconds(L"F"), bytes({0, 0, 0, 0, 0, 0, 0x05, 0xDC}),
         "datetime:1970-01-01T00:00:01.500Z"},
        {"no such physical type", QuillField::binary(L"F", 1).physical(13), bytes({0}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 0 {0xC00014E2 | Quill "
         "Internal Error | Invalid physical type. | F | 13}"},
    });
}

// Covers how a text's end is found: by a prefix, a terminator or a fixed length. The prefix and
// the NUL are consumed without becoming part of the value, which the sentinel confirms.
// Justification decides which end loses its padding.
TEST(QuillFieldReader, Texts)
{
    // Input with NUL bytes goes through bytes(), because a plain literal would end at its first
    // NUL. A length of 2 characters is 4 bytes in UTF-16 but 3 bytes for the UTF-8 text here,
    // since C3 A9 is one character. The expected literal is split after \xA9 because the a that
    // follows would be taken as another hexadecimal digit.
    runCases({
        {"1-byte length prefix", QuillField::prefixed1(L"F"), bytes({3, 'A', 'B', 'C'}), "string:\"ABC\""},
        {"2-byte length prefix", QuillField::prefixed2(L"F"), bytes({0, 2, 'A', 'B'}), "string:\"AB\""},
        {"null-terminated", QuillField::nullTerminated(L"F"), bytes({'A', 'B', 0}), "string:\"AB\""},
        {"left-justified", QuillField::fixedString(L"F", 4), "AB  ", "string:\"AB\""},
        {"right-justified", QuillField::fixedString(L"F", 4).justify(L'R'), "  AB", "string:\"AB\""},
        {"not justified keeps its padding", QuillField::fixedString(L"F", 4).justify(L'N'), "AB  ",
         "string:\"AB  \""},
        {"EBCDIC", QuillField::fixedString(L"F", 2), bytes({0xC1, 0x81}), "string:\"Aa\"", 500},
        {"UTF-16 big-endian", QuillField::fixedString(L"F", 4), bytes({0, 'A', 0, 'B'}), "string:\"AB\"", 1200},
        {"UTF-16 little-endian", QuillField::fixedString(L"F", 4), bytes({'A', 0, 'B', 0}), "string:\"AB\"", 1200,
         L'L'},
        {"UTF-16 in characters", QuillField::fixedString(L"F", 2).units(QUILL_LU_CHARACTERS),
         bytes({0, 'A', 0, 'B'}), "string:\"AB\"", 1200},
        // UTF-8 characters have no fixed width: read one by one.
        {"UTF-8 in characters", QuillField::fixedString(L"F", 2).units(QUILL_LU_CHARACTERS),
         bytes({0xC3, 0xA9, 'a'}), "string:\"\xC3\xA9" "a\""},
        {"as a date-time", QuillField::fixedString(L"F", 10).logical(LT_DATETIME).format(L"I"), "2019-03-15",
         kDate20190315},
        {"as an interval", QuillField::fixedString(L"F", 3).logical(LT_INTERVAL), "P1D", "interval:0m 1d 0s 0ns"},
    });
}

// Texts of single-byte code pages (and the ASCII of UTF-8) are read through
// a table of what the converter makes of each byte; anything else is read
// by the converter. Both give the same texts and failures.
TEST(QuillFieldReader, TextsByteByByteAndByTheConverter)
{
    // Serves as both the input and the expected value, so the two cannot drift apart.
    const std::string longText(600, 'x');
    // Only the padded end is trimmed: *A** becomes *A when left-justified and A** when
    // right-justified, and blanks between letters stay. In code page 37 the blank arrives as 0x40,
    // so the default pad must match the character and not the ASCII byte 0x20. The unmapped byte
    // 0xA5 fails the whole text: the good A before it is not delivered.
    runCases({
        {"EBCDIC right-justified", QuillField::fixedString(L"F", 4).justify(L'R'), bytes({0x40, 0x40, 0xC1, 0xC2}),
         "string:\"AB\"", 37},
        {"EBCDIC blanks inside stay", QuillField::fixedString(L"F", 5), bytes({0xC1, 0x40, 0xC2, 0x40, 0x40}),
         "string:\"A B\"", 37},
        {"EBCDIC not justified", QuillField::fixedString(L"F", 3).justify(L'N'), bytes({0x40, 0xC1, 0x40}),
         "string:\" A \"", 37},
        {"all padding", QuillField::fixedString(L"F", 3), "   ", "string:\"\""},
        {"a pad of its own", QuillField::fixedString(L"F", 4).pad(L"*"), "*A**", "string:\"*A\""},
        {"right-justified, a pad of its own", QuillField::fixedString(L"F", 4).justify(L'R').pad(L"*"), "*A**",
         "string:\"A**\""},
        {"a NUL byte is a character", QuillField::fixedString(L"F", 3), bytes({'A', 0, 'B'}),
         "string:\"A\\u0000B\""},
        {"Latin-1 above 0x7F", QuillField::fixedString(L"F", 2), bytes({0xE9, 0xFF}), "string:\"\xC3\xA9\xC3\xBF\"",
         819},
        {"windows-1252 euro", QuillField::fixedString(L"F", 1), bytes({0x80}), "string:\"\xE2\x82\xAC\"", 1252},
        // Bytes of other characters: UTF-8 is read by the converter.
        {"UTF-8 in bytes", QuillField::fixedString(L"F", 4), bytes({0xC3, 0xA9, 'a', ' '}),
         "string:\"\xC3\xA9" "a\""},
        {"a text longer than the table's buffer", QuillField::fixedString(L"F", 600), longText,
         "string:\"" + longText + "\""},
        {"a byte the code page does not map", QuillField::fixedString(L"F", 2), bytes({'A', 0xA5}),
         "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | M | F | /M | 0 {0xC00015B1 | Invalid data for "
         "code page | 913 | U_INVALID_CHAR_FOUND}",
         913},
    });
}

// These two messages do not fit runCases: a field that takes the rest leaves nothing for a
// sentinel, and the second case needs a field in front so that its error offset is not 0.
TEST(QuillFieldReader, RestOfTheBitstreamAndTruncation)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t head = m.add(QuillField::binary(L"Head", 1));
    // The length 2 does not limit this field. Its unit makes it run to the end of the input, so it
    // takes the four bytes 02 03 04 05.
    const int32_t rest = m.add(QuillField::bytes(L"Rest", 2).units(QUILL_LU_REST));
    QuillSession s(b);
    Expect e(b, m);
    e.message().field(head, "integer:1").field(rest, "binary:02030405").endMessage();
    EXPECT_EVENTS(s.parse(bytes({1, 2, 3, 4, 5}), e.messageId()), e);

    // A fixed-length field cut short outside any repeat to the end: the
    // offset reached is an insert.
    QuillDictBuilder c;
    QuillDictBuilder::Message& n = c.message(L"N");
    const int32_t a = n.add(QuillField::binary(L"A", 2));
    // Needs 6 bytes, but the input below has just 2 left once A is read.
    const int32_t t = n.add(QuillField::fixedString(L"T", 6));
    QuillSession cut(c);
    Expect x(c, n);
    // A is delivered in full before T fails. The offset 2 is where T begins, not the end of the
    // 4-byte input, so the partial text was not consumed.
    x.message().field(a, "integer:1").open(t, 0, 1).error(
        "0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | N | T | /N | 2 {0xC000157F | RUR Text "
        "Buffer Input Data Too Short | 3 | QuillWorker::ReadDataFromBitstream}");
    EXPECT_EVENTS(cut.parse(bytes({0, 1, 'a', 'b'}), x.messageId()), x);
}

}  // namespace
