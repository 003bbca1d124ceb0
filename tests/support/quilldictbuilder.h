// Builds a Quill message set from a few readable lines: the message set's
// physical settings, and for each message its fixed-layout record as rows
// (fields, structures, choices, embedded messages) in record order. Beside it
// the logical dictionary is built with DictBuilder, so that element and
// member ids, occurrences and names agree. The result reaches a descriptor
// the two ways the host fills one:
//
//   QuillDictBuilder q;
//   q.codePage(500).endian('B').packedByteOrder('B').floatFormat('S');
//   QuillDictBuilder::Message& order = q.message(L"Order");
//   int32_t count = order.add(QuillField::binary(L"Count", 2));
//   int32_t item = order.add(QuillField::structure(L"Item").repeatFrom(count));
//   order.add(item, QuillField::packed(L"Qty", 3).sign(SIGN_SIGNED));
//   order.add(item, QuillField::zoned(L"Price", 5).decimals(2).zonedSignLetters());
//   int32_t len = order.add(QuillField::binary(L"Len", 1));
//   order.add(QuillField::fixedString(L"Note").lengthFrom(len).justify('R').pad(L"*"));
//   order.add(QuillField::fixedString(L"Opt", 3).nullable(QUILL_NULL_CHARACTER, L"0x40"));
//
//   QuillDictionaryInfo d;
//   q.sendEvents(d);                       // dictionary events, then endMessage
//   std::vector<char> bytes = q.serialise();   // what FromQLBuffer loads
//
// add() returns the row's RowNumber (1, 2, ... in record order), by which
// later rows refer to it (lengthFrom, repeatFrom). Rows are added in record
// order: a row's parent is the message (no parent given) or a row on the
// path to the row added last. Byte order, code page and the float and packed
// forms are the message set's (Quill rows carry none of their own); signs,
// zoned sign letters, justification, padding, nulls and defaults are per row.
//
// The builder owns the logical dictionary it attaches to the descriptors it
// fills (setBaseDictionary): it must outlive them.
#ifndef QUILLDICTBUILDER_H
#define QUILLDICTBUILDER_H

#include "dictbuilder.h"
#include "quilldictionaryinfo.h"
#include "workerinfo.h"

#include <memory>
#include <string>
#include <vector>

// A logical dictionary that builds the element, type and member records when
// it loads, so that the lookups of a Quill descriptor and worker work on it
// (getTagDefIndex, getStructDefIndexFromMbrID, prf_getSMDTypeMemberDefinition,
// getTraceTextForID).
class QuillLogicalDictionary : public StdDictionaryInfo {
public:
    void postProcessDictionary() override;
};

// One row of a record: what it is and how it is laid out.
class QuillField {
public:
    // Simple elements by physical type; the logical type is the usual one
    // (logical() changes it).
    static QuillField binary(const wchar_t* name, int32_t bytes);  // integer
    static QuillField zoned(const wchar_t* name, int32_t bytes);   // decimal
    static QuillField floating(const wchar_t* name, int32_t bytes);
    static QuillField packed(const wchar_t* name, int32_t bytes);  // decimal
    static QuillField prefixed1(const wchar_t* name);              // string, 1-byte length
    static QuillField prefixed2(const wchar_t* name);              // string, 2-byte length
    static QuillField nullTerminated(const wchar_t* name);
    static QuillField fixedString(const wchar_t* name, int32_t length = 0);  // left, padded with blanks
    static QuillField boolean(const wchar_t* name, int32_t bytes);
    static QuillField bytes(const wchar_t* name, int32_t length);
    static QuillField seconds(const wchar_t* name);       // date-time, 4 bytes
    static QuillField milliseconds(const wchar_t* name);  // date-time, 8 bytes
    // Complex elements.
    static QuillField structure(const wchar_t* name);
    static QuillField unordered(const wchar_t* name);
    static QuillField choice(const wchar_t* name);
    static QuillField embedded(const wchar_t* name);

    QuillField& logical(ELogicalType type);
    QuillField& physical(int32_t type);
    QuillField& composition(int32_t code);
    QuillField& length(int32_t n);
    QuillField& lengthFrom(int32_t rowNumber);  // FieldLength -rowNumber
    QuillField& units(int32_t lengthUnits);     // EQuillLengthUnits
    QuillField& sign(int32_t esign);
    QuillField& decimals(int32_t places);       // implied decimal point
    QuillField& zonedSignLetters(bool on = true);
    QuillField& justify(wchar_t letter);        // 'L', 'R', 'N'
    QuillField& pad(const wchar_t* text);       // a character, or "0x.." for a byte value
    QuillField& align(int32_t bytes);
    QuillField& format(const wchar_t* text);    // date-time format
    QuillField& skip(int32_t lead, int32_t trail);
    // Occurrences; each also sets the logical member's maximum.
    QuillField& repeat(int32_t count);
    QuillField& repeatFrom(int32_t rowNumber);  // Repeating -rowNumber
    QuillField& repeatToEnd();                  // Repeating -own RowNumber
    // The raw Repeating, the logical member's occurrences left alone (0 lets
    // the descriptor decide from the member's maximum).
    QuillField& repeating(int32_t raw);
    QuillField& occurs(int32_t minOccurs, int32_t maxOccurs);
    QuillField& nullable(int32_t nullMode, const wchar_t* nullValue = nullptr);
    QuillField& defaultValue(const PWFData& value);
    QuillField& defaultDateTime(const wchar_t* isoText);
    // A group without an element of its own (TagId 0).
    QuillField& untagged();

private:
    friend class QuillDictBuilder;
    QuillField(const wchar_t* name, int32_t physicalType, int32_t composition, ELogicalType logicalType,
               int32_t length);

    VornWstring iName;
    int32_t iPhysicalType;
    int32_t iComposition;
    ELogicalType iLogicalType;
    int32_t iLength;
    int32_t iLengthUnits = QUILL_LU_BYTES;
    int32_t iSign = 0;
    int32_t iDecimals = 0;
    bool iZonedSignLetters = false;
    wchar_t iJustify = L'N';
    VornWstring iPad;
    int32_t iAlign = 1;
    VornWstring iFormat;
    int32_t iLead = 0;
    int32_t iTrail = 0;
    enum RepeatKind { COUNT, FROM_ROW, TO_END } iRepeatKind = COUNT;
    int32_t iRepeating = 1;
    int32_t iMinOccurs = 1;
    int32_t iMaxOccurs = 1;
    bool iNullPermitted = false;
    int32_t iNullMode = 0;
    VornWstring iNullValue;
    bool iHasDefault = false;
    PWFData iDefault;
    bool iDefaultIsDateTime = false;
    bool iUntagged = false;
};

class QuillDictBuilder {
public:
    // The rows of one message.
    class Message {
    public:
        // A row directly under the message, or under parent (a RowNumber on
        // the path to the row added last); returns its RowNumber.
        int32_t add(const QuillField& row);
        int32_t add(int32_t parent, const QuillField& row);
        // The dictionary lists the message itself as row 0 (every column
        // then starts with the message's own row).
        Message& listsOwnRow(bool on = true);

    private:
        friend class QuillDictBuilder;
        struct Row {
            QuillField field;
            int32_t parent;
            int32_t element = -1;   // logical dictionary rows
            int32_t typeIndex = -1;
            int32_t memberId = 0;
            int32_t valueIndex = -1;
        };
        Message(QuillDictBuilder* owner, const wchar_t* name) : iOwner(owner), iName(convertString(name)) {}
        QuillDictBuilder* iOwner;
        VornWstring iName;
        bool iListsOwnRow = false;
        int32_t iElement = -1;
        std::vector<Row> iRows;
        std::vector<int32_t> iPath;  // RowNumbers of the open rows
    };

    QuillDictBuilder();
    ~QuillDictBuilder();
    QuillDictBuilder(const QuillDictBuilder&) = delete;
    QuillDictBuilder& operator=(const QuillDictBuilder&) = delete;

    // The message set's physical settings (defaults in brackets).
    QuillDictBuilder& quillId(const wchar_t* text);       // ["QUILL"]
    QuillDictBuilder& projectId(const wchar_t* text);     // ["PRJ"]
    QuillDictBuilder& projectName(const wchar_t* text);   // ["Project"]
    QuillDictBuilder& projectLevel(int32_t level);        // [1]
    QuillDictBuilder& dateTime(const wchar_t* text);      // [""]
    QuillDictBuilder& timeZone(const wchar_t* id);        // [""]
    QuillDictBuilder& firstDayOfWeek(const wchar_t* text);  // [""]
    QuillDictBuilder& packedByteOrder(wchar_t letter);    // ['B']
    QuillDictBuilder& byteAlignPad(wchar_t letter);       // [' ']
    QuillDictBuilder& floatFormat(wchar_t letter);        // ['I']
    QuillDictBuilder& endian(wchar_t letter);             // ['B']
    QuillDictBuilder& codePage(int32_t ccsid);            // [1208]
    QuillDictBuilder& centuryWindow(int32_t years);       // [53]
    QuillDictBuilder& firstWeekOfYear(int32_t week);      // [0]
    QuillDictBuilder& dateTimeLeniency(int32_t allow);    // [1]
    QuillDictBuilder& booleanTrue(const std::vector<unsigned char>& bytes);   // [01]
    QuillDictBuilder& booleanFalse(const std::vector<unsigned char>& bytes);  // [00]
    QuillDictBuilder& booleanNull(const std::vector<unsigned char>& bytes);   // [FF]
    QuillDictBuilder& packedPositive(int32_t nibble);     // [12]; 0 as an older dictionary
    QuillDictBuilder& missingElementMode(int32_t mode);   // [0]
    QuillDictBuilder& useInputUTCFormat(int32_t on);      // [0]

    // A message; its id is its element's id in the logical dictionary.
    Message& message(const wchar_t* name);

    // The logical dictionary, built and loaded on first use; no row may be
    // added after it.
    const QuillLogicalDictionary& logical();
    int32_t messageId(const Message& m);
    // Element and member ids of a row (by its RowNumber).
    int32_t tagId(const Message& m, int32_t rowNumber);
    int32_t memberId(const Message& m, int32_t rowNumber);

    // Sends the dictionary events into d in the order the host sends them,
    // attaches the logical dictionary and ends with endMessage.
    void sendEvents(DictionaryInfo& d);
    // A descriptor filled from the events, serialised.
    std::vector<char> serialise();
    // Loads the serialised form into d (FromQLBuffer) and attaches the
    // logical dictionary.
    void loadInto(QuillDictionaryInfo& d);

    // Single events, for streams written by hand: startElement(tag) alone,
    // or startElement(tag), data(value), endElement(tag).
    static void sendTag(DictionaryInfo& d, int32_t tag);
    static void sendValue(DictionaryInfo& d, int32_t tag, const PWFData& value);

private:
    struct Setting {
        int32_t tag;
        PWFData value;
    };
    Setting& setting(int32_t tag);
    void buildLogical();
    void sendMessage(DictionaryInfo& d, const Message& m);

    std::vector<Setting> iSettings;
    std::vector<std::unique_ptr<Message>> iMessages;
    std::vector<const QuillField*> iDefaults;  // in DefaultValueIndex order, once frozen
    DictBuilder iDict;
    std::unique_ptr<QuillLogicalDictionary> iLogical;
};

#endif
