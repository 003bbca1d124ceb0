/*
 * Converts between the bytes of a code page and UTF-16 units through one ICU converter, opened by
 * the constructor and closed by the destructor. That converter carries state from call to call, so
 * decoding first goes through startToUnicode and encoding first resets its own direction. The
 * const methods therefore still change it, and an object serves one thread at a time.
 * toUnicodeString and fromUnicodeString report an ICU status; toUnicodeAppend and
 * fromUnicodeToLocal call them and turn a failure into an exception. fromLocalToUnicode needs no
 * converter, as it reads UTF-8 directly.
 */
#include "cpunicodeconverter.h"

#include "bitstreamthrow.h"
#include "ccsidoverrides.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <vector>

namespace {

const char* const FILE_NAME = "cpunicodeconverter";

// ICU's UChar is char16_t; our units are unsigned short of the same size.
inline const UChar* asUChar(const unsigned short* p) { return reinterpret_cast<const UChar*>(p); }
inline UChar* asUChar(unsigned short* p) { return reinterpret_cast<UChar*>(p); }
inline const unsigned short* asUnits(const UChar* p) { return reinterpret_cast<const unsigned short*>(p); }

struct NamedCodePage {
    int32_t ccsid;
    const char* name;
};

// Code pages better known by a standard name than by their CCSID.
const NamedCodePage NAMED_CODE_PAGES[] = {
    {367, "US-ASCII"}, {819, "ISO-8859-1"}, {1250, "windows-1250"}, {1251, "windows-1251"},
    {1252, "windows-1252"}, {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"},
    {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"},
};

// Null when ICU does not open the name, so that the constructor can go on to the next candidate.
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
    : iConverter(nullptr), iName(nullptr), iCcsid(ccsid), iByteOrder(byteOrder), iMinBytes(1), iMaxBytes(1), iType(0),
      iStatefulEbcdic(false)
{
    if (const UnicodeCodePage* cp = findUnicodeCodePage(ccsid)) {
        // Any byte order other than LITTLE_ENDIAN_ORDER counts as big endian. CCSID 1200 then
        // opens "UTF-16BE", while 1202 opens "UTF-16LE" whatever the message's order is.
        iName = cp->icuName(byteOrder != LITTLE_ENDIAN_ORDER);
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
            // A converter opened from the list above is kept, and the patterns are tried in order
            // only until one opens: 37 is first asked for as "ibm-37".
            if (iConverter || ccsid <= 0) break;
            char name[32];
            std::snprintf(name, sizeof name, pattern, static_cast<int>(ccsid));
            if ((iConverter = openNamed(name)) != nullptr) {
                UErrorCode status = U_ZERO_ERROR;
                // The local name array ends with this turn of the loop, so iName takes ICU's own
                // string, which lasts while the converter is open.
                iName = ucnv_getName(iConverter, &status);
            }
        }
    }
    // The destructor does not run when a constructor throws; nothing leaks, since no converter is
    // open here.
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
    // 0 is one byte per character, 1 a fixed larger size, 2 a varying size: ISO-8859-1 gives 0,
    // UTF-16BE with two bytes per unit gives 1, UTF-8 gives 2.
    iType = iMinBytes != iMaxBytes ? 2 : iMinBytes == 1 ? 0 : 1;
    iStatefulEbcdic = ucnv_getType(iConverter) == UCNV_EBCDIC_STATEFUL;
}

CPUnicodeConverter::~CPUnicodeConverter() { ucnv_close(iConverter); }

bool CPUnicodeConverter::IsUnicode(int32_t ccsid) { return findUnicodeCodePage(ccsid) != nullptr; }

int64_t CPUnicodeConverter::getMaxBytesForString(int32_t count) const
{
    // ICU's own bound: room for the shift bytes around each run of
    // double-byte characters, which units x character size leaves out.
    if (count <= 0) return 0;
    return UCNV_GET_MAX_BYTES_FOR_STRING(static_cast<int64_t>(count), static_cast<int64_t>(iMaxBytes));
}

// Must come before each decoding: it drops what an earlier call left in the converter. The shifted
// state matters only for stateful EBCDIC, and the flag is ignored for other code pages.
void CPUnicodeConverter::startToUnicode(bool shiftedOut) const
{
    ucnv_resetToUnicode(iConverter);
    if (!shiftedOut || !iStatefulEbcdic) return;
    // The converter starts in the single-byte state; a shift-out byte of its
    // own puts it where the text resumes.
    const char shift = static_cast<char>(SHIFT_OUT);
    const char* source = &shift;
    UChar unused[1];
    UChar* target = unused;
    UErrorCode error = U_ZERO_ERROR;
    // Flush is false, so the converter stays in the double-byte state for the bytes that follow;
    // the shift byte itself yields no unit.
    ucnv_toUnicode(iConverter, &target, unused + 1, &source, source + 1, nullptr, false, &error);
}

const char* CPUnicodeConverter::getName(UErrorCode& status) const
{
    status = U_ZERO_ERROR;
    return iName;
}

void CPUnicodeConverter::toUnicodeString(VornWstring& out, const char* bytes, int32_t count, UErrorCode& error,
                                         bool shiftedOut) const
{
    out.clear();
    error = U_ZERO_ERROR;
    if (count < 0 || (count > 0 && !bytes)) {
        error = U_ILLEGAL_ARGUMENT_ERROR;
        return;
    }
    startToUnicode(shiftedOut);
    const char* source = bytes;
    const char* sourceLimit = bytes + count;
    UChar chunk[512];
    do {
        UChar* target = chunk;
        // ICU returns at once when handed a failure status, so the overflow of the last turn must
        // be cleared. The source pointer has moved on, and the next chunk continues there: 1200
        // units come out as 512, 512 and 176.
        error = U_ZERO_ERROR;
        ucnv_toUnicode(iConverter, &target, chunk + 512, &source, sourceLimit, nullptr, true, &error);
        out.appendInternal(asUnits(chunk), static_cast<unsigned int>(target - chunk), 0);
    } while (error == U_BUFFER_OVERFLOW_ERROR);
    // The caller gets the whole text or none of it, not the part before the bad bytes.
    if (U_FAILURE(error)) out.clear();
}

void CPUnicodeConverter::toUnicodeAppend(VornWstring& out, const unsigned char* bytes, int32_t count,
                                         bool shiftedOut) const
{
    // Decoding into a string of its own leaves out unchanged when the bytes are invalid and this
    // throws.
    VornWstring text;
    UErrorCode error = U_ZERO_ERROR;
    toUnicodeString(text, reinterpret_cast<const char*>(bytes), count, error, shiftedOut);
    if (U_FAILURE(error))
        bitstreamThrow<VornConversionException>(FILE_NAME, __LINE__, "CPUnicodeConverter::toUnicodeString",
                                                CP_CONV_INVALID_BYTES, "Invalid data for code page", iCcsid,
                                                u_errorName(error));
    out.append(text);
}

// Decodes one stretch of a longer text and tells in run.end how many bytes the units account for,
// so that the caller can resume there. Bad bytes are reported in run.stop instead of thrown, with
// the units before them kept. Without final, the last character is held back and belongs to the
// next run.
void CPUnicodeConverter::decodeRun(const unsigned char* bytes, int32_t count, bool shiftedOut, bool final,
                                   DecodedRun& run) const
{
    run.units.clear();
    run.offsets.clear();
    run.end = 0;
    run.stop = DecodedRun::COMPLETE;
    if (!bytes || count <= 0) return;
    const char* const begin = reinterpret_cast<const char*>(bytes);
    // One call over all the bytes, so that every unit's offset is counted
    // from begin. A character may map to several units; should the room
    // run out after all, the run is decoded again with more. The units and
    // offsets go straight into the run, whose room its owner keeps from run
    // to run: a reader decodes a run every few hundred bytes.
    size_t room = static_cast<size_t>(count) * 2 + 32;
    const char* source = begin;
    UErrorCode error = U_ZERO_ERROR;
    for (;;) {
        run.units.resize(room);
        run.offsets.resize(room);
        // Each attempt starts again from the first byte, so the shift state must be set again too;
        // target is taken afresh because the resize may have moved the units.
        startToUnicode(shiftedOut);
        UChar* target = asUChar(run.units.data());
        source = begin;
        error = U_ZERO_ERROR;
        ucnv_toUnicode(iConverter, &target, target + room, &source, begin + count, run.offsets.data(), final, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) {
            const size_t decoded = static_cast<size_t>(target - asUChar(run.units.data()));
            run.units.resize(decoded);
            run.offsets.resize(decoded);
            break;
        }
        room *= 2;
    }
    if (U_FAILURE(error)) {
        // The bytes the converter stopped at end right before source.
        char invalid[32];
        // Holds the room of the array on the way in and the number of bytes found on the way out.
        int8_t invalidLength = sizeof invalid;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_getInvalidChars(iConverter, invalid, &invalidLength, &status);
        if (U_FAILURE(status)) invalidLength = 0;
        // For the UTF-8 bytes 41 42 FF, source stands at 3 and one byte is invalid, so end is 2
        // and the units are "AB".
        int32_t at = static_cast<int32_t>(source - begin) - invalidLength;
        run.end = at < 0 ? 0 : at;
        run.stop = error == U_TRUNCATED_CHAR_FOUND ? DecodedRun::TRUNCATED : DecodedRun::INVALID;
        return;
    }
    if (final) {
        run.end = count;
        return;
    }
    // Leave out the last character (both units of a pair).
    if (run.units.empty()) return;
    // Units of one character share its offset. "A" followed by a four-byte UTF-8 character gives
    // the offsets 0, 1, 1; both entries with 1 go, and end becomes 1. A run of a single character
    // comes back empty with end 0, so the caller must then offer more bytes or set final.
    int32_t last = run.offsets.back();
    while (!run.offsets.empty() && run.offsets.back() == last) {
        run.offsets.pop_back();
        run.units.pop_back();
    }
    run.end = last;
}

// Length is the room in out on entry and the number of bytes written on return, also after a
// failure, where it covers what was converted before the stop.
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
    // Flush is true, as the units are the whole text: a high surrogate left alone at the end is an
    // error, and stateful EBCDIC returns to the single-byte state.
    ucnv_fromUnicode(iConverter, &target, out + capacity, &source, source + count, nullptr, true, &status);
    length = static_cast<int32_t>(target - out);
}

int32_t CPUnicodeConverter::fromUnicodeToLocal(char* out, int32_t capacity, const unsigned short* units,
                                               int32_t count) const
{
    int32_t length = capacity;
    UErrorCode status = U_ZERO_ERROR;
    fromUnicodeString(out, length, units, count, status);
    // Tested before the general failure, since both statuses are failures too and would otherwise
    // be reported as unmappable text.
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

// Converts UTF-8, with U+FFFD in place of malformed bytes. Length is the room in units on entry
// and the units stored on return; it is set to 0 early, so each later return without text reports
// none. Text longer than the room is cut, and no terminator is stored.
void CPUnicodeConverter::fromLocalToUnicode(unsigned short* out, int* length, const char* in, int inLength)
{
    if (!length) return;
    int room = *length;
    *length = 0;
    if (!in || room <= 0 || !out) return;
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // With no output area this call only measures. It reports an overflow for any text that is not
    // empty, so needed is tested instead of the status, which is cleared before the second call.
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
