// What the writer tests share: a writer set up the way the XML worker sets
// it up, a fixed clock and zone for the generated comment, and trees of
// dictionary-defined nodes in a few lines.
#ifndef XMLWRITERTEST_H
#define XMLWRITERTEST_H

#include "bytebuffers.h"
#include "dictbuilder.h"
#include "messageinfo.h"
#include "messagetree.h"
#include "xmldictionaryinfo.h"
#include "xmlinfoset.h"
#include "xmlprefixmanager.h"
#include "xmlwriter.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// 2023-11-14 22:13:20 UTC.
inline std::time_t fixedClock() { return 1700000000; }
// What the generated comment says at that time in UTC.
inline const char* fixedComment() { return "<!--ZDL Generated XML Output on :Tue Nov 14 22:13:20 2023-->"; }

// The comment is local time: the tests run in UTC.
class XMLWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

// A writer over one descriptor (or none), set up as the worker does.
struct Writer {
    MessageInfo info;
    XMLWriter writer{nullptr};

    explicit Writer(const XMLDictionaryInfo* descriptor = nullptr,
                    std::vector<std::pair<const wchar_t*, int64_t>> properties = {})
    {
        for (const auto& p : properties) info.setProperty(W(p.first), p.second);
        writer.setClock(&fixedClock);
        if (descriptor) {
            writer.setNamespacesOn(descriptor->namespacesEnabled());
            writer.setXMLWireFormatDescriptor(descriptor);
        }
        writer.initializeWrite(&info, nullptr, &info, nullptr);
        if (descriptor) writer.setConverterDateTimeProperties();
    }

    // The bytes of one write; checks the result, that the document reads
    // as XML and that the prefix scopes are back where they were.
    // A UTF-16 document without its declaration carries no byte-order
    // mark: the check is told the encoding then (readAs).
    std::string write(const FIMessageTree& tree, const char* readAs = nullptr)
    {
        ByteOutputBuffer out;
        writer.setFIMessageTree(&tree);
        const int32_t written = writer.write(&out, nullptr, 0);
        EXPECT_EQ(written, out.getLength());
        const std::string bytes = out.text();
        InfosetOptions options;
        options.namespaces = writer.getNamespacesOn();
        options.encoding = readAs;
        std::vector<std::string> read = xmlInfoset(bytes, options);
        EXPECT_TRUE(read.empty() || read[0].rfind("error: ", 0) != 0) << read[0] << "\n" << bytes;
        EXPECT_EQ(writer.getPrefixManager()->getLevelCount(), 1);
        return bytes;
    }
};

// A message set whose documents are the tree alone: no declaration, DOCTYPE
// or comment.
inline DictBuilder& bareDocuments(DictBuilder& b)
{
    b.messageSetProperty(L"Suppress XML Declaration", 1);
    b.messageSetProperty(L"Suppress DOCTYPE", 1);
    b.messageSetProperty(L"Suppress Timestamp Comment", 1);
    return b;
}

// Tree nodes of dictionary definitions.
inline MessageTreeNode& memberNode(MessageTreeNode& parent, const DictBuilder& b, int32_t memberId,
                                   int32_t tagIndex)
{
    return parent.add(L"m").memberId(memberId).memberIndex(b.memberIndex(memberId)).tagId(b.tagId(tagIndex))
        .tagIndex(tagIndex);
}
inline MessageTreeNode& messageRoot(MessageTree& tree, const DictBuilder& b, int32_t tagIndex)
{
    return tree.root(L"msg").tagId(b.tagId(tagIndex)).tagIndex(tagIndex).category(6);
}

#endif
