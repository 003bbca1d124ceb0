// Parse, then write, through the XML plug-in loaded as the host loads it:
// one worker reads a document into the host's tree and writes the tree
// back; the written bytes are read again with the XML library.
#ifndef XMLROUNDTRIPFIXTURE_H
#define XMLROUNDTRIPFIXTURE_H

#include "treebuildinghandler.h"
#include "xmlinfoset.h"
#include "xmlparsefixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

// The date of the generated comment, which depends on the clock, as DATE.
inline std::string withoutDate(const std::string& text)
{
    return std::regex_replace(text, std::regex("<!--ZDL Generated XML Output on :[^-]*-->"),
                              "<!--ZDL Generated XML Output on :DATE-->");
}

// One worker (with the descriptor of builder, or none) that parses documents
// into the host's tree and writes each back.
class RoundTrip {
public:
    explicit RoundTrip(const DictBuilder* builder)
    {
        BitstreamWorkerFactory* factory = xmlParsePlugin().factory();
        if (builder) {
            iDescriptor = factory->createDescriptor();
            builder->loadInto(*iDescriptor);
        }
        iWorker = factory->createBitstreamWorker(nullptr);
        if (iDescriptor) iWorker->setWireFormatDescriptor(iDescriptor);
    }
    ~RoundTrip()
    {
        iWorker->release(true);
        if (iDescriptor) iDescriptor->release();
    }

    // The bytes the tree of document is written as.
    std::string operator()(const std::string& document)
    {
        TreeBuildingHandler sink(iDescriptor ? iDescriptor->getBaseDictionary() : nullptr);
        iWorker->initializeParse(-1, &info, 0);
        iWorker->setFIHandler(&sink);
        ByteInputBuffer input(document);
        iWorker->parseFirst(&input, nullptr, false, 0, -1);
        while (iWorker->hasNext()) iWorker->parseNext();
        EXPECT_TRUE(sink.complete());
        sink.tree().setWorker(iWorker);
        if (!iWriting) iWorker->initializeWrite(&info, &input, &info, nullptr);
        iWriting = true;
        iWorker->setFIMessageTree(&sink.tree());
        ByteOutputBuffer out;
        iWorker->write(&out, nullptr, 0);
        return out.text();
    }

    MessageInfo info;

private:
    DictionaryInfo* iDescriptor = nullptr;
    BitstreamWorker* iWorker = nullptr;
    bool iWriting = false;
};

// The document's content as the XML library reads it, white space between
// elements and the generated comment left out.
inline std::vector<std::string> content(const std::string& bytes, bool namespaces)
{
    InfosetOptions options;
    options.namespaces = namespaces;
    options.dropBlankText = true;
    std::vector<std::string> lines = xmlInfoset(bytes, options);
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("comment ZDL Generated XML Output on :", 0) != 0) kept.push_back(line);
    return kept;
}

#endif
