/*
 * Opens a plug-in library, puts its entry points through a fixed series of checks, and keeps the
 * format name and factory once they all pass. The checks run in order because GetFactory needs the
 * name that GetFormat stored. A failed check goes through refuse, which keeps the message and
 * empties the loader again.
 */
#include "pluginloader.h"

#include "vornwstring.h"

#include <dlfcn.h>

PluginLoader::PluginLoader() : iHandle(nullptr), iFactory(nullptr) {}

PluginLoader::~PluginLoader()
{
    if (iHandle) dlclose(iHandle);
}

bool PluginLoader::refuse(const std::string& why)
{
    iError = why;
    iFormatName.clear();
    iFactory = nullptr;
    if (iHandle) dlclose(iHandle);
    iHandle = nullptr;
    return false;
}

// Without the guard, a null handle could make dlsym search the whole process on platforms where
// null means the default scope.
void* PluginLoader::symbol(const char* name) const { return iHandle ? dlsym(iHandle, name) : nullptr; }

// A plug-in's answer: result 0 with something stored, or result 1 with null
// stored. Out-arguments start at a marker, so that storing nothing shows.
static const char* verdict(int result, const void* stored, const void* marker)
{
    // The marker is not null, so a call that returns 0 or 1 but stores nothing matches neither
    // test and ends as misbehaved.
    if (result == 0 && stored && stored != marker) return nullptr;
    if (result == 1 && !stored) return "failed";
    return "misbehaved";
}

static std::string utf8(const unsigned short* text)
{
    return vornToUtf8(text, VornWstring::stringLength(text, 1024));
}

bool PluginLoader::load(const std::string& path)
{
    if (iHandle) dlclose(iHandle);
    iHandle = nullptr;
    iError.clear();
    iFormatName.clear();
    iFactory = nullptr;

    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_NODELETE
    // lets dlclose drop the handle without unmapping the code.
    iHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!iHandle) {
        const char* why = dlerror();
        return refuse("cannot open " + path + ": " + (why ? why : "unknown error"));
    }
    void* functions[4];
    static const char* const names[4] = {"GetNumFormats", "GetFormat", "GetLevel", "GetFactory"};
    for (int i = 0; i < 4; ++i) {
        functions[i] = dlsym(iHandle, names[i]);
        if (!functions[i]) return refuse(std::string("entry point ") + names[i] + " is missing");
    }
    auto getNumFormats = reinterpret_cast<GetNumFormatsFunction>(functions[0]);
    auto getFormat = reinterpret_cast<GetFormatFunction>(functions[1]);
    auto getLevel = reinterpret_cast<GetLevelFunction>(functions[2]);
    auto getFactory = reinterpret_cast<GetFactoryFunction>(functions[3]);

    static const unsigned short markerUnit = 0;
    const unsigned short* const marker = &markerUnit;

    // Starting at -1 makes a call that returns 0 without storing a count fail the test below.
    int count = -1;
    if (getNumFormats(&count) != 0 || count < 1) return refuse("GetNumFormats misbehaved");

    const unsigned short* name = marker;
    int result = getFormat(0, &name);
    if (const char* bad = verdict(result, name, marker)) return refuse(std::string("GetFormat(0) ") + bad);
    // With a count of 2 the formats are 0 and 1, so asking for 2 must give result 1 and null.
    const unsigned short* beyond = marker;
    result = getFormat(count, &beyond);
    if (result != 1 || beyond) return refuse("GetFormat(" + std::to_string(count) + ") misbehaved");

    const unsigned short* level = marker;
    result = getLevel(&level);
    if (const char* bad = verdict(result, level, marker)) return refuse(std::string("GetLevel ") + bad);
    if (utf8(level) != "001") return refuse("interface level " + utf8(level) + " is not supported");

    // The cast marker is only compared, never used as a factory: verdict turns it down first.
    BitstreamWorkerFactory* factory = reinterpret_cast<BitstreamWorkerFactory*>(const_cast<unsigned short*>(marker));
    result = getFactory(name, &factory);
    if (const char* bad = verdict(result, factory, marker))
        return refuse("GetFactory(" + utf8(name) + ") " + bad);

    iFormatName = utf8(name);
    iFactory = factory;
    return true;
}
