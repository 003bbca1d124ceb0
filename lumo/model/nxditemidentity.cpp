#include "nxditemidentity.h"

#include "vornlog.h"

#include <algorithm>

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

NXDItemIdentity* NXDItemIdentityFactory::makeNew()
{
    // Room for one more, grown by doubling: reserving exactly one more
    // each time reallocates on every new identity, which made a deep
    // parse quadratic.
    growFor(iAll, iAll.size() + 1);
    growFor(iFree, iAll.size() + 1);  // so that release never allocates
    NXDItemIdentity* id = new NXDItemIdentity;
    id->iPool = this;
    iAll.push_back(id);
    return id;
}

NXDItemIdentity* NXDItemIdentityFactory::getCopy(const NXDItemIdentity& o)
{
    return getInstance(o.iDictionary, o.iTagIndex, o.iTypeIndex, o.iMemberIndex, o.iRepeatIndex);
}

void NXDItemIdentityFactory::refuse(const NXDItemIdentity* identity)
{
    ++iRefusedReleases;
    VornLog::writeTrace("NXDItemIdentityFactory::release",
                        identity->iFree ? "Identity released twice - ignored" : "Identity of another pool - ignored");
}
