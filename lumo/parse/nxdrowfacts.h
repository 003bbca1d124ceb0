// Facts read from a descriptor once for each member row, for the parse's
// per-element work.

#ifndef NXDROWFACTS_H
#define NXDROWFACTS_H

#include "lumodictionaryinfo.h"
#include "nxditemidentity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One entry of Facts for each member row of the descriptor in use, read the
// first time the row is asked for and kept while that descriptor is in force.
// Facts has tagIndex, typeIndex and known: an entry serves only an identity
// of the same row, tag and type once it has been read.
template <class Facts>
class NXDRowFactsTable {
public:
    // The kept entry of the identity's member row, or null when there is
    // none (another descriptor, no member row, not read yet, another tag or
    // type). The caller has called use() with the descriptor in force, or
    // checks readFrom() first: an entry's serial is checked there, not here.
    const Facts* find(const NXDItemIdentity& id) const
    {
        const size_t row = rowOf(id);
        if (id.getDictionary() != iDictionary || row >= iCount) return nullptr;
        const Facts& f = iFacts[row];
        return f.known && f.tagIndex == id.getTagIndex() && f.typeIndex == id.getTypeIndex() ? &f : nullptr;
    }

    // find for an identity whose member row's entry the caller knows: that
    // entry, or null.
    const Facts* findOnRow(const NXDItemIdentity& id, const Facts& entry) const
    {
        return id.getDictionary() == iDictionary && entry.known && entry.tagIndex == id.getTagIndex() &&
                       entry.typeIndex == id.getTypeIndex()
                   ? &entry
                   : nullptr;
    }

    // True when the entries were read from this very descriptor: a new
    // descriptor may be made where a dead one was, and its serial tells them
    // apart.
    bool readFrom(const CLumoDictionaryInfo* descriptor) const
    {
        return descriptor == iDictionary && (!descriptor || descriptor->getDataPatternSerial() == iSerial);
    }

    // Forgets the entries unless they were read from this descriptor.
    void use(const CLumoDictionaryInfo* descriptor)
    {
        if (readFrom(descriptor)) return;
        iDictionary = descriptor;
        iSerial = descriptor ? descriptor->getDataPatternSerial() : 0;
        iFacts.assign(descriptor ? descriptor->getLumoTypeMemberDefinitions().size() : 0, Facts());
        iCount = iFacts.size();
    }

    // The record a position's facts are read into, emptied and given its
    // tag and type: its row's entry when the position is a member row of
    // the descriptor in use (which must be the one given), else a scratch
    // record that the next call reuses.
    Facts& slot(const CLumoDictionaryInfo* descriptor, const NXDItemIdentity& id)
    {
        const CLumoDictionaryInfo* d = id.getDictionary();
        const size_t row = rowOf(id);
        Facts& f = d && d == descriptor && d == iDictionary && row < iCount ? iFacts[row] : iScratch;
        f = Facts();
        f.tagIndex = id.getTagIndex();
        f.typeIndex = id.getTypeIndex();
        return f;
    }

    // The entry of member row `row` of this very descriptor (known or
    // not), or null: what another entry may point to while both are kept.
    const Facts* entry(const CLumoDictionaryInfo* descriptor, int32_t row) const
    {
        const size_t i = static_cast<size_t>(static_cast<uint32_t>(row));
        return descriptor && descriptor == iDictionary && i < iCount ? &iFacts[i] : nullptr;
    }

private:
    // A negative index (no member row) is out of range.
    static size_t rowOf(const NXDItemIdentity& id)
    {
        return static_cast<size_t>(static_cast<uint32_t>(id.getMemberIndex()));
    }

    const CLumoDictionaryInfo* iDictionary = nullptr;
    uint64_t iSerial = 0;
    std::vector<Facts> iFacts;
    size_t iCount = 0;  // iFacts.size(), kept for the lookup
    Facts iScratch;
};

#endif
