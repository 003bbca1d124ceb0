// The field reader (one simple element at the parse offset into a typed
// value, by its row's physical and logical types) and the null checks that
// run before it.
#include "quillworker.h"

#include "bitstreammessages.h"
#include "cpbase64converter.h"
#include "cpunicodeconverter.h"
#include "datacnverrors.h"
#include "quilltrace.h"
#include "textbufferreader.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Sign characters of zoned decimals: groups of ten standing for the digits
// 0 to 9 with their sign.
const unsigned short EBCDIC_POSITIVE_SIGNS[] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    '{', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
    0x00B5, '~', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    '\\', 0x00F7, 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 0};
// Holds the minus counterparts of the table above in the same grouping, so a character's position
// modulo 10 is its digit. The closing 0 ends the list, because zonedSigns hands out the bare
// pointer without a count.
const unsigned short EBCDIC_NEGATIVE_SIGNS[] = {
    '}', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R',
    0x00A2, 0x00A3, 0x00A5, 0x00B7, 0x00A9, 0x00A7, 0x00B6, 0x00BC, 0x00BD, 0x00BE, 0};
// The position is the digit: 'C' stands at index 3 and means a positive 3, as 'L' at the same
// index of the next table means a negative 3.
const unsigned short LETTER_POSITIVE_SIGNS[] = {'{', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0};
const unsigned short LETTER_NEGATIVE_SIGNS[] = {'}', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 0};
const unsigned short DIGIT_POSITIVE_SIGNS[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0};
const unsigned short DIGIT_NEGATIVE_SIGNS[] = {'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 0};

// The whole part of a non-negative decimal text ([-]digits[.digits]) as an
// unsigned 64-bit number (the fraction dropped, as an integer field drops
// it); false for a negative number or one past 2^64 - 1.
bool wholeUnsigned(const PWFData& decimal, unsigned long long& value)
{
    // The text is walked by pointer and length, so it needs no terminator. A negative length is
    // raised to 0, which makes the range empty instead of letting end fall before p.
    const unsigned short* p = decimal.getStringValue();
    const unsigned short* end = p + std::max(decimal.getStringLength(), int32_t{0});
    // An empty text is refused as well as a negative one, so a decimal without content never turns
    // into the number 0.
    if (p == end || *p == '-') return false;
    value = 0;
    // The loop ends at the first unit that is no digit, normally the decimal point: "12.75" gives
    // 12, cut and not rounded.
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = *p - '0';
        // The test comes before the multiplication, which would wrap silently. With value
        // 1844674407370955161 a next digit 5 passes and gives 2^64 - 1, while a 6 lowers the limit
        // to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// An integer field's number past 2^63 - 1, which the converter's 64-bit
// reading refuses (failed, its range error): read again as a decimal by
// decimalOf, as the unsigned value the field holds, up to 2^64 - 1.
// Anything else passes the converter's failure on.
template <class Read, class ReadDecimal>
PWFData wideInteger(Read read, ReadDecimal decimalOf)
{
    // The normal reading is tried first, so the second conversion costs something only for the
    // rare number that is too large.
    try {
        return read();
    } catch (const VornConversionException& e) {
        // Any other conversion error, such as a bad digit, leaves here unchanged; only the range
        // error can mean a valid number that needs the unsigned form.
        if (e.messageNumber() != DC_VALUE_OUT_OF_RANGE) throw;
        unsigned long long value = 0;
        // The bare throw passes on the range error caught above, so a number below -2^63 or past
        // 2^64 - 1 is reported just as the converter reported it. An error raised by decimalOf
        // itself replaces it.
        if (!wholeUnsigned(decimalOf(), value)) throw;
        // The cast keeps the 64 bits and the flag says how to read them: 9223372036854775808
        // becomes the bit pattern of -2^63, marked as unsigned.
        return PWFData(static_cast<long long>(value), true);
    }
}

// ICU's units are char16_t; ours are unsigned short.
const UChar* uchars(const unsigned short* text) { return reinterpret_cast<const UChar*>(text); }

// A boolean representation matches length bytes of the field only when it
// is that long within its 12 bytes.
bool sameRepresentation(const unsigned char* bytes, int32_t length, const QUILL_BOOL_REP& rep)
{
    // The length is tested before memcmp so that a longer field can't read past the
    // representation's bytes. A length of 0 matches whatever the representation holds, so the
    // order in which the caller tries them then decides.
    return length >= 0 && length <= QUILL_BOOL_REP_BYTES && std::memcmp(bytes, rep.bytes, static_cast<size_t>(length)) == 0;
}

// The row's null value, ended by a 0 unit even when it fills all 64 units.
struct NullValueText {
    explicit NullValueText(const QUILL_ROW_INFO& row)
    {
        // The row's text has no terminator when it fills its slot, so the search for one is
        // bounded by the slot's size.
        const unsigned int n = VornWstring::stringLength(row.NullValue, QUILL_NULL_VALUE_UNITS);
        std::memcpy(units, row.NullValue, n * sizeof(unsigned short));
        units[n] = 0;
    }
    // One unit more than the row's slot, which leaves room for the terminator at index n even when
    // n is QUILL_NULL_VALUE_UNITS.
    unsigned short units[QUILL_NULL_VALUE_UNITS + 1];
};

}  // namespace

// Returns its results through the two pointers, which refer to static tables and so stay valid
// after the call. Both must come from the same choice: a positive table of one set with a negative
// table of another would misread signs.
void QuillWorker::zonedSigns(bool ebcdic, bool letters, const unsigned short*& positive,
                             const unsigned short*& negative)
{
    // An EBCDIC code page has its own tables whatever ZonedSignLetters says.
    positive = ebcdic ? EBCDIC_POSITIVE_SIGNS : letters ? LETTER_POSITIVE_SIGNS : DIGIT_POSITIVE_SIGNS;
    negative = ebcdic ? EBCDIC_NEGATIVE_SIGNS : letters ? LETTER_NEGATIVE_SIGNS : DIGIT_NEGATIVE_SIGNS;
}

// --- positions ---------------------------------------------------------------------------

void QuillWorker::readBufferOverflow() const
{
    // The error carries getBufferData's name in place of this function's own, so a log reader
    // finds the read that ran past the input.
    VORN_THROW(VornParserException, this, "QuillWorker::getBufferData", E_RekP_REKQuillReadBufferOverflow,
               "Quill Read Buffer Overflow", 0, "QuillWorker::getBufferData", VornWstring(getTraceElementName()));
}

// The parse offset is kept within 0 and the input's length, both included: with 100 bytes, 103
// becomes 100. Passing the end is therefore no error here; it shows when the next read asks for
// bytes that are not there. The 64-bit parameter lets callers add a start and a length without
// overflow.
void QuillWorker::setOffset(int64_t offset)
{
    BitstreamBufferReader& reader = *iBufferReader;
    reader.offset = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(offset, 0), reader.length));
}

// Moves forward to the next multiple of byteAlign, or stays put when already on one. Multiples
// count from the start of the input buffer, not from the start of the message or its parent.
void QuillWorker::alignOffset(int32_t byteAlign)
{
    // 0 (or below) asks for no alignment, as 1 does.
    if (byteAlign <= 1 || !iBufferReader) return;
    const int64_t current = iBufferReader->offset;
    // Rounding up by mask needs a power of two: offset 5 with alignment 4 gives (5 + 3) & ~3 = 8,
    // and offset 8 stays 8.
    setOffset((current + byteAlign - 1) & ~static_cast<int64_t>(byteAlign - 1));
}

// Turns a length in the row's units into bytes. False means that the count can't be converted by
// multiplication; bytes is then left as it was, and the caller has to let the text reader walk the
// characters and measure how far it got.
bool QuillWorker::getByteLen(int32_t unit, int64_t count, int64_t& bytes)
{
    static const char* const function = "QuillWorker::getByteLen";
    if (quillTraceActive())
        VornLog::FastEntryItem(this, function, true) << unit << static_cast<long long>(count) << VornLog::FastItem::end;
    bool known = true;
    switch (unit) {
    case QUILL_LU_BYTES: bytes = count; break;
    case QUILL_LU_CHARACTERS: {
        const CPUnicodeConverter* c = iTextReader ? iTextReader->getConverter() : nullptr;
        // Multiplying works only where each character takes the same number of bytes, which is
        // accepted for these two converter types alone: 10 characters of 2 bytes give 20. Without
        // a text reader or converter the answer is also "not known".
        if (c && (c->getType() == 0 || c->getType() == 1)) bytes = static_cast<int64_t>(c->getMinBytesPerChar()) * count;
        else known = false;
        break;
    }
    // Code units have a fixed size in a given code page, so this case is known even where a
    // character may take several units.
    case QUILL_LU_CODE_UNITS: bytes = static_cast<int64_t>(getCodePageMinByteSize()) * count; break;
    // The count is ignored: the field takes what is left from the current offset, so the offset
    // must already be aligned and past any length prefix.
    case QUILL_LU_REST: bytes = iBufferReader ? iBufferReader->length - iBufferReader->offset : 0; break;
    default: QUILL_INTERNAL_ERROR(this, function, "Invalid string unit type.", unit);
    }
    if (quillTraceActive())
        VornLog::FastExitItem(this, function, true) << known << static_cast<long long>(bytes) << VornLog::FastItem::end;
    return known;
}

// Looks at the rest of the input without moving the parse offset. At or past the end, or with no
// parse in progress, the result is a default PWFData and not a binary value of length 0.
PWFData QuillWorker::GetRemainingBitstream() const
{
    const BitstreamBufferReader* reader = iBufferReader.get();
    if (!reader || !reader->data || reader->offset >= reader->length) return PWFData();
    return PWFData(reader->data + reader->offset, reader->length - reader->offset, LT_BINARY, OWN_BORROW);
}

// Left justification is the default for any letter other than R and N, so an unset or unknown
// StringJust leads to trailing padding being trimmed.
EJustification QuillWorker::GetQuillJustification(const QUILL_ROW_INFO* row)
{
    switch (row->StringJust) {
    case 'R': return JUST_RIGHT;
    case 'N': return JUST_NONE;
    default: return JUST_LEFT;
    }
}

// --- the field reader --------------------------------------------------------------------

void QuillWorker::ReadDataFromBitstream(const QUILL_ROW_INFO* row, PWFData& value, int32_t length)
{
    // The trace and error records in readField carry this method's name, because callers know the
    // read by it.
    value = readField(row, length);
}

// Each kind of field returns its value where it is made: a value built once
// and not assigned again is the cheaper half of every field.
PWFData QuillWorker::readField(const QUILL_ROW_INFO* row, int32_t length)
{
    static const char* const function = "QuillWorker::ReadDataFromBitstream";
    if (quillTraceActive()) VornLog::FastEntryItem(this, function, true) << length << VornLog::FastItem::end;
    QuillExitRecord exitRecord(this, function);
    if (!iBufferReader || !iTextReader) QUILL_INTERNAL_ERROR(this, function, "No parse in progress.");
    // Alignment has to come before any bytes are taken or the remaining length is measured. A null
    // check that found no null has put the offset back before the alignment, so it is done again
    // here.
    alignOffset(row->ByteAlign);
    const DataCnv& c = converter();
    const int32_t n = row->FieldLength;
    const ESign sign = static_cast<ESign>(row->SignedField);
    const int32_t places = row->VirtDecPoint;
    const unsigned short* format = row->FormatString;
    const int32_t type = row->LogicalType;
    // Shared by the physical types that accept only some logical types. The row is named by its
    // tag, and the refused logical type goes along as the number.
    auto invalidLogical = [&](const char* text) {
        QUILL_INTERNAL_ERROR(this, function, text, VornWstring(getTraceTextForID(row->TagId)), type);
    };

    switch (row->PhysicalType) {
    case QUILL_PT_BINARY_INTEGER: {
        if (type != LT_INTEGER && type != LT_FLOAT && type != LT_DECIMAL)
            invalidLogical("Invalid logical for integer physical type.");
        const unsigned char* b = getBufferData(n);
        if (type == LT_INTEGER) {
            // Eight unsigned bytes hold numbers past 2^63 - 1: those are
            // unsigned values.
            if (sign != SIGN_NONE || n != 8) return PWFData(c.IntToInt64(b, n, sign));
            const unsigned long long u = c.UIntToUInt64(b, n);
            // Only a number past 2^63 - 1 is marked unsigned: eight bytes of 0xFF give 2^64 - 1
            // with the flag, while 5 in the same field stays an ordinary signed value.
            return PWFData(static_cast<long long>(u), u > static_cast<unsigned long long>(INT64_MAX));
        }
        if (type == LT_FLOAT) return PWFData(c.IntToDbl(b, n, places, sign));
        return c.IntToDec(b, n, places, sign);  // signed when the row says so
    }
    case QUILL_PT_EXTERNAL_DECIMAL: {
        if (type != LT_INTEGER && type != LT_FLOAT && type != LT_DATETIME && type != LT_DECIMAL)
            invalidLogical("Invalid logical for external decimal physical type.");
        const unsigned char* b = getBufferData(n);
        // Zoned fields fall back to right justification, where GetQuillJustification falls back to
        // left. Using that method here would change which side's padding the converter strips.
        const EJustification just = row->StringJust == 'L' ? JUST_LEFT : JUST_RIGHT;
        const bool letters = row->ZonedSignLetters != 0;
        const unsigned short* positive = nullptr;
        const unsigned short* negative = nullptr;
        zonedSigns(c.IsCcsidEBCDIC(), letters, positive, negative);
        const bool padIsChar = row->StringPadIsChar != 0;
        if (type == LT_INTEGER)
            return wideInteger(
                [&] {
                    return PWFData(
                        c.ExtDecToInt64(b, n, sign, just, row->StringPad, padIsChar, letters, positive, negative));
                },
                [&] {
                    // Converts the same bytes again; the offset already moved once when b was
                    // fetched and must not move a second time. The 0 stands where the other
                    // conversions pass places, so the virtual decimal point doesn't enter an
                    // integer reading.
                    return c.ExtDecToDec(b, n, 0, sign, just, row->StringPad, padIsChar, letters, positive, negative);
                });
        if (type == LT_FLOAT)
            return PWFData(
                c.ExtDecToDbl(b, n, places, sign, just, row->StringPad, padIsChar, letters, positive, negative));
        PWFData decimal =
            c.ExtDecToDec(b, n, places, sign, just, row->StringPad, padIsChar, letters, positive, negative);
        // A date in a numeric field goes through its decimal text, whose digits are then matched
        // against the row's format.
        if (type == LT_DATETIME) return PWFData(c.StrToDateTime(decimal.getStringValue(), format, -1));
        return decimal;
    }
    case QUILL_PT_FLOAT: return PWFData(c.FltToDbl(getBufferData(n), n));
    case QUILL_PT_PACKED_DECIMAL: {
        if (type != LT_INTEGER && type != LT_FLOAT && type != LT_DATETIME && type != LT_DECIMAL)
            invalidLogical("Invalid logical for packed decimal physical type.");
        const unsigned char* b = getBufferData(n);
        // The byte order of packed decimals is a project setting and not a property of the row, so
        // it is the same for all rows of a descriptor.
        const EEndian order = getProjPackedDecimalEndian();
        if (type == LT_INTEGER)
            return wideInteger([&] { return c.PckdDecToPWFInt64(b, n, order, places, sign); },
                               [&] { return c.PckdDecToDec(b, n, order, places, sign); });
        if (type == LT_FLOAT) return PWFData(c.PckdDecToDbl(b, n, order, places, sign));
        if (type == LT_DATETIME) return PWFData(c.PckdDecToDateTime(b, n, order, places, sign, format));
        return c.PckdDecToDec(b, n, order, places, sign);
    }
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
    case QUILL_PT_NULL_TERMINATED:
    case QUILL_PT_FIXED_LENGTH: {
        // A text is handed on as it is made, not copied.
        if (type != LT_DATETIME && type != LT_INTERVAL) return readText(row, length);
        PWFData text = readText(row, length);
        if (type == LT_DATETIME) return PWFData(c.StrToDateTime(text.getStringValue(), format, -1));
        if (type == LT_INTERVAL) return PWFData(c.StrToInterval(text.getStringValue(), -1));
        return text;
    }
    case QUILL_PT_BOOLEAN: {
        const unsigned char* b = getBufferData(n);
        const QUILL_PROJECT_INFO& settings = projectSettings();
        // False is tried before true, so if both representations agree over the field's length the
        // value is false. The null representation is not known here: CheckBitstreamforLiteralValue
        // has to test for it first, or such a field ends in the error below.
        if (sameRepresentation(b, n, settings.BoolFalseRep)) return PWFData(false);
        if (sameRepresentation(b, n, settings.BoolTrueRep)) return PWFData(true);
        VORN_THROW(VornParserException, this, function, CP_QUILL_INVALID_BOOLEAN_VALUE, "Quill invalid boolean value", 0,
                   function, VornWstring(getTraceTextForID(row->TagId)), CPUtils::binaryDump(b, n));
    }
    case QUILL_PT_BINARY:
        if (type == LT_BINARY) {
            // A negative FieldLength means that the caller supplies the length at run time. The
            // rest-of-input unit overrides both and is measured after the alignment above.
            int64_t count = n < 0 ? length : n;
            if (row->LengthUnits == QUILL_LU_REST) count = iBufferReader->length - iBufferReader->offset;
            if (count > INT32_MAX) count = -1;  // fails in getBufferData
            const int32_t bytes = static_cast<int32_t>(count);
            return PWFData(getBufferData(bytes), bytes, LT_BINARY, OWN_COPY);
        }
        if (type == LT_DATETIME) return PWFData(c.BinaryToDateTime(getBufferData(n), n, format));
        invalidLogical("Invalid logical for binary physical type.");
        break;
    // Seconds and milliseconds are read as signed whatever SignedField says, so moments before the
    // time base can be expressed.
    case QUILL_PT_SECONDS: return PWFData(c.SecondsToDateTime(c.IntToInt32(getBufferData(n), n, SIGN_SIGNED), format));
    case QUILL_PT_MILLISECONDS:
        return PWFData(c.MilliSecondsToDateTime(c.IntToInt64(getBufferData(n), n, SIGN_SIGNED), format));
    default: break;
    }
    QUILL_INTERNAL_ERROR(this, function, "Invalid physical type.", VornWstring(getTraceTextForID(row->TagId)),
                         row->PhysicalType);
}

// Sorts a row once by what readField would do with it, so that simple fields can skip its checks.
// A shortcut may be named only if it gives the same value as readField; every doubtful or invalid
// combination goes to READ_FIELD, which also raises the errors.
QuillWorker::DirectRead QuillWorker::directReadOf(const QUILL_ROW_INFO& row)
{
    // An aligned field moves the offset first, as readField does it.
    if (row.ByteAlign > 1) return READ_FIELD;
    switch (row.PhysicalType) {
    case QUILL_PT_BINARY_INTEGER:
        // Eight unsigned bytes may hold an unsigned value past 2^63 - 1.
        return row.LogicalType == LT_INTEGER && (row.SignedField != SIGN_NONE || row.FieldLength != 8) ? READ_INTEGER
                                                                                                      : READ_FIELD;
    // No logical type is asked for because readField doesn't ask either: a float field always
    // yields a double.
    case QUILL_PT_FLOAT: return READ_FLOAT;
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
    case QUILL_PT_NULL_TERMINATED:
    case QUILL_PT_FIXED_LENGTH:
        // Dates and intervals need a second conversion of the text, which only readField does.
        return row.LogicalType == LT_DATETIME || row.LogicalType == LT_INTERVAL ? READ_FIELD : READ_TEXT;
    default: return READ_FIELD;
    }
}

// Reads a field by the shortcut that directReadOf chose. The value of how must belong to this very
// row, since the shortcuts repeat neither the alignment nor the check of the logical type.
PWFData QuillWorker::readDirectOther(const QUILL_ROW_INFO* row, DirectRead how)
{
    // Traced, or outside a parse, readField writes its records and reports.
    if (how == READ_FIELD || quillTraceActive() || !iBufferReader || !iTextReader) return readField(row, 0);
    const int32_t n = row->FieldLength;
    switch (how) {
    case READ_INTEGER:
        return PWFData(converter().IntToInt64(getBufferData(n), n, static_cast<ESign>(row->SignedField)));
    case READ_FLOAT: return PWFData(converter().FltToDbl(getBufferData(n), n));
    default: break;
    }
    // readText's fixed-length text of n bytes through the byte table.
    if (row->PhysicalType == QUILL_PT_FIXED_LENGTH && row->LengthUnits == QUILL_LU_BYTES) {
        unsigned short units[kDirectTextUnits];
        const int32_t start = iBufferReader->offset;
        // A plain fixed-length byte field is tried here to save the general set-up in readText.
        // readDirectText itself checks the length and the input's end, so a negative or overlong n
        // comes back as -1.
        const int32_t kept = readDirectText(row, start, n, units);
        if (kept >= 0) {
            // The offset moves by the whole field, not by the units kept: a 10-byte field holding
            // "AB" and padding still advances 10.
            setOffset(static_cast<int64_t>(start) + n);
            return PWFData(units, kept, LT_STRING);
        }
    }
    // The offset is still at the field's start after a refused attempt, so readText can begin anew
    // and report any error. The 0 is the run-time length, which counts only where FieldLength is
    // negative.
    return readText(row, 0);
}

// The text of a field of physical type 5 to 8 at the parse offset, which
// moves past it (not beyond the input).
PWFData QuillWorker::readText(const QUILL_ROW_INFO* row, int32_t length)
{
    static const char* const function = "QuillWorker::ReadDataFromBitstream";
    // Kept as the base for the final move: the text reader works on its own iOffset, and the parse
    // offset is set from start plus the bytes used.
    const int32_t start = iBufferReader->offset;
    int64_t took = 0;
    if (row->PhysicalType == QUILL_PT_LENGTH_PREFIXED_1 || row->PhysicalType == QUILL_PT_LENGTH_PREFIXED_2) {
        PWFData value;
        const int64_t count = readLengthPrefix(row);
        // The prefix has been consumed by now, so from is the text's first byte while start still
        // points at the prefix.
        const int32_t from = iBufferReader->offset;
        int64_t bytes = 0;
        if (getByteLen(row->LengthUnits, count, bytes)) {
            // The sum is formed in 64 bits, so a large length can't wrap round and pass the test
            // against the input's end.
            if (bytes < 0 || from + bytes > iBufferReader->length)
                VORN_THROW(VornRecoverableException, this, function, CP_TXTBUF_INPUT_DATA_TOO_SHORT,
                           "RUR Text Buffer Input Data Too Short", static_cast<long long>(from),
                           static_cast<long long>(from + bytes));
            value = iTextReader->getString(from, static_cast<int32_t>(from + bytes), false);
            // Counts prefix and text together: a 2-byte prefix with 10 bytes of text takes 12. The
            // text isn't trimmed, since the prefix already gives its exact length.
            took = (from - start) + bytes;
        } else {
            // The byte length isn't known in advance, so the reader is placed on the text and
            // asked for count characters; the distance its iOffset travels is the field's size.
            iTextReader->iOffset = from;
            if (!iTextReader->getStringSection(value, static_cast<int32_t>(count), true, -1))
                VORN_THROW(VornParserException, this, function, E_RekP_REKQuillReadBitstreamError,
                           "Quill Read Bitsteam Error", 1, function);
            took = iTextReader->iOffset - start;
        }
        setOffset(start + took);
        return value;
    }
    if (row->PhysicalType == QUILL_PT_NULL_TERMINATED) {
        PWFData value;
        iTextReader->iOffset = start;
        if (!iTextReader->getStringSection(value, -1, true, -1))
            VORN_THROW(VornParserException, this, function, E_RekP_REKQuillReadBitstreamError,
                       "Quill Read Bitsteam Error", 2, function);
        // The terminated text ends where the reader stopped, so its iOffset becomes the parse
        // offset.
        setOffset(iTextReader->iOffset);
        return value;
    }
    const int64_t count = row->FieldLength < 0 ? length : row->FieldLength;
    int64_t bytes = 0;
    const bool known = getByteLen(row->LengthUnits, count, bytes);
    unsigned short units[kDirectTextUnits];
    // Tries the byte table first. On -1 nothing has moved and the general reader below takes the
    // field, so the two ways must agree on both the text and the trimming.
    const int32_t direct = known ? readDirectText(row, start, bytes, units) : -1;
    if (direct >= 0) {
        setOffset(start + bytes);
        return PWFData(units, direct, LT_STRING);
    }
    VornWstring text;
    if (known) {
        if (bytes < 0 || start + bytes > iBufferReader->length ||
            !iTextReader->getPWFString(text, start, static_cast<int32_t>(start + bytes), false))
            VORN_THROW(VornRecoverableException, this, function, CP_TXTBUF_INPUT_DATA_TOO_SHORT,
                       "RUR Text Buffer Input Data Too Short", 3, function);
        // Set before the trimming, because the offset has to pass the padding too.
        took = bytes;
    } else {
        iTextReader->iOffset = start;
        if (count > INT32_MAX || !iTextReader->getPWFStringSection(text, static_cast<int32_t>(count), true, -1))
            VORN_THROW(VornParserException, this, function, E_RekP_REKQuillReadBitstreamError,
                       "Quill Read Bitsteam Error", 4, function);
        took = iTextReader->iOffset - start;
    }
    const EJustification just = GetQuillJustification(row);
    if (just != JUST_NONE) DataCnv::TrimData(text, TRIM_PADDING, just, row->StringPad, row->StringPadIsChar != 0);
    setOffset(start + took);
    return PWFData(text, LT_STRING);
}

// Decodes and trims in one pass into units, which must have room for kDirectTextUnits. Returns the
// number of units kept, 0 for a field of padding only, or -1 when the general reader has to do it.
// It neither moves the offset nor raises an error.
int32_t QuillWorker::readDirectText(const QUILL_ROW_INFO* row, int32_t start, int64_t bytes, unsigned short* units)
{
    // These tests come first because the loop below reads and writes without further bounds
    // checks; they also make the narrowing of bytes to 32 bits lossless.
    if (bytes < 0 || bytes > kDirectTextUnits || start + bytes > iBufferReader->length || !iBufferReader->data)
        return -1;
    // The table maps one byte to one unit, so it can be used only when the current converter
    // allows that; use says whether it does.
    if (!iDirectRead.use(iTextReader->getConverter())) return -1;
    const uint32_t* table = iDirectRead.units;
    const unsigned char* in = iBufferReader->data + start;
    const int32_t n = static_cast<int32_t>(bytes);
    const EJustification just = GetQuillJustification(row);
    const uint32_t pad = row->StringPad;
    // Left-justified text loses its trailing padding, right-justified text
    // its leading padding (as DataCnv::TrimData trims them).
    bool leading = just == JUST_RIGHT;
    int32_t kept = 0;
    int32_t beforePadding = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t u = table[in[i]];
        // A byte without a single unit of its own gives up the whole attempt, even after some
        // units were written, and leaves its treatment to the general reader.
        if (u == DirectCodePage::NO_UNIT) return -1;
        if (leading) {
            // Skips padding only until the first other character. In a right-justified "  A " the
            // two leading blanks go and the trailing one stays.
            if (u == pad) continue;
            leading = false;
        }
        units[kept++] = static_cast<unsigned short>(u);
        // Remembers the length up to the last unit that isn't padding, so inner padding survives:
        // left-justified "A B  " ends with kept 5 and beforePadding 3.
        if (u != pad) beforePadding = kept;
    }
    // Without justification kept covers the whole field, and for right justification the leading
    // padding was never stored, so kept is right for both.
    return just == JUST_LEFT ? beforePadding : kept;
}

// --- text for the null checks --------------------------------------------------------------

void QuillWorker::readCountedText(const QUILL_ROW_INFO* row, int64_t count, bool stopAtNull, VornWstring& text,
                                  int64_t& bytes, int32_t step, const char* function)
{
    // The text is read ahead of the parse offset, which stays where it is; bytes tells the caller
    // how far to move if the field turns out to be null.
    const int32_t from = iBufferReader->offset;
    if (getByteLen(row->LengthUnits, count, bytes)) {
        if (bytes < 0 || from + bytes > iBufferReader->length ||
            !iTextReader->getPWFString(text, from, static_cast<int32_t>(from + bytes), false))
            VORN_THROW(VornRecoverableException, this, function, CP_TXTBUF_INPUT_DATA_TOO_SHORT,
                       "RUR Text Buffer Input Data Too Short", static_cast<long long>(from),
                       static_cast<long long>(from + bytes));
        return;
    }
    // stopAtNull matters only on this path, where the reader counts characters itself. The
    // byte-length path above always takes the full length.
    iTextReader->iOffset = from;
    if (count > INT32_MAX || !iTextReader->getPWFStringSection(text, static_cast<int32_t>(count), stopAtNull, -1))
        readError(function, E_RekP_REKQuillReadBitstreamError, "E_RekP_REKQuillReadBitstreamError",
                  "Quill Read Bitsteam Error", step, function);
    bytes = iTextReader->iOffset - from;
}

// Like readCountedText it leaves the parse offset alone. The bytes reported are the distance the
// reader travelled, which is what the caller needs to step over the field.
void QuillWorker::readTerminatedText(VornWstring& text, int64_t& bytes, int32_t step, const char* function)
{
    const int32_t from = iBufferReader->offset;
    iTextReader->iOffset = from;
    if (!iTextReader->getPWFStringSection(text, -1, true, -1))
        readError(function, E_RekP_REKQuillReadBitstreamError, "E_RekP_REKQuillReadBitstreamError",
                  "Quill Read Bitsteam Error", step, function);
    bytes = iTextReader->iOffset - from;
}

int64_t QuillWorker::readLengthPrefix(const QUILL_ROW_INFO* row)
{
    const int32_t prefix = row->PhysicalType == QUILL_PT_LENGTH_PREFIXED_1 ? 1 : 2;
    // The prefix is unsigned, so one byte counts up to 255 and two up to 65535. Fetching it moves
    // the offset to the text, and the row's LengthUnits decide what is being counted.
    return static_cast<int64_t>(converter().UIntToUInt64(getBufferData(prefix), prefix));
}

// The file and line recorded are those of this one throw, so function and step are what tell the
// failing reads apart: the null checks pass 0 for prefixed, 1 for terminated and 2 for counted
// text.
void QuillWorker::readError(const char* function, uint32_t number, const char* key, const char* text, int32_t step,
                            const char* where) const
{
    vornThrow<VornParserException>(this, __FILE_NAME__, __LINE__, function, key, number, text, step, where);
}

// --- null detection ------------------------------------------------------------------------

bool QuillWorker::CheckBitstreamforNullPadValue(const QUILL_ROW_INFO* row, int32_t length)
{
    static const char* const function = "QuillWorker::CheckBitstreamforNullPadValue";
    QuillTraceScope trace(this, "QuillWorker::CheckBitstreamforNullPadValue ");
    // Rows that don't use padding as null leave before anything is read, with the offset untouched
    // and not even aligned.
    if (row->NullPermitted == 0 || row->NullMode != QUILL_NULL_PADDING) return false;
    if (!iBufferReader || !iTextReader) QUILL_INTERNAL_ERROR(this, function, "No parse in progress.");
    // Taken before the alignment and before any prefix is read, so restoring it gives the next
    // check or the field reader the same starting point.
    const int32_t start = iBufferReader->offset;
    alignOffset(row->ByteAlign);
    VornWstring text;
    int64_t bytes = 0;
    switch (row->PhysicalType) {
    case QUILL_PT_EXTERNAL_DECIMAL:
    case QUILL_PT_FIXED_LENGTH:
        readCountedText(row, row->FieldLength < 0 ? length : row->FieldLength, true, text, bytes, 2, function);
        break;
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
        // The prefix is read while the arguments are evaluated, so readCountedText already starts
        // at the text behind it.
        readCountedText(row, readLengthPrefix(row), true, text, bytes, 0, function);
        break;
    case QUILL_PT_NULL_TERMINATED: readTerminatedText(text, bytes, 1, function); break;
    default: return false;  // the offset stays aligned
    }
    const EJustification just = GetQuillJustification(row);
    // Here trimming is the test itself: a field of padding only becomes empty. With no
    // justification nothing is trimmed, and only a field without any text counts as null.
    if (just != JUST_NONE) DataCnv::TrimData(text, TRIM_PADDING, just, row->StringPad, row->StringPadIsChar != 0);
    if (text.length() == 0) {
        // Called only to move past the field; the returned pointer isn't needed. A null field is
        // thus consumed here and must not be read again by readField.
        getBufferData(static_cast<int32_t>(bytes));
        return true;
    }
    setOffset(start);
    return false;
}

// Compares the field with the row's null value without regard to case. True leaves the offset
// behind the field, false puts it back before the alignment, as the other null checks do.
bool QuillWorker::CheckBitstreamforLiteralValue(const QUILL_ROW_INFO* row, int32_t length)
{
    static const char* const function = "QuillWorker::CheckBitstreamforLiteralValue";
    QuillTraceScope trace(this, "QuillWorker::CheckBitstreamforLiteralValue ");
    if (!iBufferReader || !iTextReader) QUILL_INTERNAL_ERROR(this, function, "No parse in progress.");
    const int32_t start = iBufferReader->offset;
    alignOffset(row->ByteAlign);
    if (row->PhysicalType == QUILL_PT_BOOLEAN) {
        const unsigned char* b = getBufferData(row->FieldLength);
        // getBufferData has already stepped over the field, so a match returns at once, while a
        // mismatch has to go back to start.
        if (sameRepresentation(b, row->FieldLength, projectSettings().BoolNullRep)) return true;
        setOffset(start);
        return false;
    }
    VornWstring text;
    int64_t bytes = 0;
    int64_t compared = 0;
    switch (row->PhysicalType) {
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
        // The prefix is kept as the limit of the comparison as well as the length to read.
        compared = readLengthPrefix(row);
        readCountedText(row, compared, true, text, bytes, 0, function);
        break;
    case QUILL_PT_NULL_TERMINATED:
        readTerminatedText(text, bytes, 1, function);
        compared = INT32_MAX;  // the whole text
        break;
    default: {
        // Numeric fields too: their bytes as text in the code page.
        compared = row->FieldLength < 0 ? length : row->FieldLength;
        readCountedText(row, compared, true, text, bytes, 2, function);
        const EJustification just = GetQuillJustification(row);
        if (just != JUST_NONE) DataCnv::TrimData(text, TRIM_PADDING, just, row->StringPad, row->StringPadIsChar != 0);
        break;
    }
    }
    const NullValueText nullValue(*row);
    // ICU takes a signed 32-bit limit, so the count is brought into that range. The comparison
    // covers at most this many units: in a field of length 4, "NULL" equals the null value "null".
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(compared, 0), INT32_MAX));
    if (u_strncasecmp(uchars(text.c_str()), uchars(nullValue.units), count, 0) == 0) {
        getBufferData(static_cast<int32_t>(bytes));
        return true;
    }
    setOffset(start);
    return false;
}

// Tests whether the field consists of the row's null character, which is the first unit of
// NullValue. StringPad plays no part, so nothing is trimmed before the comparison.
bool QuillWorker::CheckBitstreamforNullCharValue(const QUILL_ROW_INFO* row, int32_t length)
{
    static const char* const function = "QuillWorker::CheckBitstreamforNullCharValue";
    QuillTraceScope trace(this, "QuillWorker::CheckBitstreamforNullCharValue ");
    if (!iBufferReader || !iTextReader) QUILL_INTERNAL_ERROR(this, function, "No parse in progress.");
    const int32_t start = iBufferReader->offset;
    alignOffset(row->ByteAlign);
    const unsigned short nullCharacter = row->NullValue[0];
    VornWstring text;
    int64_t bytes = 0;
    switch (row->PhysicalType) {
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
        // stopAtNull is false here, unlike in the other two checks: the null character may itself
        // be 0, and the text must not be cut at the very character being looked for.
        readCountedText(row, readLengthPrefix(row), false, text, bytes, 0, function);
        break;
    case QUILL_PT_NULL_TERMINATED: readTerminatedText(text, bytes, 1, function); break;
    case QUILL_PT_EXTERNAL_DECIMAL:
    case QUILL_PT_FIXED_LENGTH:
        readCountedText(row, row->FieldLength < 0 ? length : row->FieldLength, false, text, bytes, 2, function);
        break;
    default: {
        const int64_t count = row->FieldLength < 0 ? length : row->FieldLength;
        if (row->NullCharIsChar == 0) {
            // The null character is a byte value: compared byte by byte.
            if (!getByteLen(row->LengthUnits, count, bytes)) break;
            // A length that doesn't fit becomes -1, which getBufferData refuses, so the narrowing
            // can't yield a wrong but plausible size.
            const int32_t n = bytes < 0 || bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
            const unsigned char* b = getBufferData(n);
            // Only the low byte takes part: with a null character of 0xFF, a 4-byte field is null
            // when all four bytes are 0xFF.
            const unsigned char null = static_cast<unsigned char>(nullCharacter & 0xFF);
            // The bytes were fetched with getBufferData, so the offset is already behind the field
            // and, unlike the text path below, no second step is due.
            if (std::all_of(b, b + n, [null](unsigned char x) { return x == null; })) return true;
            setOffset(start);
            return false;
        }
        readCountedText(row, count, false, text, bytes, 2, function);
        break;
    }
    }
    if (DataCnv::IsNullString(text, nullCharacter, row->NullCharIsChar != 0)) {
        // Moves past the text only now, since reading it for the comparison left the parse offset
        // at its first byte.
        getBufferData(static_cast<int32_t>(bytes));
        return true;
    }
    setOffset(start);
    return false;
}
