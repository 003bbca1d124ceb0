// A position in the message model (which element, of which type, as which
// member of its parent type, in which repeat) and the pool that hands such
// positions out and takes them back.
#ifndef NXDITEMIDENTITY_H
#define NXDITEMIDENTITY_H

#include <cstdint>
#include <memory>
#include <vector>

class CLumoDictionaryInfo;
class NXDItemIdentityFactory;

// Member-index codes; all negative, so that a coded position never counts as
// having a member row.
enum : int32_t {
    NXD_NO_INDEX = -1,
    NXD_OPEN_ELEMENT = -2,          // open content the dictionary does not define
    NXD_OPEN_DEFINED_ELEMENT = -3,  // open content naming a global element
    NXD_FIRST_CHILD_MARKER = -4     // the first member of the type, not yet known
};

class NXDItemIdentity {
public:
    const CLumoDictionaryInfo* getDictionary() const { return iDictionary; }
    int32_t getTagIndex() const { return iTagIndex; }
    int32_t getTypeIndex() const { return iTypeIndex; }
    int32_t getMemberIndex() const { return iMemberIndex; }
    int32_t getRepeatIndex() const { return iRepeatIndex; }
    void setDictionary(const CLumoDictionaryInfo* d) { iDictionary = d; }
    void setTagIndex(int32_t i) { iTagIndex = i; }
    void setTypeIndex(int32_t i) { iTypeIndex = i; }
    void setMemberIndex(int32_t i) { iMemberIndex = i; }
    void setRepeatIndex(int32_t i) { iRepeatIndex = i; }
    void incrementRepeatIndex() { ++iRepeatIndex; }
    // The four indexes at once; the dictionary stays.
    void setIndexes(int32_t tag, int32_t type, int32_t member, int32_t repeat)
    {
        iTagIndex = tag;
        iTypeIndex = type;
        iMemberIndex = member;
        iRepeatIndex = repeat;
    }
    // True when the five fields are equal.
    bool sameAs(const NXDItemIdentity& other) const;

    // Gives the identity back to the pool it came from (factory->release).
    void release(NXDItemIdentityFactory* factory);

private:
    friend class NXDItemIdentityFactory;
    NXDItemIdentity() = default;
    NXDItemIdentity(const NXDItemIdentity&) = delete;
    NXDItemIdentity& operator=(const NXDItemIdentity&) = delete;

    const CLumoDictionaryInfo* iDictionary = nullptr;
    int32_t iTagIndex = -1;
    int32_t iTypeIndex = -1;
    int32_t iMemberIndex = -1;
    int32_t iRepeatIndex = -1;
    // Pool bookkeeping: which pool made it, and whether it is free there.
    const NXDItemIdentityFactory* iPool = nullptr;
    bool iFree = false;
};

// The pool: released identities are handed out again, last released first,
// before new ones are made; every identity it made lives until it is
// destroyed, released or not.
class NXDItemIdentityFactory {
public:
    NXDItemIdentityFactory() = default;
    ~NXDItemIdentityFactory();
    NXDItemIdentityFactory(const NXDItemIdentityFactory&) = delete;
    NXDItemIdentityFactory& operator=(const NXDItemIdentityFactory&) = delete;

    // An identity holding exactly these values, owned by the caller until it
    // is released.
    // Inline: the model iterator takes and gives back identities for every
    // move, so the pool's common case is compiled into it.
    NXDItemIdentity* getInstance(const CLumoDictionaryInfo* dictionary, int tag, int type, int member, int repeat)
    {
        NXDItemIdentity* id = iFree.empty() ? makeNew() : takeFree();
        id->iFree = false;
        id->iDictionary = dictionary;
        id->setIndexes(tag, type, member, repeat);
        return id;
    }
    // getInstance when a released identity is free to hand out; null,
    // nothing taken, when one would have to be made.
    NXDItemIdentity* getFreeInstance(const CLumoDictionaryInfo* dictionary, int tag, int type, int member, int repeat)
    {
        if (iFree.empty()) return nullptr;
        NXDItemIdentity* id = takeFree();
        id->iFree = false;
        id->iDictionary = dictionary;
        id->setIndexes(tag, type, member, repeat);
        return id;
    }
    // Whether release would take the identity back (made here, not free).
    bool takesBack(const NXDItemIdentity* identity) const { return identity->iPool == this && !identity->iFree; }
    // release for an identity takesBack accepts.
    void takeBack(NXDItemIdentity* identity)
    {
        identity->iFree = true;
        iFree.push_back(identity);
    }
    // A new identity with the five fields of another.
    NXDItemIdentity* getCopy(const NXDItemIdentity& other);
    // Takes an identity back; its values stay until it is handed out again.
    // An identity that is already free, or that another pool made, is not
    // taken (it would be handed out twice): the refusal is counted and
    // traced instead.
    void release(NXDItemIdentity* identity)
    {
        if (!identity) return;
        if (identity->iPool != this || identity->iFree) {
            refuse(identity);
            return;
        }
        identity->iFree = true;
        // Never allocates: the free list has room for every identity made.
        iFree.push_back(identity);
    }

    // Bookkeeping for checks: identities made, free, and refused releases.
    size_t getCreatedCount() const { return iAll.size(); }
    size_t getFreeCount() const { return iFree.size(); }
    size_t getOutstandingCount() const { return iAll.size() - iFree.size(); }
    size_t getRefusedReleaseCount() const { return iRefusedReleases; }

private:
    NXDItemIdentity* takeFree()
    {
        NXDItemIdentity* id = iFree.back();
        iFree.pop_back();
        return id;
    }
    NXDItemIdentity* makeNew();
    void refuse(const NXDItemIdentity* identity);

    std::vector<NXDItemIdentity*> iAll;
    std::vector<NXDItemIdentity*> iFree;
    size_t iRefusedReleases = 0;
};

// Owns one pooled identity and gives it back when it goes, unless ownership
// was passed on with take(): search copies held across calls that may throw.
class NXDPooledIdentity {
public:
    NXDPooledIdentity(NXDItemIdentityFactory* factory, NXDItemIdentity* identity)
        : iFactory(factory), iIdentity(identity) {}
    ~NXDPooledIdentity()
    {
        if (iIdentity) iFactory->release(iIdentity);
    }
    NXDPooledIdentity(const NXDPooledIdentity&) = delete;
    NXDPooledIdentity& operator=(const NXDPooledIdentity&) = delete;

    NXDItemIdentity* get() const { return iIdentity; }
    NXDItemIdentity* operator->() const { return iIdentity; }
    NXDItemIdentity& operator*() const { return *iIdentity; }
    // Passes ownership to the caller.
    NXDItemIdentity* take()
    {
        NXDItemIdentity* id = iIdentity;
        iIdentity = nullptr;
        return id;
    }

private:
    NXDItemIdentityFactory* iFactory;
    NXDItemIdentity* iIdentity;
};

#endif
