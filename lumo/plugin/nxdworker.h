// The Lumo worker: what the host creates through the factory and drives for
// every parse and write. It keeps the descriptors the host pushes and one data
// converter per initializeParse, creates its parser on first use and forwards
// the parse operations to it, turning recoverable failures of a parse step
// into the plug-in's general parse errors; likewise it creates its writer on
// the first initializeWrite and forwards the write operations to it.
#ifndef NXDWORKER_H
#define NXDWORKER_H

#include "bitstreamworker.h"
#include "vornlog.h"

#include <cstdint>
#include <deque>
#include <memory>

class CLumoDictionaryInfo;
class CLumoWriter;
class DataCnv;
class DictionaryInfo;
class NXDParser;
class VornRecoverableException;

class NXDWorker final : public BitstreamWorker, public VornOwnedLogSource {
public:
    explicit NXDWorker(const VornNamedLogSource* owner);

    // FIParser. Every parse operation but initializeParse fails with
    // 0x40001537 "Parser not Initialised" before the first initializeParse,
    // which itself needs a Lumo descriptor on the stack (0x40001537).
    void initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex) override;
    void setFIHandler(FIHandler* handler) override;
    FIHandler* getFIHandler() const override;
    // parseFirst and every parseNext while hasNext; the sum of their counts.
    int32_t parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                  int32_t rootIndex) override;
    // The parser's step; a recoverable failure becomes 0xC0001545 (before
    // the model holds a position) or 0x4000152D, with the cause nested.
    int32_t parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool isEmbedded,
                       int32_t rootId, int32_t rootIndex) override;
    int32_t parseNext() override;
    bool hasNext() const override;
    int32_t getNumBytesParsed() const override;

    // BitstreamWorker.
    const DictionaryInfo* getWireFormatDescriptor() const override;
    void setWireFormatDescriptor(const DictionaryInfo* descriptor) override;
    // Pops the top descriptor and data converter; true also deletes the worker.
    void release(bool deleteWorker) override;

    // FIWriter. The first initializeWrite needs a Lumo descriptor on the
    // stack (0x40001537) and creates the writer with that call's message
    // settings ("ccsid", "encoding", "subTreeBitStream"), which it keeps;
    // every call hands the writer the current descriptor and stores true
    // through flag. Before the writer exists the tree is ignored, the tree
    // read back is null and write writes nothing and returns 0.
    void initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                         bool* flag) override;
    void setFIMessageTree(const FIMessageTree* tree) override;
    const FIMessageTree* getFIMessageTree() const override;
    // The writer's write: 0, the bytes being in buffer; a failure of the
    // write reaches the caller as the writer throws it (0x40001547 with the
    // cause nested), and the worker stays usable for the next message.
    int32_t write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* memberPath, int32_t rootId) override;

private:
    virtual ~NXDWorker();
    NXDWorker(const NXDWorker&) = delete;
    NXDWorker& operator=(const NXDWorker&) = delete;

    [[noreturn]] void notInitialised(const char* function) const;
    [[noreturn]] void noDescriptor(const char* function) const;
    // The top descriptor as a Lumo descriptor; null when the stack is empty
    // or the top is a descriptor of another kind.
    const CLumoDictionaryInfo* currentLumoDescriptor() const;
    // The bodies of parseNext and hasNext, which parse runs inline per step.
    // quiet: the steps from this one on while there is a next one and no
    // entry records are written (NXDParser::parseQuietSteps), as one: their
    // records and failures are those of the steps run one by one, since
    // nextStepPending would record nothing between them.
    int32_t nextStep(bool quiet);
    bool nextStepPending() const;
    [[noreturn]] void parseNextFailed(const VornRecoverableException& e) const;

    std::unique_ptr<CLumoWriter> iWriter;
    bool iWriterCreated;
    std::unique_ptr<NXDParser> iParser;
    bool iParserCreated;
    std::deque<const DictionaryInfo*> iDescriptors;
    std::deque<std::unique_ptr<DataCnv>> iDataConverters;
};

#endif
