// A typed value passed between the workers, the converters and the host.
#ifndef PWFDATA_H
#define PWFDATA_H

#include "vornwstring.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum ELogicalType : int32_t {
    LT_NONE = 0,
    LT_STRING = 2,
    LT_INTEGER = 4,
    LT_FLOAT = 6,
    LT_BINARY = 10,
    LT_BOOLEAN = 12,
    LT_INTERVAL = 14,
    LT_DATETIME = 15,
    LT_DECIMAL = 16
};

// How a value built from a pointer holds the bytes or units.
enum EOwnership : int32_t {
    OWN_COPY = 0,    // the value keeps its own copy
    OWN_ADOPT = 1,   // the value takes a block from cpMalloc and frees it with cpFree
    OWN_BORROW = 2   // the value refers to memory that outlives it (dictionary texts)
};

// A date, time or date-time: 11 32-bit words. A field that is not set holds
// the smallest 32-bit integer.
struct PWFDateTime {
    static constexpr int32_t UNSET = INT32_MIN;
    enum Kind : int32_t { DATETIME = 0, DATE = 1, TIME = 2, GYEAR = 3, GYEARMONTH = 4, GMONTH = 5, GMONTHDAY = 6, GDAY = 7 };
    enum ZoneForm : int32_t { ZONE_NONE = 0, ZONE_UTC_Z = 1, ZONE_OFFSET = 2 };
    int32_t year = UNSET;
    int32_t month = UNSET;
    int32_t day = UNSET;
    int32_t hour = UNSET;
    int32_t minute = UNSET;
    int32_t second = UNSET;
    int32_t nanosecond = UNSET;      // fraction of the second
    int32_t fractionDigits = UNSET;  // digits of the fraction as read, for writing it back
    int32_t zoneMinutes = UNSET;     // offset from UTC in minutes
    int32_t zoneForm = ZONE_NONE;
    int32_t kind = DATETIME;
    bool operator==(const PWFDateTime& o) const;
    bool operator!=(const PWFDateTime& o) const { return !(*this == o); }
};
static_assert(sizeof(PWFDateTime) == 44, "date-time record is 11 words");

// A duration: 5 32-bit words.
struct PWFInterval {
    int32_t sign = 1;         // 1 or -1
    int32_t months = 0;       // years * 12 + months
    int32_t days = 0;
    int32_t seconds = 0;      // hours * 3600 + minutes * 60 + seconds
    int32_t nanoseconds = 0;
    bool operator==(const PWFInterval& o) const;
    bool operator!=(const PWFInterval& o) const { return !(*this == o); }
};
static_assert(sizeof(PWFInterval) == 20, "interval record is 5 words");

// Units of text that belong to someone else: a view into a buffer that must
// outlive every use of the span. Values are converted straight from such
// views, so a field read from the input reaches its value without an
// intermediate string.
struct UnitSpan {
    const unsigned short* units = nullptr;
    uint32_t length = 0;
};

class PWFData {
public:
    // Nothing: no type and no value. Inline: every value is built from it.
    PWFData()
        : iType(LT_NONE), iNull(true), iUnsigned(false), iOwnership(OWN_COPY), iValue{}, iBorrowed(nullptr),
          iBytes(nullptr), iLength(0)
    {
    }
    // A null of the given type.
    explicit PWFData(ELogicalType type);
    PWFData(bool value);
    PWFData(int value);
    // Inline: one for each integer field a parse reads.
    PWFData(long long value, bool isUnsigned = false) : PWFData()
    {
        iType = LT_INTEGER;
        iNull = false;
        iUnsigned = isUnsigned;
        iValue.i64 = value;
    }
    PWFData(long value, bool isUnsigned = false);
    PWFData(double value);
    PWFData(const PWFDateTime& value);
    PWFData(const PWFInterval& value);
    // Text of a string or a decimal; length -1: up to the terminating 0 unit.
    PWFData(const VornWstring& text, ELogicalType type = LT_STRING);
    // Inline for the common case, a copied text that fits the value's own
    // buffer (one per field a parse reads): no call, no heap, no count.
    PWFData(const unsigned short* text, int32_t length, ELogicalType type = LT_STRING, EOwnership ownership = OWN_COPY)
        : PWFData()
    {
        iType = type;
        iNull = false;
        if (ownership == OWN_COPY && length > 0 && iText.setFirstLocal(text, static_cast<unsigned int>(length))) {
            iLength = length;
            return;
        }
        setText(text, length, ownership);
    }
    // A copy of the span's units.
    explicit PWFData(const UnitSpan& text, ELogicalType type = LT_STRING)
        : PWFData(text.units, static_cast<int32_t>(text.length), type, OWN_COPY)
    {
    }
    // Bytes of a binary value (or of a string given in the code page's bytes).
    PWFData(const unsigned char* bytes, int32_t length, ELogicalType type, EOwnership ownership);
    PWFData(const PWFData& other);
    PWFData& operator=(const PWFData& other);
    // The value's bytes move over; the text is taken as it is held (a long
    // one shared, not copied). The source is left as nothing.
    PWFData(PWFData&& other);
    PWFData& operator=(PWFData&& other);
    // The text's own destructor lets its buffer go.
    ~PWFData()
    {
        if (iBytes) releaseBytes();
    }

    ELogicalType getDataLogicalType() const { return iType; }
    bool isNull() const { return iNull; }
    bool isNothing() const { return iType == LT_NONE; }
    bool isUnsigned() const { return iUnsigned; }

    // Units of a string or decimal, bytes of a binary value, the record size
    // of the other types; 0 for a null.
    // Inline: a sink asks it for every value it is sent.
    int32_t getDataLength() const
    {
        if (iNull) return 0;
        switch (iType) {
        case LT_STRING:
        case LT_DECIMAL:
        case LT_BINARY: return iLength;
        case LT_INTEGER:
        case LT_FLOAT: return 8;
        case LT_BOOLEAN: return 4;
        case LT_DATETIME: return static_cast<int32_t>(sizeof(PWFDateTime));
        case LT_INTERVAL: return static_cast<int32_t>(sizeof(PWFInterval));
        default: return 0;
        }
    }
    int32_t getStringLength() const;

    const unsigned short* getStringValue() const;
    const unsigned short* getDecimalValue() const { return getStringValue(); }
    // An integer's value, a boolean's 0 or 1, a float's whole part (rounded
    // toward zero); 0 for the other types. A number beyond the 64-bit range,
    // an unsigned integer past 2^63 - 1 and an infinity included, gives the
    // nearest end of the range; NaN gives 0. No getter changes a sign.
    long long getInt64Value() const;
    // The same over the unsigned 64-bit range: an unsigned integer's value
    // whole, a negative number 0, a float past 2^64 - 1 the largest value.
    unsigned long long getUInt64Value() const;
    // Whether the value is a number getInt64Value gives whole: false for an
    // unsigned integer past 2^63 - 1 (and for a float no 64-bit integer
    // holds, for the other types and for a null).
    bool fitsInt64() const;
    // Whether the value is an unsigned integer past 2^63 - 1: one that
    // getInt64Value stops at 2^63 - 1 and only the unsigned getters (and the
    // converter's standard text) give whole. False for a signed integer,
    // whatever its sign, and for every other type.
    bool beyondInt64() const { return iType == LT_INTEGER && iUnsigned && iValue.i64 < 0; }
    // getInt64Value held to the 32-bit range the same way: a value beyond
    // it gives the nearest end of the range.
    int32_t getInt32Value() const;
    // A float's value, an integer's nearest double (an unsigned one's by its
    // unsigned value); 0.0 for the other types.
    double getDoubleValue() const;
    // A boolean's value, true for a non-zero integer; false for the others.
    bool getBoolValue() const;
    int getBooleanValue() const { return getBoolValue() ? 1 : 0; }
    const unsigned char* getBinaryValue() const;
    const PWFDateTime& getDateTimeValue() const;
    const PWFInterval& getIntervalValue() const;

    // Readable form for trace records and test output.
    VornWstring getDebugString() const;
    std::string debugText() const;

    bool operator==(const PWFData& other) const;
    bool operator!=(const PWFData& other) const { return !(*this == other); }

private:
    // The text constructor's other cases: a null pointer, a length of -1, a
    // borrowed, adopted, empty or long text.
    void setText(const unsigned short* text, int32_t length, EOwnership ownership);
    void release();
    void releaseBytes();
    static unsigned char* copyBytes(const PWFData& other);
    void copyFrom(const PWFData& other, unsigned char* bytes);
    void takeFrom(PWFData& other);

    ELogicalType iType;
    bool iNull;
    bool iUnsigned;
    EOwnership iOwnership;
    union {
        long long i64;
        double dbl;
        bool b;
        PWFDateTime dt;
        PWFInterval iv;
    } iValue;
    // Strings and decimals: owned text in iText (short texts stay inside the
    // object), or a borrowed pointer. Binary: owned bytes or a borrowed pointer.
    VornBufferedWstring<40> iText;
    const void* iBorrowed;
    unsigned char* iBytes;
    int32_t iLength;
};

// Decimal texts ([sign] digits [. digits]) compared by value: "1.0" equals
// "1.00" and "-0" equals "0". Returns -1, 0 or 1; texts that are not decimals
// compare by their units.
int comparePWFDecimalText(const unsigned short* a, int32_t na, const unsigned short* b, int32_t nb);

#endif
