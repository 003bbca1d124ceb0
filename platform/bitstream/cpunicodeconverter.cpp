#include "cpunicodeconverter.h"

#include "bitstreamthrow.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <vector>

namespace {

const char* const FILE_NAME = "cpunicodeconverter";

// ICU's UChar is char16_t; our units are unsigned short of the same size.
inline const UChar* asUChar(const unsigned short* p) { return reinterpret_cast<const UChar*>(p); }
inline const unsigned short* asUnits(const UChar* p) { return reinterpret_cast<const unsigned short*>(p); }

struct UnicodeCodePage {
    int32_t ccsid;
    const char* bigEndian;
    const char* littleEndian;  // the same as bigEndian where the order is fixed
};

// Unicode code pages; those listing two names follow the caller's byte order.
const UnicodeCodePage UNICODE_CODE_PAGES[] = {
    {1200, "UTF-16BE", "UTF-16LE"}, {13488, "UTF-16BE", "UTF-16LE"}, {17584, "UTF-16BE", "UTF-16LE"},
    {1201, "UTF-16BE", "UTF-16BE"}, {1202, "UTF-16LE", "UTF-16LE"},
    {1232, "UTF-32BE", "UTF-32LE"}, {1233, "UTF-32BE", "UTF-32BE"}, {1234, "UTF-32LE", "UTF-32LE"},
    {1208, "UTF-8", "UTF-8"}, {1209, "UTF-8", "UTF-8"},
};

struct NamedCodePage {
    int32_t ccsid;
    const char* name;
};

// Code pages better known by a standard name than by their IBM number.
const NamedCodePage NAMED_CODE_PAGES[] = {
    {367, "US-ASCII"}, {819, "ISO-8859-1"}, {1250, "windows-1250"}, {1251, "windows-1251"},
    {1252, "windows-1252"}, {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"},
    {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"},
};

const UnicodeCodePage* findUnicode(int32_t ccsid)
{
    for (const UnicodeCodePage& cp : UNICODE_CODE_PAGES)
        if (cp.ccsid == ccsid) return &cp;
    return nullptr;
}

UConverter* openNamed(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        if (converter) ucnv_close(converter);
        return nullptr;
    }
    return converter;
}

}  // namespace

CPUnicodeConverter::CPUnicodeConverter(int32_t ccsid, int32_t byteOrder)
    : iConverter(nullptr), iName(nullptr), iCcsid(ccsid), iByteOrder(byteOrder), iMinBytes(1), iMaxBytes(1), iType(0)
{
    if (const UnicodeCodePage* cp = findUnicode(ccsid)) {
        iName = byteOrder == LITTLE_ENDIAN_ORDER ? cp->littleEndian : cp->bigEndian;
        iConverter = openNamed(iName);
    } else {
        for (const NamedCodePage& cp : NAMED_CODE_PAGES)
            if (cp.ccsid == ccsid) {
                iName = cp.name;
                iConverter = openNamed(iName);
            }
        // Any other CCSID by the names ICU knows it under.
        static const char* const patterns[] = {"ibm-%d", "windows-%d", "cp%d"};
        for (const char* pattern : patterns) {
            if (iConverter || ccsid <= 0) break;
            char name[32];
            std::snprintf(name, sizeof name, pattern, static_cast<int>(ccsid));
            if ((iConverter = openNamed(name)) != nullptr) {
                UErrorCode status = U_ZERO_ERROR;
                iName = ucnv_getName(iConverter, &status);
            }
        }
    }
    if (!iConverter)
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "CPUnicodeConverter::CPUnicodeConverter",
                                                CP_CONV_UNKNOWN_CODEPAGE, "Unknown code page", ccsid);
    // Stop at the first unmappable character instead of substituting, so
    // that bad data is reported rather than silently changed.
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(iConverter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(iConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    iMinBytes = ucnv_getMinCharSize(iConverter);
    iMaxBytes = ucnv_getMaxCharSize(iConverter);
    iType = iMinBytes != iMaxBytes ? 2 : iMinBytes == 1 ? 0 : 1;
}

CPUnicodeConverter::~CPUnicodeConverter() { ucnv_close(iConverter); }

bool CPUnicodeConverter::IsUnicode(int32_t ccsid) { return findUnicode(ccsid) != nullptr; }

const char* CPUnicodeConverter::getName(UErrorCode& status) const
{
    status = U_ZERO_ERROR;
    return iName;
}

void CPUnicodeConverter::toUnicodeString(VornWstring& out, const char* bytes, int32_t count, UErrorCode& error) const
{
    out.clear();
    error = U_ZERO_ERROR;
    if (count < 0 || (count > 0 && !bytes)) {
        error = U_ILLEGAL_ARGUMENT_ERROR;
        return;
    }
    ucnv_resetToUnicode(iConverter);
    const char* source = bytes;
    const char* sourceLimit = bytes + count;
    UChar chunk[512];
    do {
        UChar* target = chunk;
        error = U_ZERO_ERROR;
        ucnv_toUnicode(iConverter, &target, chunk + 512, &source, sourceLimit, nullptr, true, &error);
        out.appendInternal(asUnits(chunk), static_cast<unsigned int>(target - chunk), 0);
    } while (error == U_BUFFER_OVERFLOW_ERROR);
    if (U_FAILURE(error)) out.clear();
}

void CPUnicodeConverter::toUnicodeAppend(VornWstring& out, const unsigned char* bytes, int32_t count) const
{
    VornWstring text;
    UErrorCode error = U_ZERO_ERROR;
    toUnicodeString(text, reinterpret_cast<const char*>(bytes), count, error);
    if (U_FAILURE(error))
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "CPUnicodeConverter::toUnicodeString",
                                                CP_CONV_INVALID_BYTES, "Invalid data for code page", iCcsid,
                                                u_errorName(error));
    out.append(text);
}

bool CPUnicodeConverter::decodeCharacter(const unsigned char* bytes, int32_t available, int32_t& codePoint,
                                         int32_t& byteLength) const
{
    if (!bytes || available <= 0) return false;
    ucnv_resetToUnicode(iConverter);
    const char* source = reinterpret_cast<const char*>(bytes);
    UErrorCode error = U_ZERO_ERROR;
    UChar32 c = ucnv_getNextUChar(iConverter, &source, source + available, &error);
    if (error == U_TRUNCATED_CHAR_FOUND || error == U_INDEX_OUTOFBOUNDS_ERROR) return false;
    if (U_FAILURE(error))
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "CPUnicodeConverter::decodeCharacter",
                                                CP_CONV_INVALID_BYTES, "Invalid data for code page", iCcsid,
                                                u_errorName(error));
    codePoint = c;
    byteLength = static_cast<int32_t>(source - reinterpret_cast<const char*>(bytes));
    return true;
}

void CPUnicodeConverter::fromUnicodeString(char* out, int32_t& length, const unsigned short* units, int32_t count,
                                           UErrorCode& status) const
{
    status = U_ZERO_ERROR;
    int32_t capacity = length;
    length = 0;
    if (count < 0 || capacity < 0 || (count > 0 && !units) || (capacity > 0 && !out)) {
        status = U_ILLEGAL_ARGUMENT_ERROR;
        return;
    }
    ucnv_resetFromUnicode(iConverter);
    char* target = out;
    const UChar* source = asUChar(units);
    ucnv_fromUnicode(iConverter, &target, out + capacity, &source, source + count, nullptr, true, &status);
    length = static_cast<int32_t>(target - out);
}

int32_t CPUnicodeConverter::fromUnicodeToLocal(char* out, int32_t capacity, const unsigned short* units,
                                               int32_t count) const
{
    int32_t length = capacity;
    UErrorCode status = U_ZERO_ERROR;
    fromUnicodeString(out, length, units, count, status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_ILLEGAL_ARGUMENT_ERROR)
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "CPUnicodeConverter::fromUnicodeToLocal",
                                                CP_CONV_OUTPUT_TOO_SMALL, "Conversion output buffer too small",
                                                iCcsid, count, capacity);
    if (U_FAILURE(status))
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "CPUnicodeConverter::fromUnicodeToLocal",
                                                CP_CONV_UNMAPPABLE_TEXT, "Character not representable in code page",
                                                iCcsid, u_errorName(status));
    return length;
}

void CPUnicodeConverter::fromLocalToUnicode(unsigned short* out, int* length, const char* in, int inLength)
{
    if (!length) return;
    int room = *length;
    *length = 0;
    if (!in || room <= 0 || !out) return;
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strFromUTF8WithSub(nullptr, 0, &needed, in, inLength, 0xFFFD, nullptr, &status);
    if (needed <= 0) return;
    std::vector<UChar> text(static_cast<size_t>(needed) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), needed + 1, &needed, in, inLength, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return;
    int n = needed < room ? needed : room;
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned short>(text[static_cast<size_t>(i)]);
    *length = n;
}
