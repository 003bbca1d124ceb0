// The XML worker: what the host drives for every XML message. It keeps the
// stack of descriptors the host pushes and pops and tells its handler and
// writer which one is current.
//
// Parse side: the first initializeParse builds the XML parser's DTD-grammar
// scanner (with its validator, grammar resolver and URI string pool) and the
// XMLHandler that turns the scanner's callbacks into the host's events; they
// serve every later message. parseFirst starts a progressive scan over the
// host's buffer (read in place) and each parseNext scans on. Nothing outside
// the document is read (no external entity, no external DTD subset) and
// entity expansion is bounded. A failed parse call leaves the worker failed:
// parseFirst is refused, parseNext does nothing and hasNext is false.
//
// Write side: the XMLWriter its one initializeWrite creates.
// Created by XMLWorkerFactory::createBitstreamWorker, ended by release(true).
#ifndef XMLWORKER_H
#define XMLWORKER_H

#include "bitstreamworker.h"
#include "vornlog.h"

#include "datacnv.h"
#include "parseitem.h"

#include <xercesc/framework/XMLPScanToken.hpp>

#include <deque>
#include <memory>

XERCES_CPP_NAMESPACE_BEGIN
class DTDValidator;
class GrammarResolver;
class MemBufInputSource;
class MemoryManager;
class SecurityManager;
class XMLScanner;
class XMLStringPool;
class XMLException;
XERCES_CPP_NAMESPACE_END

class VornXmlMemoryManager;
class XMLBoundedMemoryManager;
class XMLDictionaryInfo;
class XMLHandler;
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
    // The first initializeParse: the memory manager, the scanner objects and
    // the handler.
    void buildParser(int32_t messageId, MessageInfo* info);
    void buildMemoryManager(MessageInfo* info);
    // After a scan call: a failure the handler kept is thrown now that the
    // scanner has returned, inside the scan's try block.
    void throwKeptFailure();
    // Whether the repeat rule of parseNext scans again.
    bool valuePending() const;
    // parseNext's scan (function names it in failures): one token and the
    // repeat rule's, or every token left when toEnd. Returns 0.
    int32_t scanOn(const char* function, bool toEnd);
    // Tells the handler and the scanner about the current descriptor.
    void applyDescriptorToParser(const XMLDictionaryInfo* top);
    // A Xerces-C failure as 0xC00013FD, the worker failed first.
    [[noreturn]] void xercesFailure(const char* function, int32_t line, const char* text,
                                    const xercesc::XMLException& e, bool withElement);
    // Memory ran out during a scan: the worker fails, with the entity
    // expansion failure (0xC00013FD) when the document's bound refused the
    // XML library's memory, otherwise with the memory error (0xC0001519
    // "Cannot Allocate Memory").
    [[noreturn]] void scanOutOfMemory(const char* function);

    XMLHandler* xmlHandler;                            // owned; null until the first initializeParse
    xercesc::XMLScanner* xmlScanner;                   // owned
    xercesc::XMLStringPool* uriStringPool;             // owned
    std::unique_ptr<XMLWriter> xmlWriter;              // null until initializeWrite
    xercesc::GrammarResolver* grammarResolver;         // owned
    xercesc::XMLPScanToken scanToken;                  // of the progressive scan
    bool moreToScan;                                   // the latest scanFirst/scanNext
    xercesc::DTDValidator* dtdValidator;               // owned
    xercesc::MemBufInputSource* inputSource;           // owned; over the current message
    xercesc::SecurityManager* securityManager;         // owned; bounds entity expansion
    bool parseInitialised;
    bool writeInitialised;
    bool exceptionSeen;                                // a parse call failed; never cleared
    EEndian messageEndian;                             // from "encoding"; -1 none
    int32_t messageCcsid;                              // from "ccsid"; -1 none
    std::deque<const XMLDictionaryInfo*> descriptors;  // back: current; owned by the host
    xercesc::MemoryManager* memoryManager;             // of the scanner objects
    std::unique_ptr<VornXmlMemoryManager> ownMemoryManager;  // where the blocks come from
    std::unique_ptr<XMLBoundedMemoryManager> boundedMemory;  // what memoryManager is once parsing is set up
    ParseItemFactory parseItemFactory;                 // the handler's item pool
};

#endif
