/*
 * Gives the host its way to the XML format: the host passes the format name to GetFactory, which
 * answers with the single static factory, and that factory then makes workers and descriptors on
 * the heap for the caller to end. The entry points report failure by return code, the factory's
 * methods trace entry and exit.
 */
#include "xmlworkerfactory.h"

#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlworker.h"

#include <cstring>

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

XMLWorkerFactory theFactory;

}  // namespace

BitstreamWorker* XMLWorkerFactory::createBitstreamWorker(const VornNamedLogSource* owner)
{
    static const char* const function = "XMLWorkerFactory::createBitstreamWorker";
    VornLog::FastEntryItem(function, true) << static_cast<const void*>(owner) << end;
    XMLWorker* worker = new XMLWorker(owner);
    VornLog::FastExitItem(function, true) << static_cast<const void*>(worker) << end;
    return worker;
}

DictionaryInfo* XMLWorkerFactory::createDescriptor()
{
    static const char* const function = "XMLWorkerFactory::createDescriptor";
    VornLog::FastEntryItem(function, true) << end;
    XMLDictionaryInfo* descriptor = new XMLDictionaryInfo;
    VornLog::FastExitItem(function, true) << static_cast<const void*>(descriptor) << end;
    return descriptor;
}

VORN_EXPORT int GetNumFormats(int* count)
{
    if (!count) return 1;
    *count = 1;
    return 0;
}

VORN_EXPORT int GetFormat(int index, const unsigned short** name)
{
    if (!name) return 1;
    *name = index == 0 ? XML_FORMAT_NAME.c_str() : nullptr;
    return *name ? 0 : 1;
}

VORN_EXPORT int GetLevel(const unsigned short** level)
{
    if (!level) return 1;
    *level = XML_FORMAT_LEVEL.c_str();
    return 0;
}

VORN_EXPORT int GetFactory(const unsigned short* name, BitstreamWorkerFactory** factory)
{
    if (!factory) return 1;
    *factory = nullptr;
    // The result is cleared before the name is looked at, so a null or unknown name leaves null in
    // the caller's pointer and not an old value.
    if (!name) return 1;
    // Counted no further than one unit past the format name: a longer name
    // differs in length whatever follows.
    const unsigned int n = XML_FORMAT_NAME.length();
    if (VornWstring::stringLength(name, n + 1) != n) return 1;
    // Comparing n units is in bounds only because the length test above has passed; the bytes are
    // compared as they are, so "xml" does not match "XML".
    if (std::memcmp(name, XML_FORMAT_NAME.c_str(), n * sizeof(unsigned short)) != 0) return 1;
    *factory = &theFactory;
    return 0;
}
