#include "quillworkerfactory.h"

#include "quilldictionaryinfo.h"
#include "quilltrace.h"
#include "quillworker.h"
#include "vornwstring.h"

namespace {

// Built when the library is loaded, released when it is unloaded.
const VornWstring formatName = convertString(L"Quill");
const VornWstring level = convertString(L"001");
// Never deleted: the host may hold it until the library goes.
QuillWorkerFactory factory;

}  // namespace

BitstreamWorker* QuillWorkerFactory::createBitstreamWorker(const VornNamedLogSource* owner)
{
    static const char* const function = "QuillWorkerFactory::createBitstreamWorker";
    if (quillTraceActive()) VornLog::FastEntryItem(function, true) << VornLog::FastItem::end;
    QuillWorker* worker = new QuillWorker(owner);
    if (quillTraceActive())
        VornLog::FastExitItem(function, true) << static_cast<const void*>(worker) << VornLog::FastItem::end;
    return worker;
}

DictionaryInfo* QuillWorkerFactory::createDescriptor()
{
    static const char* const function = "QuillWorkerFactory::createDescriptor";
    if (quillTraceActive()) VornLog::FastEntryItem(function, true) << VornLog::FastItem::end;
    QuillDictionaryInfo* descriptor = new QuillDictionaryInfo;
    if (quillTraceActive())
        VornLog::FastExitItem(function, true) << static_cast<const void*>(descriptor) << VornLog::FastItem::end;
    return descriptor;
}

int GetNumFormats(int* count)
{
    *count = 1;
    return 0;
}

int GetFormat(int index, const unsigned short** name)
{
    if (index != 0) {
        *name = nullptr;
        return 1;
    }
    *name = formatName.c_str();
    return 0;
}

int GetLevel(const unsigned short** out)
{
    *out = level.c_str();
    return 0;
}

int GetFactory(const unsigned short* name, BitstreamWorkerFactory** out)
{
    *out = nullptr;
    if (!name) return 1;
    // Counted only up to one unit past the format name: a longer name is
    // refused without being read to its end.
    const unsigned int length = formatName.length();
    if (VornWstring::stringLength(name, length + 1) != length) return 1;
    for (unsigned int i = 0; i < length; ++i)
        if (name[i] != formatName.c_str()[i]) return 1;
    *out = &factory;
    return 0;
}
