// What the XML fuzz targets share: the plug-in loaded as the host loads it,
// the sample order message set loaded into a descriptor of its factory, and
// the sample document. xmlParseSetUp (xmlparseinput.h) makes it once.
#ifndef XMLFUZZSETUP_H
#define XMLFUZZSETUP_H

#include "bitstreamworker.h"
#include "dictionaryinfo.h"
#include "pluginloader.h"

#include <memory>
#include <string>
#include <vector>

struct XMLFuzzDescriptorReleaser {
    void operator()(DictionaryInfo* d) const
    {
        if (d) d->release();
    }
};

struct XMLFuzzWorkerReleaser {
    void operator()(BitstreamWorker* w) const
    {
        if (w) w->release(true);
    }
};

using XMLFuzzWorker = std::unique_ptr<BitstreamWorker, XMLFuzzWorkerReleaser>;

struct XMLFuzzSetUp {
    PluginLoader loader;
    std::unique_ptr<DictionaryInfo, XMLFuzzDescriptorReleaser> orders;
    std::string sample;  // order.xml
    // The element ids of the sample's attributes (id, sku).
    std::vector<int32_t> attributeTags;
    // Whether its dictionary tells global attributes from elements (from
    // version 600 on); below, a global attribute is written as an element.
    bool globalAttributes = false;
};

// The set-up xmlParseSetUp made; aborts when it was not called.
XMLFuzzSetUp& xmlFuzzSetUp();

// [[noreturn]]: a finding. Prints what and aborts.
[[noreturn]] void xmlFuzzFinding(const char* what);

#endif
