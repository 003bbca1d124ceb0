// The process-wide table of interned names. Dictionaries keep element names
// here so that every descriptor of a message set shares one buffer per name;
// each intern takes one reference and each release gives one back, and the
// entry goes when its last reference is given back.
#ifndef VORNNAMEMANAGER_H
#define VORNNAMEMANAGER_H

#include "vornwstring.h"

#include <cstdint>
#include <map>
#include <mutex>

class VornLocalNameManager {
public:
    static VornLocalNameManager& nameManager();

    // The shared copy of the text; the caller holds one reference to it.
    VornWstring intern(const VornWstring& name);
    // Gives back one reference; a text that was never interned is ignored.
    void release(const VornWstring& name);

    // References held on a text (0: not interned).
    int32_t referenceCount(const VornWstring& name) const;

private:
    VornLocalNameManager() = default;
    struct Less {
        bool operator()(const VornWstring& a, const VornWstring& b) const { return a.compare(b) < 0; }
    };
    mutable std::mutex iLock;
    std::map<VornWstring, int32_t, Less> iNames;
};

#endif
