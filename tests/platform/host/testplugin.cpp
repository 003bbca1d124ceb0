// A plug-in of format "Test" whose entry points answer correctly, except for
// the one fault its build switches on.
#include "bitstreamworker.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const unsigned short formatName[] = {'T', 'e', 's', 't', 0};
#ifdef PLUGIN_LEVEL_002
const unsigned short level[] = {'0', '0', '2', 0};
#else
const unsigned short level[] = {'0', '0', '1', 0};
#endif

class TestFactory : public BitstreamWorkerFactory {
public:
    BitstreamWorker* createBitstreamWorker(const VornNamedLogSource*) override { return nullptr; }
    DictionaryInfo* createDescriptor() override { return nullptr; }
};

TestFactory factory;

[[maybe_unused]] bool isFormatName(const unsigned short* name)
{
    if (!name) return false;
    for (int i = 0; i < 5; ++i)
        if (name[i] != formatName[i]) return false;
    return true;
}

}  // namespace

EXPORT int GetNumFormats(int* count)
{
#ifdef PLUGIN_NO_FORMATS
    *count = 0;
#else
    *count = 1;
#endif
    return 0;
}

EXPORT int GetFormat(int index, const unsigned short** name)
{
#ifdef PLUGIN_FORMAT_NOT_STORED
    (void)name;
    return index == 0 ? 0 : 1;
#else
#ifdef PLUGIN_FORMAT_BEYOND
    *name = formatName;
    return 0;
#endif
    *name = index == 0 ? formatName : nullptr;
    return index == 0 ? 0 : 1;
#endif
}

EXPORT int GetLevel(const unsigned short** out)
{
    *out = level;
    return 0;
}

#ifndef PLUGIN_NO_FACTORY
EXPORT int GetFactory(const unsigned short* name, BitstreamWorkerFactory** out)
{
#if defined(PLUGIN_FACTORY_NOT_STORED)
    (void)name;
    *out = nullptr;
    return 0;
#elif defined(PLUGIN_FACTORY_REFUSED)
    (void)name;
    *out = nullptr;
    return 1;
#else
    *out = isFormatName(name) ? &factory : nullptr;
    return *out ? 0 : 1;
#endif
}
#endif
