/*
 * Answers questions about a model position from the rows of the identity's dictionary, and keeps
 * the service-string markup current for the message being parsed. Most element queries try the
 * member row, then the element row, then a default; parent queries go from the member to its
 * parent type. Markup with placeholders is resolved through iSSMap, which setUpSSMap points at the
 * dictionary's default forms and updateSSMap moves to an array of this object once a service
 * character changes. A map has to be in place before such markup is asked for.
 */
#include "nxdmodelinterface.h"

#include "nxdssmnemonictranslator.h"
#include "vornmessages.h"
#include "vornthreadcontext.h"
#include "vornthrow.h"

namespace {

const VornWstring& emptyText()
{
    // The queries return references, so their default needs an object that outlives the call.
    static const VornWstring empty;
    return empty;
}

const MarkupString& emptyMarkup()
{
    static const MarkupString empty;
    return empty;
}

}  // namespace

NXDModelInterface::NXDModelInterface(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner),
      iThreadContext(VornThreadManager::instance()->acquireThreadContext()),
      iSSMapDictionary(nullptr),
      iSSMapCount(0),
      iOwnedArray(nullptr)
{
}

// The map deletes the array it owns.
NXDModelInterface::~NXDModelInterface() = default;

// --- presence ---------------------------------------------------------------------

const prf_LUMO_TAG_DEFINITION* NXDModelInterface::tagRow(const NXDItemIdentity& id) const
{
    // Presence implies a dictionary and an index of 0 or more, so neither the dereference nor the
    // cast below needs a check of its own.
    if (!isTagPresent(id)) return nullptr;
    return &id.getDictionary()->getLumoTagDefinitions()[static_cast<size_t>(id.getTagIndex())];
}

// --- positions ----------------------------------------------------------------------

void NXDModelInterface::ConstructIdFromTagname(const VornWstring& tag, NXDItemIdentity& id)
{
    static const char* const function = "NXDModelInterface::ConstructIdFromTagname";
    const CLumoDictionaryInfo* d = id.getDictionary();
    int32_t found = -1;
    if (d) {
        const CheckedVector<prf_LUMO_TAG_DEFINITION>& tags = d->getLumoTagDefinitions();
        // Stops at the first global row with the tag. The SMD table is read by the same index i,
        // so both tables must keep the same row order. If row 2 is local and row 7 global with the
        // same tag, found becomes 7.
        for (size_t i = 0; i < tags.size() && found < 0; ++i) {
            if (!(tags[i].tag == tag)) continue;
            const prf_SMD_TAG_DEFINITION& element = d->prf_getSMDTagDefinition(static_cast<int>(i));
            if (element.flags & 1) {
                VornLog::FastDebugTraceItem(this, function, VornLog::isActive(VornLog::DebugTrace))
                    << "Tag matches but element/attribute is local: " << element.GetName() << VornLog::FastItem::end;
                continue;
            }
            found = static_cast<int32_t>(i);
        }
    }
    // Cleared before the update, because updateIdFromDictionary fills only absent indexes: a type
    // left from an earlier position would otherwise stay. With the member index at -1 the type
    // comes from the element row.
    id.setIndexes(-1, -1, -1, -1);
    if (found >= 0) {
        id.setTagIndex(found);
        updateIdFromDictionary(id);
        id.setMemberIndex(NXD_OPEN_DEFINED_ELEMENT);
    } else {
        id.setMemberIndex(NXD_OPEN_ELEMENT);
        VornLog::FastDebugTraceItem(this, function, VornLog::isActive(VornLog::DebugTrace))
            << "No global element was found with tag" << tag << "so treating as OPEN" << VornLog::FastItem::end;
    }
}

bool NXDModelInterface::getMessageIdentityForMessageKey(const VornWstring& key, NXDItemIdentity& id) const
{
    const CLumoDictionaryInfo* d = id.getDictionary();
    if (!d) return false;
    const CheckedVector<prf_LUMO_TAG_DEFINITION>& tags = d->getLumoTagDefinitions();
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].messageKey == key) {
            // The first match wins, and only the tag index changes: type and member indexes
            // already in id are left as they were.
            id.setTagIndex(static_cast<int32_t>(i));
            return true;
        }
    }
    return false;
}

void NXDModelInterface::updateIdFromDictionary(NXDItemIdentity& id) const
{
    const CLumoDictionaryInfo* d = id.getDictionary();
    const LumoMemberLinks* member = memberLinks(id);
    // The tag comes first because the type may have to be found through it further down. An index
    // beyond its table counts as absent, so it too is replaced when the row offers one of 0 or
    // more.
    if (!isTagPresent(id) && member) {
        const int32_t tag = member->row->GetTagIndex();
        if (tag >= 0) id.setTagIndex(tag);
    }
    if (!isTypePresent(id)) {
        if (member) {
            const int32_t type = member->row->GetTypeIndex();
            if (type >= 0) {
                id.setTypeIndex(type);
                // The member's own type wins; going on would let the element row overwrite it.
                return;
            }
        }
        if (isTagPresent(id)) {
            const int32_t type = d->prf_getSMDTagDefinition(id.getTagIndex()).GetTypeIndex();
            if (type >= 0) id.setTypeIndex(type);
        }
    }
}

// --- element properties ------------------------------------------------------------------

#define NXD_ELEMENT_PROPERTY(field, fallback)                     \
    if (const auto* m = memberRow(id)) return m->field;           \
    if (const auto* t = tagRow(id)) return t->field;              \
    return fallback

// The macro decides by row, not by content: once a member row exists its field is returned even
// when empty or 0. A length of 0 on the member thus hides a length of 10 on the element row.
const VornWstring& NXDModelInterface::GetTag(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(tag, emptyText());
}
int32_t NXDModelInterface::GetElementLength(const NXDItemIdentity& id) const { NXD_ELEMENT_PROPERTY(length, 0); }
EJustification NXDModelInterface::GetJustification(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(justification, static_cast<EJustification>(0));
}
const VornWstring& NXDModelInterface::GetPaddingChar(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(paddingCharacter, emptyText());
}
std::pair<unsigned short, bool> NXDModelInterface::GetClassifiedPaddingChar(const NXDItemIdentity& id) const
{
    // The default is spelled with make_pair because a braced {'0', true} would be split at its
    // comma into two macro arguments.
    NXD_ELEMENT_PROPERTY(classifiedPaddingCharacter, std::make_pair(static_cast<unsigned short>('0'), true));
}
_INTERPRET_EL_VALUE_TYPE NXDModelInterface::GetInterpretElementValue(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(interpretElementValue, INTERPRET_NONE);
}
int32_t NXDModelInterface::GetVirtualDecimalPoint(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(virtualDecimalPoint, 0);
}
int32_t NXDModelInterface::GetPrecision(const NXDItemIdentity& id) const { NXD_ELEMENT_PROPERTY(precision, 0); }
const VornWstring& NXDModelInterface::GetFormat(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(format, emptyText());
}
ESign NXDModelInterface::GetSignOrientation(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(signOrientation, static_cast<ESign>(0));
}
const VornWstring& NXDModelInterface::GetPositiveSign(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(positiveSign, emptyText());
}
const VornWstring& NXDModelInterface::GetNegativeSign(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(negativeSign, emptyText());
}
const VornWstring& NXDModelInterface::GetDataPattern(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(dataPattern, emptyText());
}
_PHYSICAL_TYPE_TYPE NXDModelInterface::GetPhysicalType(const NXDItemIdentity& id) const
{
    NXD_ELEMENT_PROPERTY(physicalType, -1);
}
#undef NXD_ELEMENT_PROPERTY

int32_t NXDModelInterface::GetDataPatternIndex(const NXDItemIdentity& id) const
{
    // Unlike the macro getters, this one looks at the value: 0 or less on the member row falls
    // through to the element row. Member 0 and element 12 give 12; member 5 and element 12 give 5.
    if (const auto* m = memberRow(id))
        if (m->dataPatternIndex > 0) return m->dataPatternIndex;
    if (const auto* t = tagRow(id))
        if (t->dataPatternIndex > 0) return t->dataPatternIndex;
    return -1;
}

const VornWstring& NXDModelInterface::GetMemberLevelTag(const NXDItemIdentity& id) const
{
    const auto* m = memberRow(id);
    return m ? m->tag : emptyText();
}

const prf_LUMO_TYPEMEMBER_DEFINITION& NXDModelInterface::getLumoTypeMemberEntry(const NXDItemIdentity& id) const
{
    // Only a missing dictionary is caught here; the range is left to get, where an index of -1
    // arrives as 4294967295.
    if (!id.getDictionary()) throwInvalidDictIndex("NXDModelInterface::getLumoTypeMemberEntry", "member", id.getMemberIndex());
    return id.getDictionary()->getLumoTypeMemberDefinitions().get(static_cast<unsigned int>(id.getMemberIndex()));
}

// --- parent-type properties -------------------------------------------------------------------

const MarkupString& NXDModelInterface::GetParentTagDataSeparator(const NXDItemIdentity& id) const
{
    // An index of 0 or more comes from the member's links, which need a dictionary, so d can be
    // used without a test. The other parent queries rely on the same.
    const int32_t p = parentTypeIndex(id);
    if (p < 0) return emptyMarkup();
    const CLumoDictionaryInfo* d = id.getDictionary();
    return GetServiceStringMarkup(d, d->getLumoTypeDefinitions().get(static_cast<unsigned int>(p)).tagDataSeparator);
}

const MarkupString& NXDModelInterface::GetParentDelimiter(const NXDItemIdentity& id) const
{
    const int32_t p = parentTypeIndex(id);
    if (p < 0) return emptyMarkup();
    const CLumoDictionaryInfo* d = id.getDictionary();
    return GetServiceStringMarkup(d, d->getLumoTypeDefinitions().get(static_cast<unsigned int>(p)).delimiter);
}

void NXDModelInterface::GetTagAndParentTagDataSeparator(const NXDItemIdentity& id, VornWstring& out) const
{
    const int32_t p = parentTypeIndex(id);
    if (p < 0) {
        out = VornWstring();
        return;
    }
    const CLumoDictionaryInfo* d = id.getDictionary();
    const prf_LUMO_TYPEMEMBER_DEFINITION& member = *memberRow(id);
    const MarkupString& separator = d->getLumoTypeDefinitions().get(static_cast<unsigned int>(p)).tagDataSeparator;
    // Without placeholders the joined text is fixed and the member row supplies it. With them the
    // separator depends on the current service characters, so it is joined on each call: tag "BGM"
    // with the placeholder of code 1 gives "BGM+" under the defaults.
    if (!separator.containsSSValue()) {
        out = member.GetCombinedTagParentTagDataSeparator();
        return;
    }
    out = member.tag + GetServiceStringMarkup(d, separator).getValue();
}

void NXDModelInterface::GetTagAndParentTagDataSeparator(const NXDItemIdentity& id, const VornWstring*& tag,
                                                        const VornWstring*& separator) const
{
    tag = nullptr;
    separator = nullptr;
    if (const LumoMemberLinks* l = memberLinks(id)) GetTagAndParentTagDataSeparator(id.getDictionary(), *l, tag, separator);
}

// --- names -------------------------------------------------------------------------------------

const VornWstring& NXDModelInterface::GetTraceTagName(const NXDItemIdentity& id) const
{
    if (!isTagPresent(id)) return emptyText();
    return id.getDictionary()->prf_getSMDTagDefinition(id.getTagIndex()).GetName();
}

const VornWstring& NXDModelInterface::GetTraceTypeIdentifier(const NXDItemIdentity& id) const
{
    if (!isTypePresent(id)) return emptyText();
    return id.getDictionary()->prf_getSMDTypeDefinition(id.getTypeIndex()).name;
}

const VornWstring& NXDModelInterface::GetTraceName(const NXDItemIdentity& id) const
{
    return GetTraceName(id.getDictionary(), id.getTagIndex(), id.getTypeIndex());
}

const VornWstring& NXDModelInterface::GetTraceName(const CLumoDictionaryInfo* d, int32_t tagIndex, int32_t typeIndex)
{
    // The tag name wins over the type name: tag -1 with type 4 gives the name of type row 4. The
    // bounds come from the Lumo tables but the names from the SMD rows, so the indexes must be
    // valid in both.
    if (d && below(tagIndex, d->getLumoTagDefinitions().size())) return d->prf_getSMDTagDefinition(tagIndex).GetName();
    if (isTypeIndexPresent(d, typeIndex)) return d->prf_getSMDTypeDefinition(typeIndex).name;
    return emptyText();
}

// --- service strings ---------------------------------------------------------------------------

void NXDModelInterface::setUpSSMap(NXDItemIdentity& messageId)
{
    const CLumoDictionaryInfo* d = messageId.getDictionary();
    // One map serves message after message: it points at the dictionary's
    // defaults again; the array of the previous message's service strings
    // stays for the next service string to convert into.
    if (!iSSMap) iSSMap.reset(new SSMarkupStringMap);
    const int32_t count = d ? d->getSSMarkupStringMap().getCount() : 0;
    // An empty table has no entry 0 to point at, hence the null. The const_cast only satisfies the
    // setter: these markups belong to the dictionary and must not be written. Clearing iOwnedArray
    // below makes updateSSMap switch to its own array before it converts.
    iSSMap->setMarkupStrings(
        count > 0 ? const_cast<MarkupString*>(&d->getSSMarkupStringMap().getMarkupStringValue(0)) : nullptr, false);
    iSSMapDictionary = d;
    iSSMapCount = count;
    iOwnedArray = nullptr;
    // Each message starts from the default service characters, as its markup
    // does: characters left by the previous message would make a repeat of
    // the same service string look like no change.
    if (iTranslator) iTranslator->reset();
}

bool NXDModelInterface::updateSSMap(NXDItemIdentity& id, const _INTERPRET_EL_VALUE_TYPE& kind,
                                    const VornWstring& value)
{
    if (!iTranslator) iTranslator.reset(new NXDSSMnemonicTranslator(owner()));
    const bool changed = iTranslator->updateServiceStringMap(kind, value, GetTraceName(id));
    if (!changed) return false;
    // An existing map keeps its own dictionary even when id has another one, because the count and
    // the placeholder table must match the array. With no dictionary there is nothing to convert,
    // but the caller still hears of the change.
    const CLumoDictionaryInfo* d = iSSMap ? iSSMapDictionary : id.getDictionary();
    if (!d) return true;
    if (!iSSMap) {
        iSSMap.reset(new SSMarkupStringMap);
        iSSMapDictionary = d;
        iSSMapCount = d->getSSMarkupStringMap().getCount();
        iOwnedArray = nullptr;
    }
    const prf_SSMarkupStringMap& table = d->getSSMarkupStringMap();
    if (!iOwnedArray) {
        const size_t count = static_cast<size_t>(iSSMapCount);
        // A room of 10 serves a table of 8 as it is; a table of 12 needs a new array. The map is
        // then pointed at the new array before the move releases the old one, so it does not keep
        // a freed pointer. iKeptArray is what deletes the array.
        if (!iKeptArray || iKeptRoom < count) {
            std::unique_ptr<MarkupString[]> array(new MarkupString[count]);
            iSSMap->setMarkupStrings(array.get(), false);
            iKeptArray = std::move(array);
            iKeptRoom = count;
        } else {
            iSSMap->setMarkupStrings(iKeptArray.get(), false);
        }
        // Marks the switch as done: later service strings of this message convert in place, which
        // changes the texts behind references handed out earlier.
        iOwnedArray = iKeptArray.get();
    }
    // Always from the placeholder forms, never from an earlier result.
    for (int32_t i = 0; i < iSSMapCount; ++i)
        iTranslator->convertMarkupStringForServiceStrings(table.getPlaceholderMarkupStringValue(i), iOwnedArray[i]);
    return true;
}

const MarkupString& NXDModelInterface::serviceStringMarkupSlow(const CLumoDictionaryInfo* d,
                                                               const MarkupString& markup) const
{
    static const char* const function = "NXDModelInterface::GetServiceStringMarkup";
    if (!markup.containsSSValue() || !d) return markup;
    const int32_t index = markup.getIndexIntoSSTable();
    if (!iSSMap)
        VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR,
                   "No service-string markup map has been set up for this parse");
    if (d != iSSMapDictionary) {
        // Markup of another descriptor (an embedded message's) reads that
        // descriptor's default forms rather than another table's entries.
        if (!below(index, static_cast<size_t>(d->getSSMarkupStringMap().getCount())))
            throwInvalidDictIndex(function, "service string", index);
        return d->getSSMarkupStringMap().getMarkupStringValue(index);
    }
    // GetServiceStringMarkup answers indexes inside the map's table itself, so a call from there
    // that gets this far has an index out of range and throws.
    if (!below(index, static_cast<size_t>(iSSMapCount))) throwInvalidDictIndex(function, "service string", index);
    return iSSMap->getMarkupStringValue(index);
}
