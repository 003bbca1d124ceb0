// The four records of a Quill descriptor and the codes of their fields.
//
// A Quill descriptor holds the compiled fixed-layout model of one message
// set in four tables of fixed-size records:
//   0 QUILL_PROJECT_INFO      one row: the message set's physical settings
//   1 QUILL_MESSAGE_ROW_INFO  one row per message
//   2 QUILL_ROW_INFO          per message its own row, then one per element
//   3 QUILL_VALUE_DEFINITION  one row per default value
// The layouts are binary formats (the serialised dictionary carries the rows
// as they are), so every size and offset of the 64-bit build is pinned below.
// Integers are little-endian; texts are UTF-16 units ended by a 0 unit inside
// their field; "letter" fields hold the low byte of a text's first unit.
#ifndef QUILLDICTDEFS_H
#define QUILLDICTDEFS_H

#include "dictionaryinfo.h"
#include "pwfdata.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Table numbers of a Quill descriptor.
enum EQuillTable {
    QUILL_PROJECT_TABLE = 0,
    QUILL_MESSAGE_TABLE = 1,
    QUILL_ROW_TABLE = 2,
    QUILL_VALUE_TABLE = 3,
    QUILL_TABLE_COUNT = 4
};

// Units of the project's text fields, the terminator included.
constexpr int32_t QUILL_ID_UNITS = 250;
constexpr int32_t QUILL_TIME_ZONE_UNITS = 50;
constexpr int32_t QUILL_FIRST_DAY_UNITS = 20;
// Bytes a boolean representation can hold.
constexpr int32_t QUILL_BOOL_REP_BYTES = 12;
// Units of a row's null value (no terminator when all are used).
constexpr int32_t QUILL_NULL_VALUE_UNITS = 64;

// A boolean representation: length meaningful bytes of bytes.
struct QUILL_BOOL_REP {
    int32_t length;
    unsigned char bytes[QUILL_BOOL_REP_BYTES];
};

// Table 0: the message set's physical settings. The number after each field
// is the dictionary event tag that fills it.
struct QUILL_PROJECT_INFO {
    unsigned short QuillId[QUILL_ID_UNITS];     // 100021 identifier of the Quill wire format
    unsigned short PrjId[QUILL_ID_UNITS];       // 100001 project identifier
    unsigned short PrjName[QUILL_ID_UNITS];     // 100002 project name
    unsigned short DateTm[QUILL_ID_UNITS];      // 112 date-time text, kept and dumped only
    unsigned short TimeZoneID[QUILL_TIME_ZONE_UNITS];  // 117 default time zone; empty: none
    unsigned short FirstDayfWeek[QUILL_FIRST_DAY_UNITS];  // 120 empty: none
    unsigned char PkDcmlByteOrd;  // 116 'L' little-endian packed decimals, else big-endian
    unsigned char ByteAlignPad;   // 104 byte written into alignment gaps
    unsigned char FloatFormat;    // 105 'I' IEEE, else the hexadecimal format
    unsigned char Endian;         // 107 'L' little-endian integers, else big-endian
    int32_t CodePage;             // 106 CCSID of text fields
    int32_t PrjLevel;             // 100003 kept and dumped only
    int32_t CenturyWindow;        // 118
    int32_t FirstWeekOfYear;      // 119
    unsigned char StrictDateTime;  // 123 1: date-times are not lenient
    unsigned char padding2161[3];
    QUILL_BOOL_REP BoolTrueRep;   // 108
    QUILL_BOOL_REP BoolFalseRep;  // 109
    QUILL_BOOL_REP BoolNullRep;   // 121 written for a null boolean
    unsigned char PackedPositive;  // 122 sign nibble of positive packed decimals
    unsigned char padding2213[3];
    int32_t MissingElementMode;   // 124 how the writer treats an element the tree lacks
    unsigned char UseInputUTCFormatOnOutput;  // 125
    unsigned char padding2221[3];
};

// Table 1: where a message's rows are in table 2.
struct QUILL_MESSAGE_ROW_INFO {
    int32_t MessageId;  // 3
    int32_t FirstRow;   // first content row; the message's own row is FirstRow - 1
    int32_t reserved8;
    int32_t RowEnd;     // last content row; FirstRow == RowEnd + 1: no content rows
    int32_t ChildCount;  // derived: content rows whose ParentRef is 0
};

// Table 2: one element of a message (or the message itself, RowNumber 0).
struct QUILL_ROW_INFO {
    int32_t RowNumber;        // 401 number within the message, by which rows refer to it
    int32_t TagId;            // 402 element id (the message id on the message's own row)
    int32_t Id;               // 415 type-member id of the logical dictionary
    int32_t TypeComposition;  // 418 EQuillComposition
    int32_t PhysicalType;     // 403 EQuillPhysicalType
    int32_t LogicalType;      // 404 ELogicalType
    int32_t reserved24;
    int32_t Repeating;        // 405 > 0 count; 0 none; -RowNumber of the count field; -own RowNumber: to the end
    int32_t FieldLength;      // 406 bytes or LengthUnits; < 0: -RowNumber of the length field
    int32_t ParentRef;        // 407 parent's RowNumber; 0 the message; -1 on the message's own row
    int32_t SignedField;      // 408 ESign, handed to the converter unchanged
    int32_t VirtDecPoint;     // 409 digits after an implied decimal point
    int32_t ByteAlign;        // 412 alignment of the field's start: 1 or a power of two
    int32_t reserved52;
    int32_t LengthUnits;      // 417 EQuillLengthUnits
    int32_t LeadSkipCount;    // 414 bytes skipped before the first occurrence
    int32_t DefaultValueIndex;  // 419 row of table 3; -1 none
    unsigned char StringJust;      // 410 'L', 'R' or 'N'
    unsigned char StringPadIsChar;  // 411 1: StringPad is a character, 0: a byte value
    unsigned char NullCharIsChar;   // 421 null mode 3: 1 the null character is a character
    unsigned char NullValueSet;     // 421 1: a non-empty null value was given
    unsigned short StringPad;       // 411
    unsigned char padding74[6];
    // The row's date-time format (413), kept in table 2's text column: the
    // slot is refreshed with the text's address whenever the row is fetched.
    const unsigned short* FormatString;
    unsigned char IsReferenced;  // derived: another row takes its count or length from this one
    unsigned char padding89[3];
    int32_t ChildCount;          // derived: rows whose ParentRef is this RowNumber
    int32_t NextSiblingOffset;   // derived: rows to the next row with the same ParentRef; 0 none
    int32_t NullMode;            // 420 EQuillNullMode
    unsigned short NullValue[QUILL_NULL_VALUE_UNITS];  // 421 0-terminated when shorter than 64 units
    unsigned char NullPermitted;  // 422
    unsigned char padding233[3];
    int32_t TrailSkipCount;       // 423 bytes skipped after each occurrence
    unsigned char ZonedSignLetters;  // 424 sign letters for external decimals outside EBCDIC
    unsigned char padding241[3];
    int32_t TagDefIndex;          // derived: TagId's row in the logical dictionary; -1 none
};

// Table 3: one default value. A text value (string, decimal) lives in table
// 3's text column; its slot is refreshed when the row is fetched.
struct QUILL_VALUE_DEFINITION {
    int32_t LogicalType;  // ELogicalType; -1 in a row no value filled
    int32_t padding4;
    union QuillValue {
        QuillValue() : integer(0) {}
        const unsigned short* text;  // LT_STRING, LT_DECIMAL
        int64_t integer;             // LT_INTEGER
        double floating;             // LT_FLOAT
        int32_t boolean;             // LT_BOOLEAN: 0 or 1
        PWFDateTime dateTime;        // LT_DATETIME
        PWFInterval interval;        // LT_INTERVAL
        unsigned char bytes[44];
    } Value;
};

#define QUILL_ROW(T, SIZE)                                     \
    static_assert(sizeof(T) == (SIZE), #T " 64-bit row size"); \
    static_assert(std::is_standard_layout<T>::value, #T)
QUILL_ROW(QUILL_BOOL_REP, 16);
QUILL_ROW(QUILL_PROJECT_INFO, 2224);
QUILL_ROW(QUILL_MESSAGE_ROW_INFO, 20);
QUILL_ROW(QUILL_ROW_INFO, 248);
QUILL_ROW(QUILL_VALUE_DEFINITION, 56);
#undef QUILL_ROW

static_assert(offsetof(QUILL_PROJECT_INFO, PrjId) == 500);
static_assert(offsetof(QUILL_PROJECT_INFO, PrjName) == 1000);
static_assert(offsetof(QUILL_PROJECT_INFO, DateTm) == 1500);
static_assert(offsetof(QUILL_PROJECT_INFO, TimeZoneID) == 2000);
static_assert(offsetof(QUILL_PROJECT_INFO, FirstDayfWeek) == 2100);
static_assert(offsetof(QUILL_PROJECT_INFO, PkDcmlByteOrd) == 2140);
static_assert(offsetof(QUILL_PROJECT_INFO, ByteAlignPad) == 2141);
static_assert(offsetof(QUILL_PROJECT_INFO, FloatFormat) == 2142);
static_assert(offsetof(QUILL_PROJECT_INFO, Endian) == 2143);
static_assert(offsetof(QUILL_PROJECT_INFO, CodePage) == 2144);
static_assert(offsetof(QUILL_PROJECT_INFO, PrjLevel) == 2148);
static_assert(offsetof(QUILL_PROJECT_INFO, CenturyWindow) == 2152);
static_assert(offsetof(QUILL_PROJECT_INFO, FirstWeekOfYear) == 2156);
static_assert(offsetof(QUILL_PROJECT_INFO, StrictDateTime) == 2160);
static_assert(offsetof(QUILL_PROJECT_INFO, BoolTrueRep) == 2164);
static_assert(offsetof(QUILL_PROJECT_INFO, BoolTrueRep.bytes) == 2168);
static_assert(offsetof(QUILL_PROJECT_INFO, BoolFalseRep) == 2180);
static_assert(offsetof(QUILL_PROJECT_INFO, BoolNullRep) == 2196);
static_assert(offsetof(QUILL_PROJECT_INFO, BoolNullRep.bytes) == 2200);
static_assert(offsetof(QUILL_PROJECT_INFO, PackedPositive) == 2212);
static_assert(offsetof(QUILL_PROJECT_INFO, MissingElementMode) == 2216);
static_assert(offsetof(QUILL_PROJECT_INFO, UseInputUTCFormatOnOutput) == 2220);

static_assert(offsetof(QUILL_MESSAGE_ROW_INFO, FirstRow) == 4);
static_assert(offsetof(QUILL_MESSAGE_ROW_INFO, RowEnd) == 12);
static_assert(offsetof(QUILL_MESSAGE_ROW_INFO, ChildCount) == 16);

static_assert(offsetof(QUILL_ROW_INFO, TagId) == 4);
static_assert(offsetof(QUILL_ROW_INFO, Id) == 8);
static_assert(offsetof(QUILL_ROW_INFO, TypeComposition) == 12);
static_assert(offsetof(QUILL_ROW_INFO, PhysicalType) == 16);
static_assert(offsetof(QUILL_ROW_INFO, LogicalType) == 20);
static_assert(offsetof(QUILL_ROW_INFO, Repeating) == 28);
static_assert(offsetof(QUILL_ROW_INFO, FieldLength) == 32);
static_assert(offsetof(QUILL_ROW_INFO, ParentRef) == 36);
static_assert(offsetof(QUILL_ROW_INFO, SignedField) == 40);
static_assert(offsetof(QUILL_ROW_INFO, VirtDecPoint) == 44);
static_assert(offsetof(QUILL_ROW_INFO, ByteAlign) == 48);
static_assert(offsetof(QUILL_ROW_INFO, LengthUnits) == 56);
static_assert(offsetof(QUILL_ROW_INFO, LeadSkipCount) == 60);
static_assert(offsetof(QUILL_ROW_INFO, DefaultValueIndex) == 64);
static_assert(offsetof(QUILL_ROW_INFO, StringJust) == 68);
static_assert(offsetof(QUILL_ROW_INFO, StringPadIsChar) == 69);
static_assert(offsetof(QUILL_ROW_INFO, NullCharIsChar) == 70);
static_assert(offsetof(QUILL_ROW_INFO, NullValueSet) == 71);
static_assert(offsetof(QUILL_ROW_INFO, StringPad) == 72);
static_assert(offsetof(QUILL_ROW_INFO, FormatString) == 80);
static_assert(offsetof(QUILL_ROW_INFO, IsReferenced) == 88);
static_assert(offsetof(QUILL_ROW_INFO, ChildCount) == 92);
static_assert(offsetof(QUILL_ROW_INFO, NextSiblingOffset) == 96);
static_assert(offsetof(QUILL_ROW_INFO, NullMode) == 100);
static_assert(offsetof(QUILL_ROW_INFO, NullValue) == 104);
static_assert(offsetof(QUILL_ROW_INFO, NullPermitted) == 232);
static_assert(offsetof(QUILL_ROW_INFO, TrailSkipCount) == 236);
static_assert(offsetof(QUILL_ROW_INFO, ZonedSignLetters) == 240);
static_assert(offsetof(QUILL_ROW_INFO, TagDefIndex) == 244);

static_assert(offsetof(QUILL_VALUE_DEFINITION, Value) == 8);
static_assert(sizeof(QUILL_VALUE_DEFINITION::QuillValue) == 48);

// Where the rows keep their text slot (the table references' N).
constexpr unsigned int QUILL_ROW_TEXT_SLOT = offsetof(QUILL_ROW_INFO, FormatString);
constexpr unsigned int QUILL_VALUE_TEXT_SLOT = offsetof(QUILL_VALUE_DEFINITION, Value);

// Entry sizes of the older stored layouts that loading upgrades. Table 0 had
// a 10-unit TimeZoneID and no StrictDateTime, MissingElementMode or
// UseInputUTCFormatOnOutput. Table 2 had StringPad at 70 (no NullCharIsChar,
// no NullValueSet) and no TagDefIndex; its 64-bit rows kept the 8-byte text
// slot at 72, so every later field sat 8 bytes lower and the row was 240
// bytes (ZonedSignLetters at 232, padded to the slot's alignment).
constexpr unsigned int QUILL_OLD_PROJECT_INFO_SIZE = 2132;
constexpr unsigned int QUILL_OLD_ROW_INFO_SIZE = 240;

// QUILL_ROW_INFO::PhysicalType.
enum EQuillPhysicalType : int32_t {
    QUILL_PT_BINARY_INTEGER = 1,  // FieldLength bytes
    QUILL_PT_EXTERNAL_DECIMAL = 2,  // zoned, FieldLength bytes
    QUILL_PT_FLOAT = 3,           // 4 or 8 bytes in the project's float format
    QUILL_PT_PACKED_DECIMAL = 4,  // in the packed-decimal byte order
    QUILL_PT_LENGTH_PREFIXED_1 = 5,  // string after a 1-byte unsigned length
    QUILL_PT_LENGTH_PREFIXED_2 = 6,  // string after a 2-byte unsigned length
    QUILL_PT_NULL_TERMINATED = 7,
    QUILL_PT_FIXED_LENGTH = 8,    // justified and padded
    QUILL_PT_BOOLEAN = 9,         // one of the project's representations
    QUILL_PT_BINARY = 10,
    QUILL_PT_SECONDS = 11,        // 4-byte signed
    QUILL_PT_MILLISECONDS = 12    // 8-byte signed
};

// QUILL_ROW_INFO::TypeComposition.
enum EQuillComposition : int32_t {
    QUILL_TC_SIMPLE = 0,
    QUILL_TC_STRUCTURE = 1,  // also 3 (unordered), 5 and 6
    QUILL_TC_CHOICE = 2,
    QUILL_TC_UNORDERED = 3,
    QUILL_TC_MESSAGE = 4,    // the message's own row
    QUILL_TC_STRUCTURE_5 = 5,
    QUILL_TC_STRUCTURE_6 = 6,
    QUILL_TC_EMBEDDED_MESSAGE = 7
};

// QUILL_ROW_INFO::LengthUnits.
enum EQuillLengthUnits : int32_t {
    QUILL_LU_BYTES = 0,
    QUILL_LU_CHARACTERS = 1,
    QUILL_LU_CODE_UNITS = 2,  // the code page's minimum character width
    QUILL_LU_REST = 3         // the rest of the bitstream
};

// QUILL_ROW_INFO::NullMode (only when NullPermitted is 1).
enum EQuillNullMode : int32_t {
    QUILL_NULL_PADDING = 0,     // padding only
    QUILL_NULL_VALUE = 1,       // the value read equals NullValue converted
    QUILL_NULL_TEXT = 2,        // the text equals NullValue, case ignored (-1 too)
    QUILL_NULL_CHARACTER = 3    // the null character only
};

// A value row keeps a text address only for texts: the same bytes hold the
// other types' values. A created value row has no value (LogicalType -1).
template <>
struct DictRowTraits<QUILL_VALUE_DEFINITION> {
    static bool textInUse(const QUILL_VALUE_DEFINITION& row)
    {
        return row.LogicalType == LT_STRING || row.LogicalType == LT_DECIMAL;
    }
    static void setEmpty(QUILL_VALUE_DEFINITION& row) { row.LogicalType = -1; }
};

// Table 2 with its text column (the rows' FormatString).
typedef DictTableWVLSRef<QUILL_ROW_INFO, QUILL_ROW_TEXT_SLOT> QuillDictRowDefs;

// Table 3 with its text column (string and decimal values).
class QuillDictValueDefs : public DictTableWVLSRef<QUILL_VALUE_DEFINITION, QUILL_VALUE_TEXT_SLOT> {
public:
    using DictTableWVLSRef::DictTableWVLSRef;
    // The default value of row index: a string or decimal refers to the
    // column's text in place (OWN_BORROW, empty when the column has none);
    // integers, floats, booleans, intervals and date-times are copied.
    // 0xC000157E outside the table; 0xC00014E2 "Invalid logical type in
    // dictionary" for a row of any other type (a row no value filled
    // included). It reads only: the row's slot is not refreshed.
    PWFData getData(int32_t index) const;
};

#endif
