// The outer boundary of the Lumo plug-in: the factory that creates Lumo
// workers and empty Lumo descriptors, and the four exported entry points
// through which the host finds the format, its level and the factory.
#ifndef NXDWORKERFACTORY_H
#define NXDWORKERFACTORY_H

#include "bitstreamworker.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

class NXDWorkerFactory : public BitstreamWorkerFactory {
public:
    // A new NXDWorker tracing under owner; the host ends it with release(true).
    BitstreamWorker* createBitstreamWorker(const VornNamedLogSource* owner) override;
    // A new, empty CLumoDictionaryInfo, owned by the host.
    DictionaryInfo* createDescriptor() override;
};

// Each stores its answer through its last argument and returns 0, or stores
// null and returns 1.
VORN_EXPORT int GetNumFormats(int* count);
// Index 0: the UTF-16 name "Lumo".
VORN_EXPORT int GetFormat(int index, const unsigned short** name);
// The UTF-16 level "001".
VORN_EXPORT int GetLevel(const unsigned short** level);
// The factory, when name is exactly "Lumo" (compared unit by unit).
VORN_EXPORT int GetFactory(const unsigned short* name, BitstreamWorkerFactory** factory);

#endif
