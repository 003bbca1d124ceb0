#include "nxditemidentity.h"

#include "vornlog.h"

#include <algorithm>

void NXDItemIdentity::setIndexes(int32_t tag, int32_t type, int32_t member, int32_t repeat)
{
    iTagIndex = tag;
    iTypeIndex = type;
    iMemberIndex = member;
    iRepeatIndex = repeat;
}

bool NXDItemIdentity::sameAs(const NXDItemIdentity& o) const
{
    return iDictionary == o.iDictionary && iTagIndex == o.iTagIndex && iTypeIndex == o.iTypeIndex &&
           iMemberIndex == o.iMemberIndex && iRepeatIndex == o.iRepeatIndex;
}

void NXDItemIdentity::release(NXDItemIdentityFactory* factory) { factory->release(this); }

namespace {

template <class V>
void growFor(V& v, size_t n)
{
    if (v.capacity() < n) v.reserve(std::max(n, v.capacity() * 2));
}

}  // namespace

NXDItemIdentityFactory::~NXDItemIdentityFactory()
{
    for (NXDItemIdentity* id : iAll) delete id;
}

NXDItemIdentity* NXDItemIdentityFactory::getInstance(const CLumoDictionaryInfo* dictionary, int tag, int type,
                                                     int member, int repeat)
{
    NXDItemIdentity* id = nullptr;
    if (!iFree.empty()) {
        id = iFree.back();
        iFree.pop_back();
    } else {
        // Room for one more, grown by doubling: reserving exactly one more
        // each time reallocates on every new identity, which made a deep
        // parse quadratic.
        growFor(iAll, iAll.size() + 1);
        growFor(iFree, iAll.size() + 1);  // so that release never allocates
        id = new NXDItemIdentity;
        id->iPool = this;
        iAll.push_back(id);
    }
    id->iFree = false;
    id->iDictionary = dictionary;
    id->setIndexes(tag, type, member, repeat);
    return id;
}

NXDItemIdentity* NXDItemIdentityFactory::getCopy(const NXDItemIdentity& o)
{
    return getInstance(o.iDictionary, o.iTagIndex, o.iTypeIndex, o.iMemberIndex, o.iRepeatIndex);
}

void NXDItemIdentityFactory::release(NXDItemIdentity* identity)
{
    if (!identity) return;
    if (identity->iPool != this || identity->iFree) {
        ++iRefusedReleases;
        VornLog::writeTrace("NXDItemIdentityFactory::release",
                            identity->iFree ? "Identity released twice - ignored" : "Identity of another pool - ignored");
        return;
    }
    identity->iFree = true;
    iFree.push_back(identity);
}
