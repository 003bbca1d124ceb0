/*
 * Counts references to texts in one map, with each operation under the same lock. A text enters at
 * its first intern and leaves when release brings its count to 0.
 */
#include "vornnamemanager.h"

VornLocalNameManager& VornLocalNameManager::nameManager()
{
    // Never destroyed: descriptors may give names back from exit handlers.
    static VornLocalNameManager* manager = new VornLocalNameManager;
    return *manager;
}

VornWstring VornLocalNameManager::intern(const VornWstring& name)
{
    std::lock_guard<std::mutex> guard(iLock);
    auto it = iNames.find(name);
    if (it == iNames.end()) {
        it = iNames.emplace(name, 0).first;
    }
    ++it->second;
    // The returned copy is made before the guard unlocks, so another thread's release cannot erase
    // the key meanwhile.
    return it->first;
}

void VornLocalNameManager::release(const VornWstring& name)
{
    std::lock_guard<std::mutex> guard(iLock);
    auto it = iNames.find(name);
    if (it == iNames.end()) return;
    if (--it->second == 0) iNames.erase(it);
}

int32_t VornLocalNameManager::referenceCount(const VornWstring& name) const
{
    std::lock_guard<std::mutex> guard(iLock);
    auto it = iNames.find(name);
    return it == iNames.end() ? 0 : it->second;
}
