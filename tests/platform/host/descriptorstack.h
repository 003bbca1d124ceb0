// A worker that only records the descriptors pushed on it and popped, as
// the host's tree and answering sinks push and pop them.
#ifndef DESCRIPTORSTACK_H
#define DESCRIPTORSTACK_H

#include "bitstreamworker.h"

#include <vector>

// Setting a descriptor pushes it instead of replacing the current one, and release takes the
// newest off again, so the getter shows the top of iStack. The parse and write methods do nothing,
// and hasNext is false, so a parse loop ends at once.
class DescriptorStack : public BitstreamWorker {
public:
    void initializeParse(int32_t, MessageInfo*, int32_t) override {}
    void setFIHandler(FIHandler*) override {}
    FIHandler* getFIHandler() const override { return nullptr; }
    int32_t parse(const BitstreamBuffer*, std::vector<int32_t>*, int32_t, int32_t) override { return 0; }
    int32_t parseFirst(const BitstreamBuffer*, std::vector<int32_t>*, bool, int32_t, int32_t) override { return 0; }
    int32_t parseNext() override { return 0; }
    bool hasNext() const override { return false; }
    int32_t getNumBytesParsed() const override { return 0; }
    void initializeWrite(MessageInfo*, const BitstreamBuffer*, const MessageInfo*, bool*) override {}
    void setFIMessageTree(const FIMessageTree*) override {}
    const FIMessageTree* getFIMessageTree() const override { return nullptr; }
    int32_t write(WritableBitstreamBuffer*, const std::vector<int32_t>*, int32_t) override { return 0; }
    const DictionaryInfo* getWireFormatDescriptor() const override { return iStack.empty() ? nullptr : iStack.back(); }
    void setWireFormatDescriptor(const DictionaryInfo* d) override { iStack.push_back(d); }
    // Pops one entry and ignores the flag; the object is never deleted here, so its creator keeps
    // it. On an empty stack nothing happens.
    void release(bool) override
    {
        if (!iStack.empty()) iStack.pop_back();
    }

    // Borrowed pointers, oldest first.
    std::vector<const DictionaryInfo*> iStack;
};

#endif
