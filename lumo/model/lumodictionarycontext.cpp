/*
 * Answers questions about dictionary rows through a borrowed descriptor. GetDictionaryIndexes
 * turns identifiers into row indexes and the FindField group turns a tag text into one; those
 * indexes are then handed to the other queries. A search below a type walks that type's adjacent
 * member rows with an iterator, while a search for a global element scans the whole element table.
 * The descriptor's records must have been built before the queries are used, because they read
 * those records directly.
 */
#include "lumodictionarycontext.h"

#include "lumodictionaryinfo.h"
#include "vornthrow.h"

namespace {

const char* const TYPE_INDEX = "Type Index";
const char* const TAG_INDEX = "Tag Index";

// A tag text of the dictionary equals the given units.
bool sameTag(const VornWstring& text, const unsigned short* tag, int length)
{
    // The sign of the length is tested before the cast, since -1 would turn into a very large
    // unsigned number. An element without a tag has an empty text and is matched by nothing, not
    // even by a search of length 0.
    return text.length() != 0 && length >= 0 && text.length() == static_cast<unsigned int>(length) &&
           VornWstring::compareElements(text.c_str(), tag, static_cast<unsigned int>(length)) == 0;
}

// A negative index wraps to a value far past any table, -1 to 4294967295, so the checked get
// refuses it as it does a row past the end.
unsigned int row(int index) { return static_cast<unsigned int>(index); }

}  // namespace

// --- iterator ----------------------------------------------------------------------------------

CLumoDictionaryIterator::CLumoDictionaryIterator()
    : iDict(nullptr), iCurrent(-1), iTypeId(0), iMemberRowCount(0), iFirst(-1)
{
}

CLumoDictionaryIterator::CLumoDictionaryIterator(const CLumoDictionaryInfo* dict, int32_t current, int32_t typeId,
                                                 int32_t memberRowCount, int32_t first)
    : iDict(dict), iCurrent(current), iTypeId(typeId), iMemberRowCount(memberRowCount), iFirst(first)
{
}

bool CLumoDictionaryIterator::isMemberRow(int32_t r) const
{
    // The bounds come before the row is read: next() may have moved the current row past the
    // table, and that has to answer false.
    if (!iDict || r < 0 || r >= iMemberRowCount) return false;
    return iDict->prf_getSMDTypeMemberDefinition(r).parentTypeId == iTypeId;
}

bool CLumoDictionaryIterator::FindTagName(const unsigned short* tag, int length, int& memberIndex, int start) const
{
    // For a type without members iFirst is -1 too, so start stays negative and the search ends on
    // the next line.
    if (start == -1) start = iFirst;
    if (start < 0 || !iDict) return false;
    for (int c = start; c < iMemberRowCount; ++c) {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = iDict->prf_getSMDTypeMemberDefinition(c);
        // The rows of a type lie side by side, so the first row of another parent ends the search.
        // A start that lies in another type's rows finds nothing for the same reason.
        if (member.parentTypeId != iTypeId) return false;
        // A member that refers to no element has no tag text to compare, and its identifier must
        // not reach GetIndex, which throws when the lookup fails.
        if (member.elementId <= 0) continue;
        const int32_t element = iDict->getTagDefs().GetIndex(member.elementId);
        if (element < 0) throwInvalidDictIndex("CLumoDictionaryContext::FindTagName", TAG_INDEX, element);
        // The text compared is the tag of the element row, not the tag held in the Lumo member
        // row.
        if (sameTag(iDict->getLumoTagDefinitions().get(row(element)).tag, tag, length)) {
            memberIndex = c;
            return true;
        }
    }
    return false;
}

// --- context -----------------------------------------------------------------------------------

void CLumoDictionaryContext::GetDictionaryIndexes(int tagId, int memberId, int& tagIndex, int& memberIndex,
                                                  int& typeIndex) const
{
    if (!iDict) return;
    // The order matters: the element row found here feeds the type lookup on the next line, and
    // the member row is asked for a type after that, when the element gave none. An index that is
    // already set is kept.
    if (tagIndex < 0 && tagId > 0) tagIndex = iDict->getTagDefs().GetIndex(tagId);
    if (typeIndex < 0 && tagIndex >= 0) typeIndex = iDict->prf_getSMDTagDefinition(tagIndex).GetTypeIndex();
    if (memberIndex < 0 && memberId > 0) memberIndex = iDict->getStructDefs().GetIndex(memberId);
    if (typeIndex < 0 && memberIndex >= 0)
        typeIndex = iDict->prf_getSMDTypeMemberDefinition(memberIndex).memberTypeIndex;
}

PWFData CLumoDictionaryContext::GetDefaultValue(int tagIndex) const
{
    if (tagIndex < 0 || !iDict) return PWFData();
    const int32_t value = iDict->prf_getSMDTagDefinition(tagIndex).defaultValueIndex;
    // -1 marks an element without a default and must not be used as a row of the value table.
    if (value == -1) return PWFData();
    return iDict->iValueDefs.getData(value);
}

CLumoDictionaryIterator CLumoDictionaryContext::GetDictionaryIterator(int typeIndex) const
{
    const prf_SMD_TYPE_DEFINITION& type = iDict->iTypeDefs.get(row(typeIndex));
    const int32_t members = static_cast<int32_t>(iDict->iTypeMemberDefs.size());
    int32_t first = type.firstMemberIndex;
    // The iterator of a type without members still carries the type identifier, so isMemberRow
    // goes on working while hasCurrent answers false.
    if (first < 0) return CLumoDictionaryIterator(iDict, -1, type.typeId, members, -1);
    // The stored first row is believed only when it lies in the table and belongs to this type.
    // With 40 member rows, a first row of 40 becomes -1, the same as no members.
    if (first >= members || iDict->iTypeMemberDefs[static_cast<size_t>(first)].parentTypeId != type.typeId)
        first = -1;
    return CLumoDictionaryIterator(iDict, first, type.typeId, members, first);
}

TAG_CLASS CLumoDictionaryContext::GetTagClassFromStructTable(int memberIndex) const
{
    if (memberIndex < 0)
        throwInvalidDictIndex("CLumoDictionaryContext::GetTagClassFromStructTable", TYPE_INDEX, memberIndex);
    // Read through the checked row access: a row past the table is an error,
    // not a read beyond the rows.
    return iDict->getStructDefs().getRow(memberIndex).kind;
}

TAG_CLASS CLumoDictionaryContext::GetTagClassFromTagTable(int tagIndex) const
{
    if (tagIndex < 0) throwInvalidDictIndex("CLumoDictionaryContext::GetTagClassFromTagTable", TAG_INDEX, tagIndex);
    return iDict->prf_getSMDTagDefinition(tagIndex).tagClass;
}

TYPE_CONTENT CLumoDictionaryContext::GetTypeContent(int typeIndex) const
{
    if (typeIndex < 0) throwInvalidDictIndex("CLumoDictionaryContext::GetTypeContent", TYPE_INDEX, typeIndex);
    return iDict->prf_getSMDTypeDefinition(typeIndex).content;
}

TYPE_COMPOSITION CLumoDictionaryContext::GetTypeComposition(int typeIndex) const
{
    if (typeIndex < 0) throwInvalidDictIndex("CLumoDictionaryContext::GetTypeComposition", TYPE_INDEX, typeIndex);
    return iDict->prf_getSMDTypeDefinition(typeIndex).composition;
}

int32_t CLumoDictionaryContext::GetTypeId(int typeIndex) const
{
    if (typeIndex < 0) throwInvalidDictIndex("CLumoDictionaryContext::GetTypeId", TYPE_INDEX, typeIndex);
    return iDict->prf_getSMDTypeDefinition(typeIndex).typeId;
}

int32_t CLumoDictionaryContext::GetBaseTypeId(int typeIndex) const
{
    if (typeIndex < 0) throwInvalidDictIndex("CLumoDictionaryContext::GetBaseTypeId", TYPE_INDEX, typeIndex);
    return iDict->prf_getSMDTypeDefinition(typeIndex).baseTypeId;
}

int32_t CLumoDictionaryContext::GetBaseType(int typeIndex) const
{
    static const char* const function = "CLumoDictionaryContext::GetBaseType";
    if (typeIndex < 0) throwInvalidDictIndex(function, TYPE_INDEX, typeIndex);
    const prf_SMD_TYPE_DEFINITION& type = iDict->prf_getSMDTypeDefinition(typeIndex);
    // Identifiers below 1 mean that there is no base. An identifier that is present but was not
    // resolved to a row is an error instead, thrown on the next line.
    if (type.baseTypeId < 1) return -1;
    if (type.baseTypeIndex < 0) throwInvalidDictIndex(function, TYPE_INDEX, type.baseTypeIndex);
    return iDict->prf_getSMDTypeDefinition(type.baseTypeIndex).GetLogicalType();
}

bool CLumoDictionaryContext::GetDelimiterSuppression(int typeIndex) const
{
    if (typeIndex < 0)
        throwInvalidDictIndex("CLumoDictionaryContext::GetDelimiterSuppression", TYPE_INDEX, typeIndex);
    // The version is tested first, so the stored flag of an older dictionary is not consulted.
    if (iDict->getDictionaryVersion() < 4) return true;
    return iDict->getLumoTypeDefinitions().get(row(typeIndex)).suppressAbsentElementDelimiter != 0;
}

bool CLumoDictionaryContext::HasGroupIndicator(int typeIndex) const
{
    if (typeIndex < 0) throwInvalidDictIndex("CLumoDictionaryContext::HasGroupIndicator", TYPE_INDEX, typeIndex);
    return iDict->getLumoTypeDefinitions().get(row(typeIndex)).groupIndicator.getValue().length() != 0;
}

bool CLumoDictionaryContext::HasTagDataSeparator(int typeIndex) const
{
    if (typeIndex < 0) throwInvalidDictIndex("CLumoDictionaryContext::HasTagDataSeparator", TYPE_INDEX, typeIndex);
    return iDict->getLumoTypeDefinitions().get(row(typeIndex)).tagDataSeparator.getValue().length() != 0;
}

bool CLumoDictionaryContext::IsElementFixedLen(int tagIndex, int memberIndex) const
{
    if (tagIndex >= 0) {
        // A length in the element row settles the answer. With a length of 0 the member decides,
        // and what counts there is its length reference.
        if (iDict->getLumoTagDefinitions().get(row(tagIndex)).length != 0) return true;
    }
    if (memberIndex >= 0) return iDict->getLumoTypeMemberDefinitions().get(row(memberIndex)).lengthReference != 0;
    return false;
}

bool CLumoDictionaryContext::IsItemListType(int memberIndex, int& tagIndex) const
{
    int32_t type = -1;
    if (memberIndex == -1) {
        if (tagIndex == -1) return false;
        type = iDict->prf_getSMDTagDefinition(tagIndex).GetTypeIndex();
    } else {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = iDict->prf_getSMDTypeMemberDefinition(memberIndex);
        // tagIndex is an input when memberIndex is -1 and an output here. It is replaced even when
        // the answer turns out to be false.
        tagIndex = member.elementId == 0 ? -1 : iDict->getTagDefs().GetIndex(member.elementId);
        type = member.memberTypeIndex;
    }
    return type != -1 && iDict->getItemTypeIndex(type) >= 0;
}

bool CLumoDictionaryContext::IsItemListType(int& typeIndex) const
{
    return typeIndex != -1 && iDict->getItemTypeIndex(typeIndex) >= 0;
}

bool CLumoDictionaryContext::IsUnion(int tagIndex) const
{
    if (tagIndex == -1) return false;
    return iDict->isUnion(iDict->prf_getSMDTagDefinition(tagIndex).GetTypeIndex());
}

_LUMOFIELDTYPE CLumoDictionaryContext::FindField(const unsigned short* tag, int length, int32_t typeIndex, int& index,
                                                 int start)
{
    // A member of the type wins over a global element with the same tag. The start row applies to
    // this search alone; the fallback begins at element row 0. The result code tells which table
    // the index belongs to.
    if (GetDictionaryIterator(typeIndex).FindTagName(tag, length, index, start)) return LUMO_FIELD_MEMBER;
    if (FindTagInDict(tag, length, index)) return LUMO_FIELD_GLOBAL_ELEMENT;
    index = -1;
    return LUMO_FIELD_NOT_FOUND;
}

bool CLumoDictionaryContext::FindFieldUnderParent(const unsigned short* tag, int length, int32_t typeIndex,
                                                  int& memberIndex)
{
    // There is no fallback to the global elements, and memberIndex keeps its old value when
    // nothing is found.
    return GetDictionaryIterator(typeIndex).FindTagName(tag, length, memberIndex, -1);
}

bool CLumoDictionaryContext::FindTagInDict(const unsigned short* tag, int length, int& tagIndex)
{
    const CheckedVector<prf_LUMO_TAG_DEFINITION>& tags = iDict->getLumoTagDefinitions();
    // The Lumo element records are built one for one with the standard ones, so this position is
    // also the element row. When several elements share a tag, the lowest row is returned.
    for (size_t i = 0; i < tags.size(); ++i) {
        if (sameTag(tags[i].tag, tag, length)) {
            tagIndex = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

VornWstring CLumoDictionaryContext::GetTraceTagName(int tagIndex) const
{
    // An index outside the table gives an empty name here rather than an exception, unlike the
    // class and type queries above.
    if (tagIndex < 0 || !iDict || static_cast<size_t>(tagIndex) >= iDict->iTagDefs.size()) return VornWstring();
    return iDict->iTagDefs[static_cast<size_t>(tagIndex)].GetName();
}
