// The XML plug-in's way in: four exported entry points that name its one
// format "XML" and interface level "001" and hand out the factory, which
// creates empty XML descriptors and XML workers.
#ifndef XMLWORKERFACTORY_H
#define XMLWORKERFACTORY_H

#include "bitstreamworker.h"

// Marks the entry points: the only names the plug-in exports.
#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

// Holds no data; one static instance lives as long as the library and is
// never deleted.
class XMLWorkerFactory : public BitstreamWorkerFactory {
public:
    // A new XMLWorker tracing under owner, its use count 1; the caller ends
    // it with release(true).
    BitstreamWorker* createBitstreamWorker(const VornNamedLogSource* owner) override;
    // A new, empty XMLDictionaryInfo; the caller loads it and ends it with
    // its release().
    DictionaryInfo* createDescriptor() override;
};

// Each stores its answer through its last argument and returns 0, or stores
// null and returns 1 (nothing is stored through a null last argument).
// They never throw.
VORN_EXPORT int GetNumFormats(int* count);
// Index 0 only: the format name "XML".
VORN_EXPORT int GetFormat(int index, const unsigned short** name);
VORN_EXPORT int GetLevel(const unsigned short** level);
// The factory, for exactly the format name (case-sensitive, same length).
VORN_EXPORT int GetFactory(const unsigned short* name, BitstreamWorkerFactory** factory);

#endif
