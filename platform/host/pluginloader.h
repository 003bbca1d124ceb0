// Loads a plug-in the way the host does: opens the library, asks its entry
// points for its format and interface level, and obtains its factory.
#ifndef PLUGINLOADER_H
#define PLUGINLOADER_H

#include "bitstreamworker.h"

#include <string>

class PluginLoader {
public:
    PluginLoader();
    // The library stays mapped for the rest of the process: objects it made
    // (workers, descriptors, thread-context entries) may outlive the loader.
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Opens the library and checks it: the four entry points exist, each of
    // GetNumFormats (count 1 or more), GetFormat(0) and GetLevel stores a
    // non-null answer and returns 0, GetFormat(count) stores null and returns
    // 1, the level is "001", and GetFactory given format 0's name stores a
    // factory and returns 0. False, with error() saying why, when any fails.
    bool load(const std::string& path);

    const std::string& error() const { return iError; }
    // Name of format 0 (UTF-8) and the plug-in's factory, once loaded.
    const std::string& formatName() const { return iFormatName; }
    BitstreamWorkerFactory* factory() const { return iFactory; }
    // The library's exported symbol of that name; null when there is none.
    void* symbol(const char* name) const;

private:
    bool refuse(const std::string& why);

    void* iHandle;
    std::string iError;
    std::string iFormatName;
    BitstreamWorkerFactory* iFactory;
};

#endif
