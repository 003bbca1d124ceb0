// The field writer through whole round trips: a record parsed into the
// host's tree and written back gives the same bytes, for every physical type
// in the byte orders, float formats and code pages that change it. Each case
// is one field followed by a 1-byte sentinel field, so that the bytes a
// field writes are checked along with the field after it. Where the writer's
// rules make the bytes differ, the exact difference is asserted. Each case
// runs once at the top of the message and once inside a structure, which
// writes its plain fields itself.
#include "quillpluginfixture.h"

#include "datacnv.h"

using namespace quilltest;

namespace {

struct RoundTripCase {
    const char* what;
    QuillField field;
    std::string input;    // the field's bytes; the sentinel byte 0x7F follows
    std::string written = {};  // empty: the input itself; else the bytes (or error line) written
    int32_t codePage = 1208;
    wchar_t endian = L'B';
    wchar_t floatFormat = L'I';
    wchar_t packedOrder = L'B';
};

void runRoundTrips(const std::vector<RoundTripCase>& cases)
{
    for (const RoundTripCase& c : cases) {
        const bool isError = c.written.rfind("error ", 0) == 0;
        for (const bool inStructure : {false, true}) {
            // An error names the field's path, which R lengthens.
            if (inStructure && isError) continue;
            QuillDictBuilder b;
            b.codePage(c.codePage).endian(c.endian).floatFormat(c.floatFormat).packedByteOrder(c.packedOrder);
            QuillDictBuilder::Message& m = b.message(L"M");
            const int32_t r = inStructure ? m.add(QuillField::structure(L"R")) : 0;
            if (inStructure) {
                m.add(r, c.field);
                m.add(r, QuillField::binary(L"End", 1));
            } else {
                m.add(c.field);
                m.add(QuillField::binary(L"End", 1));
            }
            QuillSession s(b);
            const std::string input = c.input + '\x7F';
            const std::string expected = c.written.empty() ? input : isError ? c.written : c.written + '\x7F';
            EXPECT_EQ(s.roundTrip(input, b.messageId(m), b), expected) << c.what << (inStructure ? " in R" : "");
        }
    }
}

TEST(QuillFieldWriter, NumbersComeBackByteForByte)
{
    runRoundTrips({
        {"binary 1 byte signed", QuillField::binary(L"F", 1).sign(SIGN_SIGNED), bytes({0xFF})},
        {"binary 2 bytes unsigned", QuillField::binary(L"F", 2), bytes({0xFF, 0xFE})},
        {"binary 4 bytes signed", QuillField::binary(L"F", 4).sign(SIGN_SIGNED), bytes({0xFF, 0xFF, 0xFF, 0xFE})},
        {"binary 8 bytes signed", QuillField::binary(L"F", 8).sign(SIGN_SIGNED), bytes({0x80, 0, 0, 0, 0, 0, 0, 0})},
        {"binary little-endian", QuillField::binary(L"F", 2), bytes({0x34, 0x12}), "", 1208, L'L'},
        {"binary as a float", QuillField::binary(L"F", 2).sign(SIGN_SIGNED).decimals(2).logical(LT_FLOAT),
         bytes({0xFF, 0x9C})},
        {"binary as a decimal", QuillField::binary(L"F", 2).decimals(2).logical(LT_DECIMAL), bytes({0xFF, 0xFF})},
        {"packed signed with decimals", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).decimals(2),
         bytes({0x12, 0x34, 0x5D})},
        {"packed as an integer", QuillField::packed(L"F", 3).sign(SIGN_SIGNED).logical(LT_INTEGER),
         bytes({0x00, 0x12, 0x3C})},
        {"packed as a float", QuillField::packed(L"F", 2).sign(SIGN_SIGNED).decimals(1).logical(LT_FLOAT),
         bytes({0x12, 0x5C})},
        {"packed little-endian", QuillField::packed(L"F", 2).sign(SIGN_SIGNED), bytes({0x3C, 0x12}), "", 1208, L'B',
         L'I', L'L'},
        {"packed as a date", QuillField::packed(L"F", 5).logical(LT_DATETIME).format(L"yyyyMMdd"),
         bytes({0x02, 0x01, 0x90, 0x31, 0x5F})},
        {"zoned EBCDIC negative", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED), bytes({0xF1, 0xF2, 0xD3}), "", 500},
        {"zoned ASCII sign letters", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED).zonedSignLetters(), "12L"},
        {"zoned ASCII digits", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED), "12s"},
        {"zoned as an integer", QuillField::zoned(L"F", 3).logical(LT_INTEGER), "123"},
        {"zoned as a float", QuillField::zoned(L"F", 3).decimals(1).logical(LT_FLOAT), "125"},
        {"zoned as a date", QuillField::zoned(L"F", 8).logical(LT_DATETIME).format(L"yyyyMMdd"), "20190315"},
        {"IEEE 4 bytes", QuillField::floating(L"F", 4), bytes({0x3F, 0xC0, 0, 0})},
        {"IEEE 8 bytes", QuillField::floating(L"F", 8), bytes({0x40, 0x0A, 0, 0, 0, 0, 0, 0})},
        {"IEEE little-endian", QuillField::floating(L"F", 4), bytes({0, 0, 0xC0, 0x3F}), "", 1208, L'L'},
        {"hexadecimal float", QuillField::floating(L"F", 8), bytes({0xC1, 0x18, 0, 0, 0, 0, 0, 0}), "", 37, L'B',
         L'S'},
        // Below the normalised range a float is held unnormalised: written
        // so again, not as zero.
        {"hexadecimal 4 bytes below the normalised range", QuillField::floating(L"F", 4), bytes({0, 0, 0, 1}), "", 37,
         L'B', L'S'},
        {"hexadecimal 4 bytes below it, negative, little-endian", QuillField::floating(L"F", 4),
         bytes({0x01, 0x20, 0x03, 0x80}), "", 37, L'L', L'S'},
        {"hexadecimal 8 bytes below it", QuillField::floating(L"F", 8), bytes({0, 0, 0, 0, 0, 0x01, 0, 0x01}), "", 37,
         L'B', L'S'},
        {"IEEE 4 bytes subnormal", QuillField::floating(L"F", 4), bytes({0, 0, 0, 1})},
        {"IEEE 8 bytes subnormal", QuillField::floating(L"F", 8), bytes({0, 0, 0, 0, 0, 0, 0, 1})},
        // Its value, not its bytes: with the smallest exponent.
        {"hexadecimal 4 bytes below it, exponent above the smallest", QuillField::floating(L"F", 4),
         bytes({0x01, 0, 0, 0x01}), bytes({0, 0, 0, 0x10}), 37, L'B', L'S'},
        // Above it, an unnormalised hexadecimal float is written normalised.
        {"hexadecimal 4 bytes unnormalised", QuillField::floating(L"F", 4), bytes({0x41, 0x01, 0, 0}),
         bytes({0x40, 0x10, 0, 0}), 37, L'B', L'S'},
        // A signed zoned number is written with the preferred positive sign.
        {"zoned EBCDIC positive C sign", QuillField::zoned(L"F", 3).sign(SIGN_SIGNED), bytes({0xF1, 0xF2, 0xC3}),
         bytes({0xF1, 0xF2, 0xF3}), 500},
    });
}

TEST(QuillFieldWriter, SignsComeBackAsTheWriterPrefersThem)
{
    // The reader accepts every sign form; the writer writes the preferred
    // one: packed C (positive) and D (negative), F when unsigned; zoned F
    // when positive. A negative zero comes back as a positive zero.
    const QuillField packed = QuillField::packed(L"F", 2).sign(SIGN_SIGNED);
    const QuillField zoned = QuillField::zoned(L"F", 2).sign(SIGN_SIGNED).pad(L"0");
    runRoundTrips({
        {"packed C", packed, bytes({0x12, 0x3C})},
        {"packed D", packed, bytes({0x12, 0x3D})},
        {"packed F", packed, bytes({0x12, 0x3F}), bytes({0x12, 0x3C})},
        {"packed A", packed, bytes({0x12, 0x3A}), bytes({0x12, 0x3C})},
        {"packed E", packed, bytes({0x12, 0x3E}), bytes({0x12, 0x3C})},
        {"packed B", packed, bytes({0x12, 0x3B}), bytes({0x12, 0x3D})},
        {"packed negative zero", packed, bytes({0x00, 0x0D}), bytes({0x00, 0x0C})},
        {"unsigned packed C", QuillField::packed(L"F", 2), bytes({0x12, 0x3C}), bytes({0x12, 0x3F})},
        {"zoned F", zoned, bytes({0xF1, 0xF2}), "", 500},
        {"zoned C", zoned, bytes({0xF1, 0xC2}), bytes({0xF1, 0xF2}), 500},
        {"zoned D", zoned, bytes({0xF1, 0xD2}), "", 500},
        {"zoned negative zero", zoned, bytes({0xF0, 0xD0}), bytes({0xF0, 0xF0}), 500},
    });
}

TEST(QuillFieldWriter, TextsComeBackByteForByte)
{
    runRoundTrips({
        {"1-byte length prefix", QuillField::prefixed1(L"F"), bytes({3, 'A', 'B', 'C'})},
        {"2-byte length prefix", QuillField::prefixed2(L"F"), bytes({0, 2, 'A', 'B'})},
        {"2-byte prefix little-endian", QuillField::prefixed2(L"F"), bytes({2, 0, 'A', 'B'}), "", 1208, L'L'},
        // Characters, not bytes: the é takes two bytes but counts one.
        {"prefix in characters under UTF-8", QuillField::prefixed1(L"F").units(QUILL_LU_CHARACTERS),
         bytes({2, 0xC3, 0xA9, 'a'})},
        {"null-terminated", QuillField::nullTerminated(L"F"), bytes({'A', 'B', 0})},
        {"null-terminated UTF-16", QuillField::nullTerminated(L"F"), bytes({0, 'A', 0, 0}), "", 1200},
        {"left-justified", QuillField::fixedString(L"F", 4), "AB  "},
        {"not justified", QuillField::fixedString(L"F", 4).justify(L'N'), "AB  "},
        {"right-justified in characters",
         QuillField::fixedString(L"F", 5).units(QUILL_LU_CHARACTERS).justify(L'R'), "   AB"},
        {"byte padding", QuillField::fixedString(L"F", 4).pad(L"0x00"), bytes({'A', 'B', 0, 0})},
        {"EBCDIC", QuillField::fixedString(L"F", 3), bytes({0xC1, 0x81, 0x40}), "", 500},
        {"UTF-16 in characters", QuillField::fixedString(L"F", 2).units(QUILL_LU_CHARACTERS),
         bytes({0, 'A', 0, 'B'}), "", 1200},
        {"UTF-16 little-endian", QuillField::fixedString(L"F", 4), bytes({'A', 0, ' ', 0}), "", 1200, L'L'},
        {"as a date-time", QuillField::fixedString(L"F", 10).logical(LT_DATETIME).format(L"I"), "2019-03-15"},
        {"as an interval", QuillField::fixedString(L"F", 3).logical(LT_INTERVAL), "P1D"},
        // In bytes the padding always follows the text.
        {"right-justified in bytes", QuillField::fixedString(L"F", 4).justify(L'R'), "  AB", "AB  "},
        // Through the code page's byte table, or by the converter for a
        // unit the table has no byte for.
        {"EBCDIC 37 with a blank inside", QuillField::fixedString(L"F", 5), bytes({0xC1, 0x40, 0xC2, 0x40, 0x40}), "",
         37},
        {"Latin-1 above 0x7F", QuillField::fixedString(L"F", 2), bytes({0xE9, 0xFF}), "", 819},
        {"windows-1252 euro", QuillField::fixedString(L"F", 2), bytes({0x80, 'A'}), "", 1252},
        {"UTF-8 e acute", QuillField::fixedString(L"F", 4), bytes({0xC3, 0xA9, 'a', ' '})},
        {"a pad of its own", QuillField::fixedString(L"F", 4).pad(L"*"), "A***"},
        // Skipped bytes are written as the message set's padding byte (a
        // blank here), not as they were read.
        {"a skip byte on each side", QuillField::fixedString(L"F", 2).skip(1, 1), "-XY-", " XY "},
    });
}

TEST(QuillFieldWriter, BooleansBinaryAndTimesComeBack)
{
    runRoundTrips({
        {"true", QuillField::boolean(L"F", 1), bytes({0x01})},
        {"false", QuillField::boolean(L"F", 1), bytes({0x00})},
        {"bytes", QuillField::bytes(L"F", 3), bytes({0x01, 0x02, 0x03})},
        {"binary as a date", QuillField::bytes(L"F", 4).logical(LT_DATETIME).format(L"yyyyMMdd"),
         bytes({0x01, 0x34, 0x15, 0x43})},
        {"seconds", QuillField::seconds(L"F"), bytes({0, 0, 0, 0x3C})},
        {"milliseconds", QuillField::milliseconds(L"F"), bytes({0, 0, 0, 0, 0, 0, 0x05, 0xDC})},
    });
}

}  // namespace
