// The writer's window on the current Lumo descriptor: questions about
// elements, type members and types by dictionary index, lookups by tag text,
// and iterators over the members of a type. A context is a value holding one
// borrowed descriptor pointer; it changes nothing in the dictionary.
#ifndef LUMODICTIONARYCONTEXT_H
#define LUMODICTIONARYCONTEXT_H

#include "pwfdata.h"
#include "vornwstring.h"

#include <cstdint>

class CLumoDictionaryInfo;

// What FindField found.
enum _LUMOFIELDTYPE : int32_t {
    LUMO_FIELD_MEMBER = 1,          // a member of the type: the index is a member row
    LUMO_FIELD_GLOBAL_ELEMENT = 2,  // a global element: the index is an element row
    LUMO_FIELD_NOT_FOUND = 3
};

typedef int32_t TAG_CLASS;         // 'M' message, 'F' simple element, 'S' complex element, ...
constexpr TAG_CLASS kMessageTagClass = 77;        // 'M'
constexpr TAG_CLASS kSimpleElementTagClass = 70;  // 'F'
typedef int32_t TYPE_CONTENT;      // the standard type row's content code
typedef int32_t TYPE_COMPOSITION;  // the standard type row's composition (2 choice, 7 message, ...)

// The member rows of one type: they follow one another from the type's
// first member row for as long as their owning type identifier is the type's.
// A value; valid as long as its descriptor.
class CLumoDictionaryIterator {
public:
    // An iterator over nothing.
    CLumoDictionaryIterator();
    CLumoDictionaryIterator(const CLumoDictionaryInfo* dict, int32_t current, int32_t typeId, int32_t memberRowCount,
                            int32_t first);

    // True, with memberIndex set to the member row, for the first member of
    // the type from start (-1: the first member) whose element has the Lumo
    // tag text of length units; the search stops at the first row of another
    // type. A member whose element row is negative throws 0x40001538.
    bool FindTagName(const unsigned short* tag, int length, int& memberIndex, int start) const;

    // The current member row, -1 when the type has none.
    int32_t getCurrent() const { return iCurrent; }
    int32_t getFirst() const { return iFirst; }
    int32_t getTypeId() const { return iTypeId; }
    // Whether row is a member row of the iterator's type.
    bool isMemberRow(int32_t row) const;
    // Whether the current row is still a member of the type.
    bool hasCurrent() const { return isMemberRow(iCurrent); }
    // Moves to the next member row (which may lie beyond the type's rows).
    void next() { if (iCurrent >= 0) ++iCurrent; }
    // Back to the type's first member row.
    void reset() { iCurrent = iFirst; }

private:
    const CLumoDictionaryInfo* iDict;
    int32_t iCurrent;
    int32_t iTypeId;
    int32_t iMemberRowCount;
    int32_t iFirst;
};

class CLumoDictionaryContext {
public:
    CLumoDictionaryContext() : iDict(nullptr) {}
    explicit CLumoDictionaryContext(const CLumoDictionaryInfo* dict) : iDict(dict) {}
    CLumoDictionaryContext(const CLumoDictionaryContext& other) = default;
    CLumoDictionaryContext& operator=(const CLumoDictionaryContext& other) = default;
    void SetDict(const CLumoDictionaryInfo* dict) { iDict = dict; }
    const CLumoDictionaryInfo* GetDict() const { return iDict; }

    // Fills the indexes that are still negative: the element row of tagId,
    // the member row of memberId, and the type of the element (which wins)
    // or of the member.
    void GetDictionaryIndexes(int tagId, int memberId, int& tagIndex, int& memberIndex, int& typeIndex) const;
    // The element's default value; an empty value (logical type 0) for -1 or
    // an element without one.
    PWFData GetDefaultValue(int tagIndex) const;
    // The member rows of a type (0xC000157E for a type row outside the table).
    CLumoDictionaryIterator GetDictionaryIterator(int typeIndex) const;

    // Negative indexes throw 0x40001538; rows outside their table 0xC000157E.
    TAG_CLASS GetTagClassFromStructTable(int memberIndex) const;
    TAG_CLASS GetTagClassFromTagTable(int tagIndex) const;
    TYPE_CONTENT GetTypeContent(int typeIndex) const;
    TYPE_COMPOSITION GetTypeComposition(int typeIndex) const;
    int32_t GetTypeId(int typeIndex) const;
    int32_t GetBaseTypeId(int typeIndex) const;
    // The logical type of the type's base, -1 without a base type.
    int32_t GetBaseType(int typeIndex) const;
    // True for every type of a dictionary before version 4.
    bool GetDelimiterSuppression(int typeIndex) const;
    bool HasGroupIndicator(int typeIndex) const;
    bool HasTagDataSeparator(int typeIndex) const;

    // These answer "no" for -1 indexes instead of throwing.
    bool IsElementFixedLen(int tagIndex, int memberIndex) const;
    // memberIndex -1: the type of element tagIndex; otherwise tagIndex is set
    // from the member row (-1 without an element) and the member's type is
    // asked. True for a list type.
    bool IsItemListType(int memberIndex, int& tagIndex) const;
    bool IsItemListType(int& typeIndex) const;
    bool IsUnion(int tagIndex) const;

    // Tag texts are length units, not terminated.
    _LUMOFIELDTYPE FindField(const unsigned short* tag, int length, int32_t typeIndex, int& index, int start);
    bool FindFieldUnderParent(const unsigned short* tag, int length, int32_t typeIndex, int& memberIndex);
    bool FindTagInDict(const unsigned short* tag, int length, int& tagIndex);

    // The element's name for trace and error texts; empty for a negative or
    // unknown index, without a dictionary or without a name.
    VornWstring GetTraceTagName(int tagIndex) const;

protected:
    const CLumoDictionaryInfo* iDict;
};

#endif
