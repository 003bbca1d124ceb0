// The field writer: one occurrence of a simple element into the output
// buffer of a write, by its row's physical type and layout, with the lead
// skip, the alignment gap and the trail skip around it. The mirror of the
// field reader (quillreader.cpp); where the two differ the writer chooses its
// conversion by the value's type, not the row's.
#include "quillworker.h"
#include "datepattern.h"

#include "cpbase64converter.h"
#include "datacnverrors.h"
#include "quilltrace.h"
#include "stddictionaryinfo.h"
#include "textbufferwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

const char* const WRITE_FUNCTION = "QuillWorker::WriteDataToBitstream";

constexpr int64_t kMaxFieldBytes = QuillWorker::kMaxFieldBytes;

EJustification justificationOf(const QUILL_ROW_INFO* row) { return row->StringJust == 'L' ? JUST_LEFT : JUST_RIGHT; }

// The units of a text up to its first zero unit, at most count of them.
int32_t unitsBeforeZero(const unsigned short* text, int32_t count)
{
    if (!text || count <= 0) return 0;
    const unsigned short* end = std::find(text, text + count, static_cast<unsigned short>(0));
    return static_cast<int32_t>(end - text);
}

// A boolean representation's byte count, held to the 12 bytes it has.
int32_t representationLength(const QUILL_BOOL_REP& rep)
{
    return std::min(std::max(rep.length, int32_t{0}), QUILL_BOOL_REP_BYTES);
}

// The digits after the point that a decimal text needs, its trailing zeros
// not counted; -1 when the text is not the plain decimal the converter reads
// ([+-]digits[.digits], up to its first zero unit), which the converter then
// refuses itself.
int32_t fractionDigits(const unsigned short* text)
{
    if (!text) return -1;
    const unsigned short* p = text;
    if (*p == '-' || *p == '+') ++p;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) digits = true;
    int32_t needed = 0;
    if (*p == '.') {
        int32_t at = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            digits = true;
            ++at;
            if (*p != '0') needed = at;
        }
    }
    return digits && *p == 0 ? needed : -1;
}

// The same for a float, by the shortest decimal that reads back as it (the
// digits the converter writes it with); -1 when it is not finite.
int32_t fractionDigits(double value)
{
    if (!std::isfinite(value)) return -1;
    // d.ddde[+-]x: the mantissa's digits after its point, less the exponent.
    char buf[40];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    const char* const begin = buf;
    const char* const end = r.ptr;
    const char* e = std::find(begin, end, 'e');
    const char* point = std::find(begin, e, '.');
    const char* last = e;
    while (last > point && last[-1] == '0') --last;
    const int32_t mantissa = point == e ? 0 : static_cast<int32_t>(last - point - 1);
    int32_t exponent = 0;
    if (e != end) std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    return std::max(mantissa - exponent, 0);
}

// The smallest magnitude a float field of length bytes holds normalised,
// below which the converter's form loses digits or gives zero: a 4-byte
// IEEE float's smallest normal, 16^-65 for both hexadecimal sizes; 0 for an
// 8-byte IEEE float, which holds every double as it is, and for a length
// the converter refuses.
double smallestNormal(const DataCnv& c, int32_t length)
{
    if (length != 4 && length != 8) return 0;
    if (c.getFloatFormat() == FLOAT_S390) return 0x1p-260;
    return length == 4 ? 0x1p-126 : 0;
}

// Whether the whole part of a decimal text ([+-]digits[.digits], as
// fractionDigits takes it) is a number an integer field's parse reads: from
// -2^63 to 2^64 - 1.
bool inIntegerRange(const unsigned short* text)
{
    if (!text) return true;
    const unsigned short* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    while (*p == '0') ++p;
    const unsigned short* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    const char* limit = negative ? "9223372036854775808" : "18446744073709551615";
    const size_t n = static_cast<size_t>(p - digits);
    const size_t most = std::strlen(limit);
    if (n != most) return n < most;
    for (size_t i = 0; i < n; ++i)
        if (digits[i] != static_cast<unsigned char>(limit[i])) return digits[i] < static_cast<unsigned char>(limit[i]);
    return true;
}

// The same for the whole part of a float.
bool inIntegerRange(double value) { return value >= -0x1p63 && value < 0x1p64; }

// Whether a decimal text that the converter took has a digit other than 0.
bool hasNonZeroDigit(const unsigned short* text)
{
    for (const unsigned short* p = text; p && *p; ++p)
        if (*p >= '1' && *p <= '9') return true;
    return false;
}

// Years from the first whole year of the Gregorian calendar to the last of
// four digits: a date pattern with a year field of other than two letters
// writes them as a parse reads them back. Outside them the date library's
// eras (year 0000 is year 1 before Christ, written as 0001), its Julian
// calendar (1582-10-10 falls in the days the reform dropped) and the width
// of the field (a five-digit year) decide.
constexpr int32_t kPlainFirstYear = 1583;
constexpr int32_t kPlainLastYear = 9999;

// The letters of a date pattern's first year field ("y" or "u" outside its
// quoted text); 0 when the pattern has none, or is one of the ISO forms
// (null, empty or "I"), which write every year as it reads back.
int32_t yearLetters(const unsigned short* format)
{
    if (!format || !format[0] || (format[0] == 'I' && !format[1])) return 0;
    bool quoted = false;
    for (int32_t i = 0; format[i];) {
        const unsigned short u = format[i];
        int32_t n = 1;
        if (u == '\'') {
            quoted = !quoted;
        } else {
            while (format[i + n] == u) ++n;
            if (!quoted && (u == 'y' || u == 'u')) return n;
        }
        i += n;
    }
    return 0;
}

// An integer value the converter's 64-bit conversions write as it is: one
// getInt64Value gives whole, on a field that reads it without places (an
// integer field reads its digits as they are; a decimal or float field
// divides them by 10^places, so an integer there is written scaled, as its
// decimal text is).
bool plainInteger(const QUILL_ROW_INFO* row, const PWFData& v)
{
    return !v.isUnsigned() && (row->VirtDecPoint == 0 || row->LogicalType == LT_INTEGER);
}

// The decimal places a number is written with on a binary or zoned field:
// none on an integer field, which reads its digits as they are (a packed
// one drops its places when read, and is written with them).
int32_t integerPlaces(const QUILL_ROW_INFO* row) { return row->LogicalType == LT_INTEGER ? 0 : row->VirtDecPoint; }

// The name, in the writer's refusals, of a physical form.
const char* formName(int32_t p)
{
    switch (p) {
    case QUILL_PT_BINARY_INTEGER: return "Binary Integer";
    case QUILL_PT_EXTERNAL_DECIMAL: return "External Decimal";
    case QUILL_PT_FLOAT: return "Float";
    case QUILL_PT_PACKED_DECIMAL: return "Packed Decimal";
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
    case QUILL_PT_NULL_TERMINATED:
    case QUILL_PT_FIXED_LENGTH: return "String";
    case QUILL_PT_BOOLEAN: return "Boolean";
    case QUILL_PT_BINARY: return "Binary";
    case QUILL_PT_SECONDS: return "Seconds";
    case QUILL_PT_MILLISECONDS: return "Milliseconds";
    default: return "Unknown";
    }
}

// The name of a physical form that holds a date as the digits or the text
// of its pattern; null for the others.
const char* dateFormName(int32_t p)
{
    switch (p) {
    case QUILL_PT_PACKED_DECIMAL: return "Packed Decimal";
    case QUILL_PT_EXTERNAL_DECIMAL: return "External Decimal";
    case QUILL_PT_BINARY: return "Binary";
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
    case QUILL_PT_NULL_TERMINATED:
    case QUILL_PT_FIXED_LENGTH: return "String";
    default: return nullptr;
    }
}

}  // namespace

// --- output helpers ----------------------------------------------------------------------

TextBufferWriter& QuillWorker::textWriter()
{
    const int32_t ccsid = getCodePage();
    const int32_t order = getProjEndian();
    if (!iTextWriter || iTextWriter->getOutputBuffer() != iOutputBuffer || iTextWriter->getCodepage() != ccsid ||
        iTextWriter->getByteOrder() != order) {
        iTextWriter.reset();
        iTextWriter.reset(new TextBufferWriter(iOutputBuffer, ccsid, order));
    }
    return *iTextWriter;
}

unsigned char* QuillWorker::reserveOutput(int32_t n)
{
    if (n < 0 || n > kMaxFieldBytes)
        QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Invalid field length.", n);
    void* room = iOutputBuffer->reserve(n);
    if (!room && n > 0) QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Buffer release failed.");
    return static_cast<unsigned char*>(room);
}

void QuillWorker::commitOutput(int32_t n)
{
    if (!iOutputBuffer->commit(n)) QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Buffer release failed.");
}

void QuillWorker::wrongValueType(const QUILL_ROW_INFO* row, const char* text, const PWFData& v, int32_t p) const
{
    // The host's value is data the field cannot take; the dictionary's own
    // default or null value of such a type is a fault of the dictionary.
    if (iWritingDictionaryValue)
        QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, text, VornWstring(getTraceTextForID(row->TagId)), row->LogicalType);
    invalidData(row, formName(p), refusedValueText(v));
}

VornWstring QuillWorker::refusedValueText(const PWFData& v) const
{
    if (v.isNothing()) return convertString(L"(no value)");
    if (v.isNull()) return convertString(L"(null)");
    return StandardStrFromData(v);
}

void QuillWorker::checkExact(const QUILL_ROW_INFO* row, const PWFData& v, const char* form) const
{
    // The converter rounds the digits beyond the field's places (places
    // below 0 count as none); a value that needs them is not one the field
    // can hold, and is refused as data rather than written changed. An
    // integer field reads a whole number whatever its places.
    const int32_t type = v.getDataLogicalType();
    int32_t needed = -1;
    if (type == LT_FLOAT) needed = fractionDigits(v.getDoubleValue());
    else if (type == LT_DECIMAL || type == LT_STRING) needed = fractionDigits(v.getStringValue());
    const bool integerField = row->LogicalType == LT_INTEGER;
    if (needed > (integerField ? 0 : std::max(row->VirtDecPoint, int32_t{0})))
        invalidData(row, form, StandardStrFromData(v));
    // A parse reads an integer field's number as a 64-bit integer, or as an
    // unsigned one up to 2^64 - 1; a packed or zoned field of 20 digits or
    // more holds numbers beyond, which it would refuse.
    if (integerField && needed >= 0 &&
        !(type == LT_FLOAT ? inIntegerRange(v.getDoubleValue()) : inIntegerRange(v.getStringValue())))
        VORN_THROW(VornConversionException, this, WRITE_FUNCTION, DC_VALUE_OUT_OF_RANGE,
                   "Value does not fit the integer field", StandardStrFromData(v), row->FieldLength);
}

void QuillWorker::invalidData(const QUILL_ROW_INFO* row, const char* form, const VornWstring& value) const
{
    VORN_THROW(VornParserException, this, WRITE_FUNCTION, E_RekP_REKInvalidQuillData, "Invalid Quill Data",
               VornWstring(getTraceTextForID(row->TagId)), form, value);
}

void QuillWorker::overflow(const QUILL_ROW_INFO* row, const char* what) const
{
    VORN_THROW(VornParserException, this, WRITE_FUNCTION, E_RekP_REKQuillDataOverflow, "Quill Data Overflow Error", 0,
               WRITE_FUNCTION, VornWstring(getTraceTextForID(row->TagId)), what);
}

void QuillWorker::checkDateTime(const QUILL_ROW_INFO* row, const PWFData& v, const PWFData* text,
                                const char* form) const
{
    // Only a year the pattern might not give back as itself is read back:
    // two digits, which a parse places in the hundred years of its century
    // window, or a year outside the plain ones. The parse reads with the
    // same converter settings, so the converter in force reads as it would.
    const PWFDateTime& value = v.getDateTimeValue();
    if (value.year == PWFDateTime::UNSET && patternWritesDate(row->FormatString))
        invalidData(row, form, StandardStrFromData(v));
    const int32_t letters = yearLetters(row->FormatString);
    if (letters == 0 || value.year == PWFDateTime::UNSET ||
        (letters != 2 && value.year >= kPlainFirstYear && value.year <= kPlainLastYear))
        return;
    const DataCnv& c = converter();
    // A value the converter cannot write at all fails there, as it would
    // without this check.
    const PWFData made = text ? PWFData() : c.StrFromDateTime(value, row->FormatString, nullptr);
    const PWFData& written = text ? *text : made;
    bool same = false;
    try {
        const PWFDateTime back = c.StrToDateTime(written.getStringValue(), row->FormatString,
                                                 static_cast<int32_t>(written.getStringLength()));
        auto agrees = [](int32_t a, int32_t b) { return a == PWFDateTime::UNSET || b == PWFDateTime::UNSET || a == b; };
        same = agrees(back.year, value.year) && agrees(back.month, value.month) && agrees(back.day, value.day);
    } catch (const VornConversionException&) {
        // A text the parse refuses.
    }
    if (!same) invalidData(row, form, StandardStrFromData(v));
}

const unsigned short* QuillWorker::dateTimeTypeName(VornWstring& holder) const
{
    const StdDictionaryInfo* names = iCurrentDescriptor ? iCurrentDescriptor->getBaseDictionary() : nullptr;
    const int32_t type = iWriteCursor.getTypeIndex();
    if (!names || type < 0) return nullptr;
    holder = names->getEventualParentTypeName(type);
    return holder.length() > 0 ? holder.c_str() : nullptr;
}

void QuillWorker::appendRaw(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length)
{
    // A value shorter than its field is followed by bytes 0, which a binary
    // field reads back as part of it.
    if (length < 0 || length > kMaxFieldBytes) QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Invalid field length.", length);
    const unsigned char* bytes = value.getBinaryValue();
    if (bytes && value.getDataLength() > length) overflow(row, "Binary");
    const int32_t have = bytes ? value.getDataLength() : 0;
    if (have > 0) iOutputBuffer->append(bytes, have);
    if (length > have) PadWritableBitstreamBuffer(length - have, 0);
}

bool DirectCodePage::encode(const unsigned short* units, int32_t count, unsigned char* out) const
{
    for (int32_t i = 0; i < count; ++i) {
        const unsigned short u = units[i];
        const int16_t b = u < 0x100 ? bytes[u] : int16_t{-1};
        if (b < 0) return false;
        out[i] = static_cast<unsigned char>(b);
    }
    return true;
}

void QuillWorker::appendText(TextBufferWriter& writer, const unsigned short* units, int32_t count)
{
    if (count > 0 && iDirectWrite.use(writer.getConverter())) {
        unsigned char* out = static_cast<unsigned char*>(iOutputBuffer->reserve(count));
        // All or nothing: a unit without a byte leaves the whole text to the
        // writer, which reports it.
        if (out && iDirectWrite.encode(units, count, out) && iOutputBuffer->commit(count)) return;
    }
    writer.appendStr(units, count);
}

// --- the field writer ----------------------------------------------------------------------

void QuillWorker::WriteDataToBitstream(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length,
                                       int32_t repeatIndex, bool asFixedString, bool rawBytes)
{
    if (quillTraceActive())
        VornLog::FastEntryItem(this, WRITE_FUNCTION, true) << length << repeatIndex << VornLog::FastItem::end;
    QuillExitRecord exitRecord(this, WRITE_FUNCTION);
    if (!iOutputBuffer) QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "No write in progress.");
    const QUILL_PROJECT_INFO& settings = projectSettings();
    if (repeatIndex == 0 && row->LeadSkipCount != 0) PadWritableBitstreamBuffer(row->LeadSkipCount, settings.ByteAlignPad);
    const int32_t align = row->ByteAlign;
    if (align > 1) {
        const int64_t current = iOutputBuffer->getLength();
        const int64_t aligned = (current + align - 1) & ~static_cast<int64_t>(align - 1);
        if (aligned != current) PadWritableBitstreamBuffer(static_cast<int32_t>(aligned - current), settings.ByteAlignPad);
    }
    const int32_t p = row->PhysicalType;
    if (row->TypeComposition == QUILL_TC_CHOICE || rawBytes) {
        appendRaw(row, value, length);
    } else if (asFixedString) {
        writeValue(row, value, length, QUILL_PT_FIXED_LENGTH);
    } else if (row->LogicalType == LT_DATETIME && value.getDataLogicalType() != LT_DATETIME && !value.isNull() &&
               dateFormName(p)) {
        // A date-time field reads a date back: a value of another type goes
        // out only as the date a text in its pattern stands for (a null's
        // own text, above, as it is).
        writeValue(row, datedValue(row, value, p), length, p);
    } else {
        writeValue(row, value, length, p);
    }
    if (row->TrailSkipCount != 0) PadWritableBitstreamBuffer(row->TrailSkipCount, settings.ByteAlignPad);
}

int64_t QuillWorker::fixedFieldBytes(const QUILL_ROW_INFO* row, int32_t length)
{
    // As the field reader takes them.
    const int32_t n = row->FieldLength;
    switch (row->PhysicalType) {
    case QUILL_PT_BINARY_INTEGER:
    case QUILL_PT_FLOAT:
    case QUILL_PT_PACKED_DECIMAL:
    case QUILL_PT_EXTERNAL_DECIMAL:
    case QUILL_PT_BOOLEAN:
    case QUILL_PT_SECONDS:
    case QUILL_PT_MILLISECONDS: return n > 0 ? n : kNoFixedLength;
    case QUILL_PT_BINARY:
        if (row->LogicalType != LT_BINARY) return n > 0 ? n : kNoFixedLength;
        if (row->LengthUnits == QUILL_LU_REST) return kNoFixedLength;
        return n < 0 ? length : n;
    case QUILL_PT_FIXED_LENGTH: {
        const int64_t count = n < 0 ? length : n;
        const CPUnicodeConverter* cp = textWriter().getConverter();
        const int64_t width = cp ? std::max(cp->getMinBytesPerChar(), 1) : 1;
        switch (row->LengthUnits) {
        case QUILL_LU_BYTES: return count;
        case QUILL_LU_CODE_UNITS: return count * width;
        case QUILL_LU_CHARACTERS:
            return cp && (cp->getType() == 0 || cp->getType() == 1) ? count * width : kNoFixedLength;
        default: return kNoFixedLength;
        }
    }
    default: return kNoFixedLength;  // a length prefix or a terminator, read from the bytes
    }
}

void QuillWorker::writeDataStream(const QUILL_ROW_INFO* row, const PWFData& value, int64_t room, int32_t repeatIndex)
{
    // A text or a null has no bytes: written as they stand, it was nothing.
    if (value.getDataLogicalType() != LT_BINARY || value.isNull())
        invalidData(row, "Data Stream", refusedValueText(value));
    const unsigned char* bytes = value.getBinaryValue();
    const int32_t have = bytes ? value.getDataLength() : 0;
    if (room != kAnyLength) {
        if (room >= 0 && have > room) overflow(row, "data stream");
        if (have != room)
            invalidData(row, "Data Stream", VornWstring(CPUtils::binaryDump(bytes, have)));
    }
    WriteDataToBitstream(row, value, have, repeatIndex, false, true);
}

void QuillWorker::writeOpaqueChoice(const QUILL_ROW_INFO* row, const PWFData& value, int32_t length,
                                    int32_t repeatIndex)
{
    // Its bytes are all it holds: anything else would go out as bytes 0.
    // And the block reads back at the choice's length whatever was
    // written: fewer bytes followed by bytes 0 would read back as another
    // block, and bytes 0 are no padding of its branches' fields (a text
    // branch reads them as characters).
    if (value.getDataLogicalType() != LT_BINARY) invalidData(row, "Choice", refusedValueText(value));
    const unsigned char* bytes = value.getBinaryValue();
    const int32_t have = bytes ? value.getDataLength() : 0;
    if (have < length) invalidData(row, "Choice", VornWstring(CPUtils::binaryDump(bytes, have)));
    WriteDataToBitstream(row, value, length, repeatIndex, false, false);
}

// On the direct write path of every float: kept inline there.
[[gnu::always_inline]] inline void QuillWorker::writeFloat(const QUILL_ROW_INFO* row, const PWFData& v, unsigned char* out, int32_t n)
{
    const DataCnv& c = converter();
    const int32_t type = v.getDataLogicalType();
    if (type != LT_FLOAT && type != LT_INTEGER) {
        writeFloatText(row, v, out, n);
        return;
    }
    // An integer's nearest double: an unsigned one's by its unsigned value.
    const double d = v.getDoubleValue();
    if (d != 0 && std::fabs(d) < smallestNormal(c, n)) writeUnnormalised(row, v, d, out, n);
    else c.FltFromDbl(d, out, n);
}

void QuillWorker::writeDirect(const QUILL_ROW_INFO* row, const PWFData& value, int32_t repeatIndex)
{
    const int32_t n = row->FieldLength;
    if (iOutputBuffer && !quillTraceActive() && row->LeadSkipCount == 0 && row->TrailSkipCount == 0 &&
        row->ByteAlign <= 1) {
        const ELogicalType type = value.getDataLogicalType();
        if (row->PhysicalType == QUILL_PT_BINARY_INTEGER && type == LT_INTEGER && plainInteger(row, value)) {
            const DataCnv& c = converter();
            unsigned char* out = reserveOutput(n);
            c.IntFromInt64(value.getInt64Value(), out, n, static_cast<ESign>(row->SignedField));
            commitOutput(n);
            return;
        }
        // writeText's fixed-length text of n bytes that fits (a date-time
        // field checks its text first).
        if (row->PhysicalType == QUILL_PT_FIXED_LENGTH && row->LengthUnits == QUILL_LU_BYTES &&
            row->LogicalType != LT_DATETIME && (type == LT_STRING || type == LT_DECIMAL) && n <= kMaxFieldBytes &&
            value.getStringLength() <= n && writeFixedText(row, value.getStringValue(), value.getStringLength(), n))
            return;
        if (row->PhysicalType == QUILL_PT_FLOAT && type == LT_FLOAT) {
            unsigned char* out = reserveOutput(n);
            writeFloat(row, value, out, n);
            commitOutput(n);
            return;
        }
    }
    WriteDataToBitstream(row, value, n, repeatIndex, false, false);
}

bool QuillWorker::writeFixedText(const QUILL_ROW_INFO* row, const unsigned short* units, int32_t count, int32_t total)
{
    if (total <= 0 || !iDirectWrite.use(textWriter().getConverter())) return false;
    // The text through the byte table and its padding in one room, as
    // appendText and writeText's padding write them: when the padding
    // fails, the text alone stays written.
    unsigned char* out = static_cast<unsigned char*>(iOutputBuffer->reserve(total));
    if (!out || !iDirectWrite.encode(units, count, out)) return false;
    try {
        converter().PadData(out + count, total - count, count, row->StringJust == 'R' ? JUST_RIGHT : JUST_LEFT,
                            row->StringPad, row->StringPadIsChar != 0);
    } catch (...) {
        iOutputBuffer->commit(count);
        throw;
    }
    commitOutput(total);
    return true;
}

void QuillWorker::writeValue(const QUILL_ROW_INFO* row, const PWFData& v, int32_t length, int32_t p)
{
    const DataCnv& c = converter();
    const int32_t n = row->FieldLength;
    const ESign sign = static_cast<ESign>(row->SignedField);
    const int32_t places = row->VirtDecPoint;
    const unsigned short* format = row->FormatString;
    const int32_t type = v.getDataLogicalType();

    switch (p) {
    case QUILL_PT_BINARY_INTEGER: {
        if (type != LT_INTEGER && type != LT_FLOAT && type != LT_DECIMAL && type != LT_STRING)
            wrongValueType(row, "Invalid logical type for integer physical type.", v, p);
        if (type != LT_INTEGER) checkExact(row, v, "Binary Integer");
        unsigned char* out = reserveOutput(n);
        if (type == LT_INTEGER && plainInteger(row, v)) {
            c.IntFromInt64(v.getInt64Value(), out, n, sign);
        } else if (type == LT_FLOAT) {
            c.IntFromDbl(v.getDoubleValue(), out, n, sign, integerPlaces(row));
        } else if (type == LT_INTEGER) {
            const VornWstring digits = c.StandardStrFromData(v);
            writeBinaryDecimal(row, digits.c_str(), out, integerPlaces(row), v);
        } else {
            writeBinaryDecimal(row, v.getStringValue(), out, integerPlaces(row), v);
        }
        commitOutput(n);
        return;
    }
    case QUILL_PT_EXTERNAL_DECIMAL: {
        // A text is taken as the decimal it spells, as the other numeric
        // forms take it.
        if (type != LT_INTEGER && type != LT_FLOAT && type != LT_DATETIME && type != LT_DECIMAL && type != LT_STRING)
            wrongValueType(row, "Invalid logical type for external decimal physical type.", v, p);
        checkExact(row, v, "External Decimal");
        const unsigned short* positive = nullptr;
        const unsigned short* negative = nullptr;
        zonedSigns(c.IsCcsidEBCDIC(), row->ZonedSignLetters != 0, positive, negative);
        const EJustification just = justificationOf(row);
        const bool padIsChar = row->StringPadIsChar != 0;
        const bool letters = row->ZonedSignLetters != 0;
        int32_t bytes = GetOutputStringLength(row, length);
        unsigned char* out = reserveOutput(bytes);
        if (type == LT_INTEGER && plainInteger(row, v)) {
            c.ExtDecFromInt64(v.getInt64Value(), out, bytes, sign, just, row->StringPad, padIsChar, letters, positive,
                              negative);
        } else if (type == LT_INTEGER) {
            // Digit for digit, scaled as the field reads it.
            const VornWstring digits = c.StandardStrFromData(v);
            c.ExtDecFromDec(digits.c_str(), out, bytes, integerPlaces(row), sign, just, row->StringPad, padIsChar,
                            letters, positive, negative);
        } else if (type == LT_FLOAT) {
            c.ExtDecFromDbl(v.getDoubleValue(), out, bytes, integerPlaces(row), sign, just, row->StringPad, padIsChar, letters,
                            positive, negative);
        } else if (type == LT_DECIMAL || type == LT_STRING) {
            c.ExtDecFromDec(v.getStringValue(), out, bytes, integerPlaces(row), sign, just, row->StringPad, padIsChar, letters,
                            positive, negative);
        } else {
            VornWstring typeName;
            const PWFData text = c.StrFromDateTime(v.getDateTimeValue(), format, dateTimeTypeName(typeName));
            checkDateTime(row, v, &text, "External Decimal");
            c.ExtDecFromDec(text.getStringValue(), out, bytes, places, sign, just, row->StringPad, padIsChar, letters,
                            positive, negative);
        }
        commitOutput(bytes);
        return;
    }
    case QUILL_PT_FLOAT: {
        // A decimal is converted from its digits, as a text is.
        if (type != LT_STRING && type != LT_DECIMAL && type != LT_INTEGER && type != LT_FLOAT)
            wrongValueType(row, "Invalid logical type for float physical type.", v, p);
        unsigned char* out = reserveOutput(n);
        writeFloat(row, v, out, n);
        commitOutput(n);
        return;
    }
    case QUILL_PT_PACKED_DECIMAL: {
        if (type != LT_INTEGER && type != LT_FLOAT && type != LT_DECIMAL && type != LT_STRING && type != LT_DATETIME)
            wrongValueType(row, "Invalid logical type for packed decimal physical type.", v, p);
        checkExact(row, v, "Packed Decimal");
        if (type == LT_DATETIME) checkDateTime(row, v, nullptr, "Packed Decimal");
        const EEndian order = getProjPackedDecimalEndian();
        unsigned char* out = reserveOutput(n);
        // The packed form scales an integer by the field's places itself; one
        // past 2^63 - 1 goes digit for digit.
        if (type == LT_INTEGER && !v.beyondInt64())
            c.PckdDecFromPWFInt64(v.getInt64Value(), out, n, order, places, sign);
        else if (type == LT_INTEGER)
            c.PckdDecFromDec(c.StandardStrFromData(v).c_str(), out, n, order, places, sign);
        else if (type == LT_FLOAT) c.PckdDecFromDbl(v.getDoubleValue(), out, n, order, places, sign);
        else if (type == LT_DATETIME) c.PckdDecFromDateTime(v.getDateTimeValue(), out, n, format, order, places, sign);
        else c.PckdDecFromDec(v.getStringValue(), out, n, order, places, sign);
        commitOutput(n);
        return;
    }
    case QUILL_PT_LENGTH_PREFIXED_1:
    case QUILL_PT_LENGTH_PREFIXED_2:
    case QUILL_PT_NULL_TERMINATED:
    case QUILL_PT_FIXED_LENGTH: writeText(row, v, length, p); return;
    case QUILL_PT_BOOLEAN: writeBoolean(row, v); return;
    case QUILL_PT_BINARY:
        if (row->LogicalType == LT_BINARY) {
            // Bytes only: any other value would be written as bytes 0.
            if (type != LT_BINARY) wrongValueType(row, "Invalid logical type for binary physical type.", v, p);
            const int32_t valueLength = v.getDataLength();
            int64_t room = n < 0 ? length : n;
            if (row->LengthUnits == QUILL_LU_REST) room = valueLength;
            if (valueLength > room) overflow(row, "Binary");
            appendRaw(row, v, static_cast<int32_t>(std::min<int64_t>(room, kMaxFieldBytes + 1)));
        } else if (row->LogicalType == LT_DATETIME) {
            const PWFData when = dateTimeOf(row, v, "Invalid logical type for binary physical type.", p);
            checkDateTime(row, when, nullptr, "Binary");
            unsigned char* out = reserveOutput(n);
            c.BinaryFromDateTime(when.getDateTimeValue(), out, n, format);
            commitOutput(n);
        } else {
            // The reader has no value for such a row either: the dictionary
            // pairs the form with a type it cannot hold.
            QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Invalid logical type for binary physical type.",
                                 VornWstring(getTraceTextForID(row->TagId)), row->LogicalType);
        }
        return;
    case QUILL_PT_SECONDS: {
        const PWFData when = dateTimeOf(row, v, "Invalid logical type for seconds physical type.", p);
        const int32_t seconds = c.SecondsFromDateTime(when.getDateTimeValue(), format);
        unsigned char* out = reserveOutput(n);
        c.IntFromInt32(seconds, out, n, SIGN_SIGNED);
        commitOutput(n);
        return;
    }
    case QUILL_PT_MILLISECONDS: {
        const PWFData when = dateTimeOf(row, v, "Invalid logical type for milliseconds physical type.", p);
        const long long ms = c.MilliSecondsFromDateTime(when.getDateTimeValue(), format);
        unsigned char* out = reserveOutput(n);
        c.IntFromInt64(ms, out, n, SIGN_SIGNED);
        commitOutput(n);
        return;
    }
    default: return;  // another physical type writes nothing for the value
    }
}

void QuillWorker::writeBinaryDecimal(const QUILL_ROW_INFO* row, const unsigned short* decimal, unsigned char* out,
                                     int32_t places, const PWFData& v)
{
    // The converter takes any whole number of the width, signed or not; the
    // field's sign holds half of them, and the other half would read back as
    // other numbers (40000 in two signed bytes as -25536, -1 in two unsigned
    // ones as 65535). A negative text that came to zero is zero.
    const DataCnv& c = converter();
    const int32_t n = row->FieldLength;
    c.IntFromDec(decimal, out, n, places);
    const bool negative = decimal && decimal[0] == '-';
    const bool topBit = ((c.getEndian() == ENDIAN_BIG ? out[0] : out[n - 1]) & 0x80) != 0;
    const bool zero = std::all_of(out, out + n, [](unsigned char b) { return b == 0; });
    const bool fits = row->SignedField != SIGN_NONE ? negative || !topBit : !negative || zero;
    if (!fits)
        VORN_THROW(VornConversionException, this, WRITE_FUNCTION, DC_VALUE_OUT_OF_RANGE,
                   "Value does not fit the integer field", StandardStrFromData(v), n);
}

PWFData QuillWorker::datedValue(const QUILL_ROW_INFO* row, const PWFData& v, int32_t p) const
{
    const char* form = dateFormName(p);
    const bool textForm = p == QUILL_PT_FIXED_LENGTH || p == QUILL_PT_LENGTH_PREFIXED_1 ||
                          p == QUILL_PT_LENGTH_PREFIXED_2 || p == QUILL_PT_NULL_TERMINATED;
    if (v.getDataLogicalType() != LT_STRING) invalidData(row, form, StandardStrFromData(v));
    // An empty text in a field whose padding is its null is that null, as
    // in any text field.
    if (textForm && v.getStringLength() == 0 && row->NullPermitted == 1 && row->NullMode == QUILL_NULL_PADDING)
        return v;
    // A text the pattern reads, and writes again as the same text: the
    // parse reads it as that date. A lenient reading of another text (a
    // 13th month taken as January of the next year) would not give it.
    const DataCnv& c = converter();
    const unsigned short* units = v.getStringValue();
    const int32_t count = v.getStringLength();
    try {
        const PWFDateTime when = c.StrToDateTime(units, row->FormatString, count);
        const PWFData again = c.StrFromDateTime(when, row->FormatString, nullptr);
        if (again.getStringLength() == count && std::equal(units, units + count, again.getStringValue()))
            return textForm ? v : PWFData(when);
    } catch (const VornRecoverableException&) {
        // Not a date in the pattern.
    }
    if (p == QUILL_PT_BINARY) {
        // A binary date field also takes the standard date-time text, which
        // checkDateTime then holds to the dates its pattern gives back.
        try {
            return StandardStrToData(LT_DATETIME, units, count);
        } catch (const VornRecoverableException&) {
            // Not a standard date-time text either.
        }
    }
    invalidData(row, form, StandardStrFromData(v));
}

void QuillWorker::writeFloatText(const QUILL_ROW_INFO* row, const PWFData& v, unsigned char* out, int32_t n)
{
    // The converter reads the digits and refuses a text that spells no
    // decimal; only a value it may have taken below the normalised range (or
    // to zero) is read again as the double it stands for.
    const DataCnv& c = converter();
    const double tiny = smallestNormal(c, n);
    c.FltFromDec(v.getStringValue(), out, n, 0);
    if (!(std::fabs(c.FltToDbl(out, n)) <= tiny)) return;
    const double d = c.StrToDbl(v.getStringValue(), -1);
    if (d == 0 && hasNonZeroDigit(v.getStringValue())) invalidData(row, "Float", StandardStrFromData(v));
    if (d != 0 && std::fabs(d) < tiny) writeUnnormalised(row, v, d, out, n);
    else c.FltFromDbl(d, out, n);
}

void QuillWorker::writeUnnormalised(const QUILL_ROW_INFO* row, const PWFData& v, double d, unsigned char* out,
                                    int32_t n)
{
    // The converter writes a hexadecimal float normalised, and gives zero
    // below 16^-65; an IEEE float below its smallest normal rounds away
    // digits. The field still holds d exactly when its fraction does with
    // the smallest exponent; anything else is refused, never written as
    // another value.
    const DataCnv& c = converter();
    if (c.getFloatFormat() == FLOAT_S390) {
        // d = fraction * 2^-bits * 16^-64 with the exponent byte 0 (its
        // excess-64 form of -64).
        const int32_t bits = n == 4 ? 24 : 56;
        const double fraction = std::ldexp(std::fabs(d), 256 + bits);
        if (fraction == std::floor(fraction)) {
            uint64_t word = static_cast<uint64_t>(fraction);
            if (std::signbit(d)) word |= uint64_t{1} << (8 * n - 1);
            const bool big = c.getEndian() == ENDIAN_BIG;
            for (int32_t i = 0; i < n; ++i)
                out[big ? n - 1 - i : i] = static_cast<unsigned char>(word >> (8 * i));
            return;
        }
    } else if (static_cast<double>(static_cast<float>(d)) == d) {
        c.FltFromDbl(d, out, n);
        return;
    }
    invalidData(row, "Float", StandardStrFromData(v));
}

PWFData QuillWorker::dateTimeOf(const QUILL_ROW_INFO* row, const PWFData& v, const char* wrongType, int32_t p) const
{
    // A date-time of any other type would be written as the start of 1970.
    switch (v.getDataLogicalType()) {
    case LT_DATETIME: return v;
    case LT_STRING: return StandardStrToData(LT_DATETIME, v.getStringValue(), v.getStringLength());
    default: wrongValueType(row, wrongType, v, p);
    }
}

void QuillWorker::writeText(const QUILL_ROW_INFO* row, const PWFData& v, int32_t length, int32_t p)
{
    const DataCnv& c = converter();
    TextBufferWriter& writer = textWriter();
    // The text; held when it is made here (only then built), borrowed from
    // the value otherwise.
    std::optional<PWFData> made;
    const unsigned short* units = nullptr;
    int32_t count = 0;
    switch (v.getDataLogicalType()) {
    case LT_STRING:
    case LT_DECIMAL:
        units = v.getStringValue();
        count = v.getStringLength();
        // A terminated string ends at its first zero unit; the others carry
        // theirs as text.
        if (p == QUILL_PT_NULL_TERMINATED) count = unitsBeforeZero(units, count);
        break;
    case LT_INTERVAL: made = c.StrFromInterval(v.getIntervalValue()); break;
    case LT_DATETIME: {
        VornWstring typeName;
        made = c.StrFromDateTime(v.getDateTimeValue(), row->FormatString, dateTimeTypeName(typeName));
        checkDateTime(row, v, &*made, "String");
        break;
    }
    default: wrongValueType(row, "Invalid logical type for string physical type.", v, p);
    }
    if (made && !made->isNothing()) {
        units = made->getStringValue();
        count = unitsBeforeZero(units, made->getStringLength());
    }
    const int32_t minBytes = std::max(writer.getConverter() ? writer.getConverter()->getMinBytesPerChar() : 1, 1);

    if (p == QUILL_PT_LENGTH_PREFIXED_1 || p == QUILL_PT_LENGTH_PREFIXED_2) {
        const int32_t prefix = p == QUILL_PT_LENGTH_PREFIXED_1 ? 1 : 2;
        reserveOutput(prefix);
        commitOutput(prefix);
        const int32_t start = iOutputBuffer->getLength();
        appendText(writer, units, count);
        const int32_t bytes = iOutputBuffer->getLength() - start;
        int64_t lengthValue = 0;
        switch (row->LengthUnits) {
        case QUILL_LU_BYTES: lengthValue = bytes; break;
        case QUILL_LU_CHARACTERS: lengthValue = count; break;
        case QUILL_LU_CODE_UNITS: lengthValue = bytes / minBytes; break;
        default: break;
        }
        if (lengthValue > (prefix == 1 ? 255 : 65535)) overflow(row, "length-encoded string");
        unsigned char* at = static_cast<unsigned char*>(iOutputBuffer->getWritableData(start - prefix));
        if (!at) QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Buffer release failed.");
        c.UIntFromUInt32(static_cast<uint32_t>(lengthValue), at, prefix);
        return;
    }
    if (p == QUILL_PT_NULL_TERMINATED) {
        // The text up to its end, then one terminator of the code page: never
        // a unit past the value.
        static const unsigned short zero = 0;
        appendText(writer, units, count);
        writer.appendStr(&zero, 1);
        return;
    }

    // A fixed-length string.
    const int64_t field = row->LengthUnits == QUILL_LU_REST ? count : length;
    if (count > field) overflow(row, "fixed-length string");
    const int32_t f = static_cast<int32_t>(field);
    const EJustification padJust = row->StringJust == 'R' ? JUST_RIGHT : JUST_LEFT;
    if (row->LengthUnits == QUILL_LU_CHARACTERS || row->LengthUnits == QUILL_LU_REST) {
        if (row->StringPadIsChar == 1) {
            if (f > kMaxFieldBytes) QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Invalid field length.", f);
            VornWstring padded;
            if (count > 0) padded.assignInternal(units, static_cast<unsigned int>(count), 0);
            // Left-justified text is followed by its padding; right- and not
            // justified text follows it.
            DataCnv::PadString(padded, f, count, row->StringPad, row->StringJust == 'L' ? JUST_LEFT : JUST_RIGHT, true);
            appendText(writer, padded.c_str(), static_cast<int32_t>(padded.length()));
        } else {
            appendText(writer, units, count);
            const int64_t d = static_cast<int64_t>(f - count) * minBytes;
            unsigned char* out = reserveOutput(static_cast<int32_t>(std::min<int64_t>(d, kMaxFieldBytes + 1)));
            c.PadData(out, static_cast<int32_t>(d), count, padJust, row->StringPad, false);
            commitOutput(static_cast<int32_t>(d));
        }
        return;
    }
    const int64_t total = row->LengthUnits == QUILL_LU_CODE_UNITS ? static_cast<int64_t>(f) * minBytes : f;
    if (total > kMaxFieldBytes) QUILL_INTERNAL_ERROR(this, WRITE_FUNCTION, "Invalid field length.", f);
    if (count <= total && writeFixedText(row, units, count, static_cast<int32_t>(total))) return;
    const int32_t start = iOutputBuffer->getLength();
    appendText(writer, units, count);
    const int64_t rest = start + total - iOutputBuffer->getLength();
    if (rest < 0) overflow(row, "fixed-length string");
    const int32_t r = static_cast<int32_t>(rest);
    unsigned char* out = reserveOutput(r);
    c.PadData(out, r, static_cast<int32_t>(total - r), padJust, row->StringPad, row->StringPadIsChar != 0);
    commitOutput(r);
}

void QuillWorker::writeBoolean(const QUILL_ROW_INFO* row, const PWFData& v)
{
    const QUILL_PROJECT_INFO& settings = projectSettings();
    const QUILL_BOOL_REP* chosen = nullptr;
    // A field without a value has no representation: the null one reads
    // back as no boolean at all where the field allows no null.
    if (v.isNothing()) wrongValueType(row, "Invalid logical type for boolean physical type.", v, QUILL_PT_BOOLEAN);
    if (v.isNull()) {
        chosen = &settings.BoolNullRep;
    } else {
        switch (v.getDataLogicalType()) {
        case LT_BOOLEAN: chosen = v.getBooleanValue() ? &settings.BoolTrueRep : &settings.BoolFalseRep; break;
        case LT_INTEGER: {
            // The whole value, named as the host set it: a getter held to 32
            // bits takes 2^32 + 1 for 2^31 - 1 (and the 64-bit one 2^64 - 1
            // for 2^63 - 1, which is not 0 or 1 either).
            const long long i = v.getInt64Value();
            if (i != 0 && i != 1) invalidData(row, "Boolean", StandardStrFromData(v));
            chosen = i == 1 ? &settings.BoolTrueRep : &settings.BoolFalseRep;
            break;
        }
        case LT_BINARY: {
            const unsigned char* bytes = v.getBinaryValue();
            const int32_t have = v.getDataLength();
            for (const QUILL_BOOL_REP* rep : {&settings.BoolTrueRep, &settings.BoolFalseRep, &settings.BoolNullRep}) {
                const int32_t n = representationLength(*rep);
                if (bytes && have >= n && std::memcmp(bytes, rep->bytes, static_cast<size_t>(n)) == 0) {
                    chosen = rep;
                    break;
                }
            }
            if (!chosen)
                VORN_THROW(VornParserException, this, WRITE_FUNCTION, E_RekP_REKInvalidQuillData, "Invalid Quill Data",
                           VornWstring(getTraceTextForID(row->TagId)), "Boolean",
                           CPUtils::binaryDump(bytes, bytes ? have : 0));
            break;
        }
        case LT_STRING:
        case LT_DECIMAL: {
            // The message set's boolean texts.
            PWFData flag;
            try {
                flag = StandardStrToData(LT_BOOLEAN, v.getStringValue(), v.getStringLength());
            } catch (const VornRecoverableException&) {
                invalidData(row, "Boolean", StandardStrFromData(v));
            }
            chosen = flag.getBoolValue() ? &settings.BoolTrueRep : &settings.BoolFalseRep;
            break;
        }
        default: invalidData(row, "Boolean", StandardStrFromData(v));  // no representation for other values
        }
    }
    const int32_t n = representationLength(*chosen);
    if (n > 0) iOutputBuffer->append(chosen->bytes, n);
}

// --- output lengths ------------------------------------------------------------------------

int32_t QuillWorker::GetOutputStringLength(const QUILL_ROW_INFO* row, int32_t length)
{
    static const char* const function = "QuillWorker::GetOutputStringLength";
    if (quillTraceActive()) VornLog::FastEntryItem(this, function, true) << length << VornLog::FastItem::end;
    int32_t result = 0;
    switch (row->LengthUnits) {
    case QUILL_LU_BYTES: result = length; break;
    case QUILL_LU_CHARACTERS:
    case QUILL_LU_CODE_UNITS: {
        const CPUnicodeConverter* cp = textWriter().getConverter();
        const int64_t bytes = static_cast<int64_t>(length) * (cp ? cp->getMinBytesPerChar() : 1);
        result = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(bytes, INT32_MIN), INT32_MAX));
        break;
    }
    case QUILL_LU_REST: result = row->PhysicalType == QUILL_PT_EXTERNAL_DECIMAL ? 50 : -1; break;
    default: break;
    }
    if (quillTraceActive()) VornLog::FastExitItem(this, function, true) << result << VornLog::FastItem::end;
    return result;
}

int32_t QuillWorker::GetOutputCharLength(const VornBufferedWstring<16>& text)
{
    static const char* const function = "QuillWorker::GetOutputCharLength";
    if (quillTraceActive()) VornLog::FastEntryItem(this, function, true) << VornLog::FastItem::end;
    const CPUnicodeConverter* cp = textWriter().getConverter();
    int32_t bytes = 0;
    if (cp) {
        // Room for the text at the widest form of each unit.
        const int64_t room = static_cast<int64_t>(cp->getMaxBytesPerChar()) * std::max<int64_t>(text.length(), 1) + 2;
        std::unique_ptr<char[]> scratch(new char[static_cast<size_t>(room)]);
        bytes = static_cast<int32_t>(room);
        UErrorCode status = U_ZERO_ERROR;
        cp->fromUnicodeString(scratch.get(), bytes, text.c_str(), static_cast<int32_t>(text.length()), status);
        if (U_FAILURE(status)) bytes = 0;
    }
    if (quillTraceActive()) VornLog::FastExitItem(this, function, true) << bytes << VornLog::FastItem::end;
    return bytes;
}
