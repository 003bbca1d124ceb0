// What the writer tests share: a Lumo message set built with the shared
// builder, a message tree built node by node, and a write of the tree
// through CLumoWriter into a byte buffer, giving the bytes or the failure.
//
//   WriterFixture f;
//   int32_t str = f.b.simpleType(L"string", LT_STRING);
//   ... declare types, elements, members and properties on f.b ...
//   f.load();
//   MessageTreeNode& msg = f.root(msgElement);
//   f.add(msg, memberId, PWFData(...));
//   EXPECT_EQ(f.write(), "...");
#ifndef WRITERFIXTURE_H
#define WRITERFIXTURE_H

#include "bitstreamworker.h"
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "lumowriter.h"
#include "messageinfo.h"
#include "messagetree.h"
#include "vornexception.h"
#include "wtext.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

// "0x4000153C | text | insert ... {nested}".
inline std::string describe(const VornLog::ComplexItem& e)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", e.messageNumber());
    std::string s = number;
    for (const std::string& t : e.insertTexts()) s += " | " + t;
    for (int32_t i = 0; i < e.nestedItemCount(); ++i) s += " {" + describe(*e.nestedItem(i)) + "}";
    return s;
}

inline const VornNamedLogSource& writerOwner()
{
    static const VornNamedLogSource owner(W(L"node"), W(L"flow"), W(L"label"));
    return owner;
}

// Stands for the worker an embedded message pushes its descriptor on: a
// stack whose top the writer reads, as the worker hands it on.
class DescriptorStackWorker : public BitstreamWorker {
public:
    explicit DescriptorStackWorker(CLumoWriter& writer) : iWriter(writer) {}
    void initializeParse(int32_t, MessageInfo*, int32_t) override {}
    void setFIHandler(FIHandler*) override {}
    FIHandler* getFIHandler() const override { return nullptr; }
    int32_t parse(const BitstreamBuffer*, std::vector<int32_t>*, int32_t, int32_t) override { return 0; }
    int32_t parseFirst(const BitstreamBuffer*, std::vector<int32_t>*, bool, int32_t, int32_t) override { return 0; }
    int32_t parseNext() override { return 0; }
    bool hasNext() const override { return false; }
    int32_t getNumBytesParsed() const override { return 0; }
    const DictionaryInfo* getWireFormatDescriptor() const override { return iStack.empty() ? nullptr : iStack.back(); }
    void setWireFormatDescriptor(const DictionaryInfo* d) override
    {
        iStack.push_back(d);
        iWriter.setLumoWireFormatDescriptor(dynamic_cast<const CLumoDictionaryInfo*>(d));
    }
    void release(bool) override
    {
        if (!iStack.empty()) iStack.pop_back();
        iWriter.setLumoWireFormatDescriptor(
            iStack.empty() ? nullptr : dynamic_cast<const CLumoDictionaryInfo*>(iStack.back()));
    }
    void initializeWrite(MessageInfo*, const BitstreamBuffer*, const MessageInfo*, bool*) override {}
    void setFIMessageTree(const FIMessageTree*) override {}
    const FIMessageTree* getFIMessageTree() const override { return nullptr; }
    int32_t write(WritableBitstreamBuffer*, const std::vector<int32_t>*, int32_t) override { return 0; }
    size_t depth() const { return iStack.size(); }

private:
    CLumoWriter& iWriter;
    std::deque<const DictionaryInfo*> iStack;
};

struct WriterFixture {
    DictBuilder b{L"LUMO"};
    std::unique_ptr<CLumoDictionaryInfo> d;
    MessageTree tree;
    CLumoWriter writer{&writerOwner()};
    DescriptorStackWorker worker{writer};
    int32_t lastResult = -1;

    explicit WriterFixture(int64_t messagingStandard = 0)
    {
        b.messageSet(L"SET");
        b.messageSetProperty(L"Messaging Standard", messagingStandard);
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        b.messageSetProperty(L"Tag Length", int64_t{0});
    }

    void load()
    {
        d.reset(new CLumoDictionaryInfo);
        b.loadInto(*d);
        worker.setWireFormatDescriptor(d.get());
        tree.setWorker(&worker);
    }

    // A member with a tag on its member row.
    int32_t member(int32_t type, int32_t element, int32_t minOccurs = 1, int32_t maxOccurs = 1,
                   const wchar_t* tag = nullptr)
    {
        const int32_t m = b.member(type, element, minOccurs, maxOccurs);
        if (tag) b.memberProperty(m, L"Tag", tag);
        return m;
    }

    // The message's node (category 6).
    MessageTreeNode& root(int32_t messageElement, const wchar_t* name = L"Msg")
    {
        return tree.root(name).category(6).tagId(b.tagId(messageElement)).tagIndex(messageElement).typeIndex(
            b.tag(messageElement).typePropertiesIndex);
    }

    // A child for a member: its member, element and type indexes.
    MessageTreeNode& add(MessageTreeNode& parent, int32_t memberId, const PWFData* value = nullptr,
                         const wchar_t* name = nullptr)
    {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& row = b.memberRow(memberId);
        MessageTreeNode& n = parent.add(name ? name : L"child");
        n.memberId(memberId).memberIndex(b.memberIndex(memberId)).tagIndex(row.elementIndex).typeIndex(
            row.typePropertiesIndex);
        if (row.elementIndex >= 0) n.tagId(b.tagId(row.elementIndex));
        n.category(value ? 1 : 3);
        if (value) n.value(*value);
        return n;
    }
    MessageTreeNode& add(MessageTreeNode& parent, int32_t memberId, const PWFData& value, const wchar_t* name = nullptr)
    {
        return add(parent, memberId, &value, name);
    }
    MessageTreeNode& text(MessageTreeNode& parent, int32_t memberId, const wchar_t* value)
    {
        return add(parent, memberId, PWFData(W(value)));
    }

    // The bytes written, or "error <describe>".
    std::string write(MessageInfo* info = nullptr)
    {
        ByteOutputBuffer out;
        try {
            writer.initializeWrite(info, nullptr, nullptr, nullptr);
            writer.setFIMessageTree(&tree);
            lastResult = writer.write(&out, nullptr, 0);
            return out.text();
        } catch (const VornException& e) {
            return "error " + describe(e);
        }
    }
};

#endif
