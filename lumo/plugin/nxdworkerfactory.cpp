#include "nxdworkerfactory.h"

#include "lumodictionaryinfo.h"
#include "nxdworker.h"
#include "vornwstring.h"

namespace {

// Built at load, format name first; released at unload.
const VornWstring formatName = convertString(L"Lumo");
const VornWstring level = convertString(L"001");
// Never deleted: the host may hold it until the library goes.
NXDWorkerFactory factory;

}  // namespace

BitstreamWorker* NXDWorkerFactory::createBitstreamWorker(const VornNamedLogSource* owner)
{
    return new NXDWorker(owner);
}

DictionaryInfo* NXDWorkerFactory::createDescriptor() { return new CLumoDictionaryInfo; }

int GetNumFormats(int* count)
{
    if (!count) return 1;
    *count = 1;
    return 0;
}

int GetFormat(int index, const unsigned short** name)
{
    if (!name) return 1;
    if (index != 0) {
        *name = nullptr;
        return 1;
    }
    *name = formatName.c_str();
    return 0;
}

int GetLevel(const unsigned short** out)
{
    if (!out) return 1;
    *out = level.c_str();
    return 0;
}

int GetFactory(const unsigned short* name, BitstreamWorkerFactory** out)
{
    if (!out) return 1;
    *out = nullptr;
    if (!name) return 1;
    // Counted only up to one unit past the format name: a longer name is
    // refused without being read to its end.
    const unsigned int length = formatName.length();
    if (VornWstring::stringLength(name, length + 1) != length) return 1;
    if (VornWstring::compareElements(name, formatName.c_str(), length) != 0) return 1;
    *out = &factory;
    return 0;
}
