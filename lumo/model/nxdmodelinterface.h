// The parse engine's window on the Lumo descriptor: the physical properties of
// a model position, its parent type's properties, trace names, and the
// service-string markup of the message being parsed.
//
// Every query takes an NXDItemIdentity. An index is present when it is 0 or
// more, the identity has a dictionary and the index is below the row count of
// the descriptor's Lumo table of that kind; an absent index never fails, the
// query returns its default. Element properties come from the type-member row
// when the member index is present, else from the element row.
#ifndef NXDMODELINTERFACE_H
#define NXDMODELINTERFACE_H

#include "lumodictionaryinfo.h"
#include "nxditemidentity.h"
#include "vornlog.h"

#include <cstdint>
#include <memory>
#include <utility>

class NXDSSMnemonicTranslator;
class VornThreadContext;

class NXDModelInterface : public VornOwnedLogSource {
public:
    // Keeps the calling thread's context: the data-pattern cache of this
    // parse is that thread's.
    explicit NXDModelInterface(const VornNamedLogSource* owner);
    ~NXDModelInterface() override;
    NXDModelInterface(const NXDModelInterface&) = delete;
    NXDModelInterface& operator=(const NXDModelInterface&) = delete;

    VornThreadContext* getThreadContext() const { return iThreadContext; }

    // Presence of an identity's indexes (see above).
    // Inline: the parse asks them about ten times per event.
    static bool isTagPresent(const NXDItemIdentity& id)
    {
        return id.getDictionary() && below(id.getTagIndex(), id.getDictionary()->getLumoTagDefinitions().size());
    }
    static bool isTypeIndexPresent(const CLumoDictionaryInfo* d, int32_t typeIndex)
    {
        return d && below(typeIndex, d->getLumoTypeDefinitions().size());
    }
    static bool isMemberIndexPresent(const CLumoDictionaryInfo* d, int32_t memberIndex)
    {
        return d && below(memberIndex, d->getLumoTypeMemberDefinitions().size());
    }
    static bool isTypePresent(const NXDItemIdentity& id)
    {
        return isTypeIndexPresent(id.getDictionary(), id.getTypeIndex());
    }
    static bool isMemberPresent(const NXDItemIdentity& id)
    {
        return isMemberIndexPresent(id.getDictionary(), id.getMemberIndex());
    }

    // --- positions ---
    // The identity of a tag read in open content: open-defined (-3, tag index
    // of the first global element with that tag, type from its row) or open
    // (-2, every other index -1). Local elements are skipped.
    void ConstructIdFromTagname(const VornWstring& tag, NXDItemIdentity& id);
    // Sets id's tag index to the first element whose message key equals key;
    // false (id unchanged) when none has it.
    bool getMessageIdentityForMessageKey(const VornWstring& key, NXDItemIdentity& id) const;
    // Fills an absent tag index from the member row, then an absent type
    // index from the member row or else the element row; present indexes stay.
    void updateIdFromDictionary(NXDItemIdentity& id) const;
    // A fresh position {dictionary, -1, -1, member, -1} completed as
    // updateIdFromDictionary completes it, owned by the caller; from the
    // member's links, read when the descriptor loaded.
    static NXDItemIdentity* newMemberPosition(NXDItemIdentityFactory& factory, const CLumoDictionaryInfo* dictionary,
                                              int32_t member)
    {
        const LumoMemberLinks* l = dictionary ? dictionary->getMemberLinks(member) : nullptr;
        return l ? factory.getInstance(dictionary, l->positionTag, l->positionType, member, -1)
                 : factory.getInstance(dictionary, -1, -1, member, -1);
    }
    // The same for a position already made: its indexes become those of a
    // fresh position on the member (its dictionary stays).
    static void setMemberPosition(NXDItemIdentity& id, int32_t member)
    {
        const LumoMemberLinks* l = id.getDictionary() ? id.getDictionary()->getMemberLinks(member) : nullptr;
        if (l)
            id.setIndexes(l->positionTag, l->positionType, member, -1);
        else
            id.setIndexes(-1, -1, member, -1);
    }

    // --- element properties (member row, else element row, else default) ---
    const VornWstring& GetTag(const NXDItemIdentity& id) const;
    int32_t GetElementLength(const NXDItemIdentity& id) const;
    EJustification GetJustification(const NXDItemIdentity& id) const;
    const VornWstring& GetPaddingChar(const NXDItemIdentity& id) const;
    std::pair<unsigned short, bool> GetClassifiedPaddingChar(const NXDItemIdentity& id) const;  // {'0', true}
    _INTERPRET_EL_VALUE_TYPE GetInterpretElementValue(const NXDItemIdentity& id) const;
    int32_t GetVirtualDecimalPoint(const NXDItemIdentity& id) const;
    int32_t GetPrecision(const NXDItemIdentity& id) const;
    const VornWstring& GetFormat(const NXDItemIdentity& id) const;
    ESign GetSignOrientation(const NXDItemIdentity& id) const;
    const VornWstring& GetPositiveSign(const NXDItemIdentity& id) const;
    const VornWstring& GetNegativeSign(const NXDItemIdentity& id) const;
    const VornWstring& GetDataPattern(const NXDItemIdentity& id) const;
    _PHYSICAL_TYPE_TYPE GetPhysicalType(const NXDItemIdentity& id) const;  // -1
    // The member row's pattern index when above 0, else the element row's
    // when above 0, else -1.
    int32_t GetDataPatternIndex(const NXDItemIdentity& id) const;
    // The member row's tag only.
    const VornWstring& GetMemberLevelTag(const NXDItemIdentity& id) const;
    // The member row itself; the member index must be present (0xC000157E).
    const prf_LUMO_TYPEMEMBER_DEFINITION& getLumoTypeMemberEntry(const NXDItemIdentity& id) const;

    // The links of the identity's member row (see LumoMemberLinks); null
    // when the member index is not present.
    static const LumoMemberLinks* memberLinks(const NXDItemIdentity& id)
    {
        return id.getDictionary() ? id.getDictionary()->getMemberLinks(id.getMemberIndex()) : nullptr;
    }

    // --- parent-type properties (parent type of the member row) ---
    // Inline and through the member's links: the parse asks them several
    // times per event.
    int32_t GetParentTagLength(const NXDItemIdentity& id) const  // -1
    {
        const LumoMemberLinks* l = memberLinks(id);
        return l ? l->lumoParent->tagLength : -1;
    }
    int32_t GetParentDataElementSeparation(const NXDItemIdentity& id) const  // -1
    {
        const LumoMemberLinks* l = memberLinks(id);
        return l ? l->lumoParent->dataElementSeparation : -1;
    }
    int32_t GetParentTypeComposition(const NXDItemIdentity& id) const  // -1
    {
        const LumoMemberLinks* l = memberLinks(id);
        return l ? l->parent->composition : -1;
    }
    int32_t GetParentFirstMemberIndex(const NXDItemIdentity& id) const  // -1
    {
        const LumoMemberLinks* l = memberLinks(id);
        return l ? l->parent->firstMemberIndex : -1;
    }
    // The parent's tag-data separator, through the per-parse service-string
    // markup when it holds placeholders; the reference stays valid until the
    // next service string or SetupSSMarkupStringMap.
    const MarkupString& GetParentTagDataSeparator(const NXDItemIdentity& id) const;
    // The parent's delimiter, the same way.
    const MarkupString& GetParentDelimiter(const NXDItemIdentity& id) const;
    // The member's tag followed by the parent's tag-data separator.
    void GetTagAndParentTagDataSeparator(const NXDItemIdentity& id, VornWstring& out) const;
    // The same two parts unjoined, for a comparison that builds no string:
    // both null without a parent type; the separator null when the tag
    // already holds it.
    void GetTagAndParentTagDataSeparator(const NXDItemIdentity& id, const VornWstring*& tag,
                                         const VornWstring*& separator) const;
    // The same for a member by its links.
    void GetTagAndParentTagDataSeparator(const CLumoDictionaryInfo* dictionary, const LumoMemberLinks& member,
                                         const VornWstring*& tag, const VornWstring*& separator) const
    {
        const MarkupString& markup = member.lumoParent->tagDataSeparator;
        if (!markup.containsSSValue()) {
            tag = &member.lumo->GetCombinedTagParentTagDataSeparator();
            separator = nullptr;
            return;
        }
        tag = &member.lumo->tag;
        separator = &GetServiceStringMarkup(dictionary, markup).getValue();
    }

    // --- names for trace (empty when there is none) ---
    const VornWstring& GetTraceTagName(const NXDItemIdentity& id) const;
    const VornWstring& GetTraceTypeIdentifier(const NXDItemIdentity& id) const;
    const VornWstring& GetTraceName(const NXDItemIdentity& id) const;
    // The same for a position known by its descriptor and indexes: a caller
    // keeps these three instead of asking for a name it may never need.
    static const VornWstring& GetTraceName(const CLumoDictionaryInfo* dictionary, int32_t tagIndex,
                                           int32_t typeIndex);

    // --- service strings ---
    // Starts a message: the per-parse markup becomes the descriptor's
    // default-character forms (the previous map is freed) and the service
    // characters go back to their defaults.
    void SetupSSMarkupStringMap(NXDItemIdentity& messageId)
    {
        ++iSSGeneration;
        setUpSSMap(messageId);
    }
    // Reads a service-string value (kinds 1, 2, 4, 5, 6); true when a
    // service character changed, in which case every per-parse markup is
    // recomputed from its placeholder form. HL7 length errors pass through.
    bool UpdateFromServiceString(NXDItemIdentity& id, const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value)
    {
        // Before anything can change, or fail half-way.
        ++iSSGeneration;
        return updateSSMap(id, kind, value);
    }
    // The markup to use for a descriptor markup: itself, or when it holds
    // placeholders its per-parse form. Throws 0x4000153A when no map was set
    // up for this parse, 0x40001538 for an index outside the descriptor's
    // service-string table.
    // Inline for the common answers: every repeating field of a delimited
    // level asks it for its repeating element delimiter.
    const MarkupString& GetServiceStringMarkup(const CLumoDictionaryInfo* dictionary, const MarkupString& markup) const
    {
        if (!markup.containsSSValue() || !dictionary) return markup;
        const int32_t index = markup.getIndexIntoSSTable();
        if (iSSMap && dictionary == iSSMapDictionary && below(index, static_cast<size_t>(iSSMapCount)))
            return iSSMap->getMarkupStringValue(index);
        return serviceStringMarkupSlow(dictionary, markup);
    }
    // Moves on whenever an answer of GetServiceStringMarkup may change (a
    // new map, a service string read): an answer kept together with the
    // value this had then stands while this has that value.
    uint64_t getSSGeneration() const { return iSSGeneration; }
    // The per-parse map (null before SetupSSMarkupStringMap), whether it owns
    // its array, and the translator (null before the first service string).
    const SSMarkupStringMap* getSSMarkupStringMap() const { return iSSMap.get(); }
    bool ssMarkupStringMapOwnsArray() const { return iOwnedArray != nullptr; }
    const NXDSSMnemonicTranslator* getTranslator() const { return iTranslator.get(); }

private:
    // SetupSSMarkupStringMap and UpdateFromServiceString but for the
    // generation.
    void setUpSSMap(NXDItemIdentity& messageId);
    bool updateSSMap(NXDItemIdentity& id, const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value);
    static bool below(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }
    // GetServiceStringMarkup without a map, for another descriptor's markup,
    // or failing for an index outside the table.
    const MarkupString& serviceStringMarkupSlow(const CLumoDictionaryInfo* dictionary,
                                                const MarkupString& markup) const;
    const prf_LUMO_TYPEMEMBER_DEFINITION* memberRow(const NXDItemIdentity& id) const
    {
        const LumoMemberLinks* l = memberLinks(id);
        return l ? l->lumo : nullptr;
    }
    const prf_LUMO_TAG_DEFINITION* tagRow(const NXDItemIdentity& id) const;
    // The parent type row index of a present member, or -1.
    int32_t parentTypeIndex(const NXDItemIdentity& id) const
    {
        const LumoMemberLinks* l = memberLinks(id);
        return l ? l->parentTypeIndex : -1;
    }

    VornThreadContext* iThreadContext;
    std::unique_ptr<SSMarkupStringMap> iSSMap;
    const CLumoDictionaryInfo* iSSMapDictionary;  // whose table the map holds
    int32_t iSSMapCount;
    MarkupString* iOwnedArray;  // the map's array once it holds one of its own
    // The array service strings convert into, kept (texts and all) from
    // message to message: a message that reads one then leaves no
    // allocation of its own behind, and the next one converts in place.
    std::unique_ptr<MarkupString[]> iKeptArray;
    size_t iKeptRoom = 0;
    std::unique_ptr<NXDSSMnemonicTranslator> iTranslator;
    uint64_t iSSGeneration = 1;  // never 0, which stands for nothing kept
};

#endif
