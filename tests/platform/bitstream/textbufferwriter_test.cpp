/*
 * Converts UTF-16 text to a code page and checks the bytes that arrive in an output buffer. Text
 * takes one of two paths: appendStr converts it at once, while text put into the pending string
 * waits for flush. writeStr overwrites bytes at a given byte offset and sends pending text out
 * first. A failure throws and leaves both the output and the pending text as they were.
 */
#include "bitstreammessages.h"
#include "bytebuffers.h"
#include "textbufferwriter.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

namespace {

void append(TextBufferWriter& writer, const VornWstring& text)
{
    writer.appendStr(text.c_str(), static_cast<int32_t>(text.length()));
}

TEST(TextBufferWriter, AppendsTextInEveryKindOfCodePage)
{
    for (const CodePageCase& c : TEXT_CASES) {
        SCOPED_TRACE(c.ccsid * 10 + c.byteOrder);
        ByteOutput out;
        TextBufferWriter writer(&out, c.ccsid, c.byteOrder);
        EXPECT_EQ(c.ccsid, writer.getCodepage());
        EXPECT_EQ(c.byteOrder, writer.getByteOrder());
        EXPECT_EQ(c.width, writer.getConverter()->getMinBytesPerChar());
        // The text is the one the reader tests expect from the same table, so the two directions
        // are held to the same bytes.
        append(writer, W(L"A\u00e91"));
        EXPECT_EQ(c.bytes, hex(out.data));
    }
    ByteOutput out;
    TextBufferWriter utf8(&out, 1208, 2);
    // One character for each UTF-8 length, from 1 to 4 bytes. The last is a surrogate pair that
    // must become a single 4-byte sequence.
    append(utf8, W(L"A\u00e9\u20ac\U0001F600"));
    EXPECT_EQ("41 C3 A9 E2 82 AC F0 9F 98 80", hex(out.data));
}

// UTF-8 copies ASCII as it stands and converts the rest: the bytes are the
// same either way, and a unit that has no UTF-8 form still fails the whole
// text with nothing appended.
TEST(TextBufferWriter, Utf8TextWithAndWithoutUnitsBeyondAscii)
{
    struct Case {
        const wchar_t* text;
        const char* bytes;
    } cases[] = {
        {L"ab+:'", "61 62 2B 3A 27"},
        {L"\u007f\u0080", "7F C2 80"},
        {L"ab\u00e9c", "61 62 C3 A9 63"},
        {L"\u20acab", "E2 82 AC 61 62"},
    };
    for (const Case& c : cases) {
        ByteOutput out;
        TextBufferWriter writer(&out, 1208, 1);
        append(writer, W(c.text));
        EXPECT_EQ(c.bytes, hex(out.data)) << hex(out.data);
    }
    ByteOutput out;
    TextBufferWriter writer(&out, 1208, 2);
    // D800 is a high surrogate that needs a low one after it, and 'c' is not one. "ab" could be
    // copied before the problem is met, yet must not reach the output.
    const unsigned short lone[] = {'a', 'b', 0xD800, 'c'};
    try {
        writer.appendStr(lone, 4);
        ADD_FAILURE() << "no exception";
    } catch (const VornConversionException& e) {
        EXPECT_EQ(CP_CONV_UNMAPPABLE_TEXT, e.messageNumber());
    }
    EXPECT_TRUE(out.data.empty());

    // Moved to another output, the writer writes there from then on.
    ByteOutput other;
    append(writer, W(L"x"));
    writer.setOutputBuffer(&other);
    append(writer, W(L"y\u00e9"));
    EXPECT_EQ("78", hex(out.data));
    EXPECT_EQ("79 C3 A9", hex(other.data));
}

TEST(TextBufferWriter, FlushConvertsThePendingTextOnce)
{
    ByteOutput out;
    TextBufferWriter writer(&out, 37, 2);
    writer.flush();
    EXPECT_EQ(0, out.reserves);  // nothing pending: nothing converted

    writer.getPendingText().appendInternal(W(L"ab").c_str(), 2, 0);
    append(writer, W(L"X"));  // direct: goes out before the pending text
    writer.getPendingText().appendInternal(W(L"c").c_str(), 1, 0);
    writer.flush();
    // E7 is "X" and 81 82 83 are "abc": the two pending pieces were collected around the direct
    // append and went out together. That makes two reserves, one for the append and one for the
    // flush.
    EXPECT_EQ("E7 81 82 83", hex(out.data));
    EXPECT_EQ(2, out.reserves);
    EXPECT_EQ(0u, writer.getPendingText().length());
    EXPECT_EQ(TextBufferWriter::DEFAULT_RESERVE, writer.getThreshold());
    writer.flush();
    EXPECT_EQ(2, out.reserves);
}

TEST(TextBufferWriter, FailedFlushKeepsThePendingText)
{
    ByteOutput out;
    TextBufferWriter writer(&out, 819, 2);
    // Code page 819 has no euro sign. The "a" before it could be converted, but the text has to
    // stay pending as a whole.
    writer.getPendingText().appendInternal(W(L"a\u20ac").c_str(), 2, 0);
    try {
        writer.flush();
        FAIL();
    } catch (const VornConversionException& e) {
        EXPECT_EQ(CP_CONV_UNMAPPABLE_TEXT, e.messageNumber());
    }
    EXPECT_EQ(u8"a\u20ac", U8(writer.getPendingText()));
    EXPECT_TRUE(out.data.empty());
}

TEST(TextBufferWriter, WritesOverBytesAlreadyWritten)
{
    ByteOutput out;
    TextBufferWriter writer(&out, 1200, 1);
    append(writer, W(L"#000x"));
    const VornWstring digits = W(L"42");
    // The last argument is a byte offset, not a character index: at 2 bytes per character, offset
    // 4 is the third character, and "42" covers bytes 4 to 7.
    writer.writeStr(digits.c_str(), 2, 4);
    EXPECT_EQ("23 00 30 00 34 00 32 00 78 00", hex(out.data));
    writer.writeStr(digits.c_str(), 2, 6);  // up to the last byte
    EXPECT_EQ("23 00 30 00 34 00 34 00 32 00", hex(out.data));

    // A placeholder still pending when it is filled in.
    writer.getPendingText().appendInternal(W(L"00ab").c_str(), 4, 0);
    // Offset 10 is where the 10 bytes written so far end. The pending "00ab" must go out first,
    // making 18 bytes, for there to be something at 10 to overwrite.
    writer.writeStr(digits.c_str(), 2, 10);
    EXPECT_EQ("23 00 30 00 34 00 34 00 32 00 34 00 32 00 61 00 62 00", hex(out.data));
    EXPECT_EQ(0u, writer.getPendingText().length());
}

TEST(TextBufferWriter, OutputFailuresThrow)
{
    struct Case {
        const char* what;
        uint32_t number;
    };
    const VornWstring digits = W(L"42");
    ByteOutput out;
    TextBufferWriter writer(&out, 1252, 2);
    append(writer, W(L"abc"));
    const auto expectThrow = [](uint32_t number, auto action) {
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const VornConversionException& e) {
            EXPECT_EQ(number, e.messageNumber());
        }
    };
    // The output holds 3 bytes, and two more at offset 2 would end at 4. writeStr replaces bytes
    // and does not extend the output.
    expectThrow(CP_TXTBUF_OUTPUT_ERROR, [&] { writer.writeStr(digits.c_str(), 2, 2); });   // past the end
    expectThrow(CP_TXTBUF_OUTPUT_ERROR, [&] { writer.writeStr(digits.c_str(), 1, -1); });
    expectThrow(CP_TXTBUF_INVALID_LENGTH, [&] { writer.appendStr(digits.c_str(), -1); });
    // A null pointer with a length above zero is reported as an invalid length.
    expectThrow(CP_TXTBUF_INVALID_LENGTH, [&] { writer.appendStr(nullptr, 3); });
    out.refuseCommit = true;
    expectThrow(CP_TXTBUF_OUTPUT_ERROR, [&] { writer.appendStr(digits.c_str(), 2); });
    // Neither the overwrites nor the refused commit left a trace in the output.
    EXPECT_EQ("abc", std::string(out.data.begin(), out.data.end()));

    // This kind of output is refused for overwriting and for appending alike.
    AppendOnlyOutput appendOnly;
    TextBufferWriter plain(&appendOnly, 1252, 2);
    expectThrow(CP_TXTBUF_OUTPUT_ERROR, [&] { plain.writeStr(digits.c_str(), 2, 0); });
    expectThrow(CP_TXTBUF_OUTPUT_ERROR, [&] { plain.appendStr(digits.c_str(), 2); });
    // refuseCommit is still set, so this call could not succeed if an empty text were committed.
    writer.appendStr(digits.c_str(), 0);  // nothing to do, nothing asked of the buffer
}

}  // namespace
