// The XML worker: what the host drives for every XML message. It keeps the
// stack of descriptors the host pushes and pops and tells its writer which
// one is current. Its parse side (the XML parser's scanner with the handler)
// is not part of this build: initializeParse fails with 0xC0001519 and every
// later parse call reports that parsing was never initialised. Its write
// side is the XMLWriter its one initializeWrite creates.
// Created by XMLWorkerFactory::createBitstreamWorker, ended by release(true).
#ifndef XMLWORKER_H
#define XMLWORKER_H

#include "bitstreamworker.h"
#include "vornlog.h"

#include <deque>
#include <memory>

class XMLDictionaryInfo;
class XMLWriter;

class XMLWorker : public BitstreamWorker, public VornOwnedLogSource {
public:
    // A worker tracing under owner, with an empty descriptor stack and a use
    // count of 1.
    explicit XMLWorker(const VornNamedLogSource* owner);

    // Parse side.
    void initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex) override;
    void setFIHandler(FIHandler* handler) override;
    // Null: no handler exists before a successful initializeParse.
    FIHandler* getFIHandler() const override;
    int32_t parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                  int32_t rootIndex) override;
    int32_t parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool isEmbedded,
                       int32_t rootId, int32_t rootIndex) override;
    int32_t parseNext() override;
    bool hasNext() const override;
    // Always -1: the XML parser does not tell where a message ended.
    int32_t getNumBytesParsed() const override;

    // Descriptor stack.
    const DictionaryInfo* getWireFormatDescriptor() const override;
    // Pushes an XML descriptor (0xC0001519 for a descriptor of another kind).
    void setWireFormatDescriptor(const DictionaryInfo* descriptor) override;
    // Pops the top descriptor (nothing when the stack is empty); with true the
    // worker then deletes itself.
    void release(bool deleteWorker) override;

    // Write side.
    // Stores true through flag (when not null) before anything can fail;
    // creates and sets up the writer. Once per worker: a second call fails
    // with 0xC000157E.
    void initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                         bool* flag) override;
    void setFIMessageTree(const FIMessageTree* tree) override;
    const FIMessageTree* getFIMessageTree() const override;
    int32_t write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* memberPath, int32_t rootId) override;

private:
    ~XMLWorker() override;
    XMLWorker(const XMLWorker&) = delete;
    XMLWorker& operator=(const XMLWorker&) = delete;
    [[noreturn]] void notInitialised(const char* function, bool parseSide) const;

    bool parseInitialised;
    bool writeInitialised;
    std::deque<const XMLDictionaryInfo*> descriptors;  // back: current; owned by the host
    std::unique_ptr<XMLWriter> xmlWriter;               // null until initializeWrite
};

#endif
