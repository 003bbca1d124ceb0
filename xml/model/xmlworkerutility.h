// What the parse and the write side both need about code pages and texts:
// which CCSIDs are Unicode, the byte-order mark at the start of an input,
// the encoding name the XML parser's input source is given, XML white space,
// and a plain text-to-value conversion. Stateless; any thread.
#ifndef XMLWORKERUTILITY_H
#define XMLWORKERUTILITY_H

#include "datacnv.h"
#include "pwfdata.h"
#include "vornwstring.h"

#include <cstdint>

class BitstreamBuffer;

// The prefix ICU's converter alias table gives code pages named by number,
// with "-" appended ("ibm-").
extern const VornWstring XML_CODEPAGE_ALIAS_PREFIX;

class XMLUtils {
public:
    // True for the UTF-16 CCSIDs 1200, 13488 and 17584.
    static bool isUnicode(int32_t ccsid);
    // True for 1208 (UTF-8) only.
    static bool isUTF8(int32_t ccsid);
    // Whether each of the length units is XML 1.0 white space (space, tab,
    // carriage return, line feed), by the XML parser's character table; true
    // for length 0. text may be null only with length 0.
    static bool isAllWhitespace(const unsigned short* text, uint32_t length);
    // Whether the length units of text are a name the XML parser reads as
    // one: an XML name, or with namespaces one without a colon (the local
    // part or the prefix of a qualified name). Characters by the parser's
    // tables, which are the same for XML 1.0 and 1.1; a character of
    // planes 1 to 14 (a surrogate pair) is a name character anywhere, as
    // the parser's reader takes it, and a surrogate that is not half of
    // such a pair makes no name. False for length 0.
    static bool isXMLName(const unsigned short* text, uint32_t length, bool namespaces);
    // Reads the byte-order mark at the start of buffer: endian 1 or 2 and the
    // mark's length in bytes, or -1 and 0 when there is none. A buffer of
    // fewer than 4 bytes (or none) gives -1 and leaves bomLength unchanged.
    static void GetEndianFromBuffer(const BitstreamBuffer* buffer, EEndian& endian, int32_t& bomLength);
    // The encoding name for the XML parser's input source: empty when the
    // parser is to detect the encoding itself (no CCSID, or a Unicode or
    // UTF-8 input with a byte-order mark), "utf-16le"/"utf-16be" for UTF-16
    // without a mark, otherwise ICU's alias of the numbered code page
    // ("ibm-" and the CCSID). Conversion failures pass through.
    static VornWstring BuildEncodingString(int32_t ccsid, EEndian endian, int32_t bomLength);
    // The name of a logical type for trace records; "ERROR: undefined" for a
    // code that names none.
    static const char* traceGetLogicalTypeDesc(ELogicalType type);
    // convertStringToData over text up to its terminating 0 unit (null: empty).
    static PWFData convertStringToData(const unsigned short* text, ELogicalType type, unsigned short* format);
    // The value of the first length units of text as a value of type, each
    // type converted the standard way (format is the date-time pattern; null
    // or "I" means ISO 8601). A type that names no conversion fails with
    // 0xC0001519; failures of the conversions pass through.
    static PWFData convertStringToData(const unsigned short* text, uint32_t length, ELogicalType type,
                                       const unsigned short* format);
};

#endif
