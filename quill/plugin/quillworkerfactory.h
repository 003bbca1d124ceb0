// The outer boundary of the Quill plug-in: the factory that creates Quill
// workers and empty Quill descriptors, and the four exported entry points
// through which the host finds the format, its level and the factory.
#ifndef QUILLWORKERFACTORY_H
#define QUILLWORKERFACTORY_H

#include "bitstreamworker.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

class QuillWorkerFactory : public BitstreamWorkerFactory {
public:
    // A new QuillWorker tracing under owner, use count 1; the host ends it
    // with release(true).
    BitstreamWorker* createBitstreamWorker(const VornNamedLogSource* owner) override;
    // A new, empty QuillDictionaryInfo, owned by the host (its release()).
    DictionaryInfo* createDescriptor() override;
};

// Each stores its answer through its last argument and returns 0, or stores
// null and returns 1. The texts handed out stay valid while the library is
// loaded.
// Stores 1.
VORN_EXPORT int GetNumFormats(int* count);
// Index 0: the UTF-16 name "Quill"; any other index fails.
VORN_EXPORT int GetFormat(int index, const unsigned short** name);
// The UTF-16 level "001".
VORN_EXPORT int GetLevel(const unsigned short** level);
// The factory, when name is exactly "Quill" (case and length included).
VORN_EXPORT int GetFactory(const unsigned short* name, BitstreamWorkerFactory** factory);

#endif
