// The XML plug-in's parse side as the host drives it: the plug-in loaded
// with dlopen, a descriptor from its factory loaded from a builder-made
// dictionary (or none), one worker parsing documents step by step into a
// recording sink whose event lines are compared as whole lists.
#ifndef XMLPARSEFIXTURE_H
#define XMLPARSEFIXTURE_H

#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "dictionaryinfo.h"
#include "messageinfo.h"
#include "pluginloader.h"
#include "recordinghandler.h"
#include "vornexception.h"
#include "workerinfo.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

inline PluginLoader& xmlParsePlugin()
{
    static PluginLoader* const loader = [] {
        PluginLoader* l = new PluginLoader;
        if (!l->load(XML_PLUGIN_PATH)) ADD_FAILURE() << l->error();
        return l;
    }();
    return *loader;
}

// "0xC00013FD | text | insert ... {nested}" of a caught exception.
inline std::string describeFailure(const VornLog::ComplexItem& e)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", e.messageNumber());
    std::string s = number;
    for (const std::string& t : e.insertTexts()) s += " | " + t;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i) s += " {" + describeFailure(*e.nestedItem(i)) + "}";
    return s;
}

// The text of a String worker-information property ("" when never set).
inline std::string propertyText(const WorkerInfoPtr& info, int32_t key)
{
    if (info.isNull()) return "(no information)";
    const PWFData& value = info->getDataProperty(key);
    if (value.isNull()) return "";
    return vornToUtf8(value.getStringValue(), static_cast<unsigned int>(value.getStringLength()));
}

// One worker (over the descriptor of a builder, or none) parsing documents.
class XMLParseSession {
public:
    explicit XMLParseSession(const DictBuilder* builder = nullptr)
    {
        BitstreamWorkerFactory* factory = xmlParsePlugin().factory();
        if (!factory) throw std::runtime_error("the XML plug-in did not load");
        if (builder) {
            iDescriptor = factory->createDescriptor();
            builder->loadInto(*iDescriptor);
        }
        iWorker = factory->createBitstreamWorker(nullptr);
        if (iDescriptor) iWorker->setWireFormatDescriptor(iDescriptor);
    }
    ~XMLParseSession()
    {
        iWorker->release(true);
        if (iDescriptor) iDescriptor->release();
    }
    XMLParseSession(const XMLParseSession&) = delete;
    XMLParseSession& operator=(const XMLParseSession&) = delete;

    BitstreamWorker& worker() { return *iWorker; }
    RecordingHandler& sink() { return iSink; }

    // The events of one document parsed with parseFirst and parseNext while
    // hasNext; a failure ends the list as "error <describeFailure>".
    std::vector<std::string> parse(const std::string& bytes, MessageInfo* info = nullptr)
    {
        iSink.clear();
        try {
            iWorker->initializeParse(-1, info ? info : &iInfo, 0);
            iWorker->setFIHandler(&iSink);
            ByteInputBuffer input(bytes);
            iWorker->parseFirst(&input, nullptr, false, 0, -1);
            while (iWorker->hasNext()) iWorker->parseNext();
        } catch (const VornException& e) {
            std::vector<std::string> events = iSink.events();
            events.push_back("error " + describeFailure(e));
            return events;
        }
        return iSink.events();
    }

    MessageInfo iInfo;

private:
    DictionaryInfo* iDescriptor = nullptr;
    BitstreamWorker* iWorker = nullptr;
    RecordingHandler iSink;
};

#endif
