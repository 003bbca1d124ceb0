// The interfaces every plug-in implements: a worker parses (FIParser) and
// writes (FIWriter), and the plug-in's factory creates workers and empty
// descriptors. None has a virtual destructor: a worker ends itself in
// release(true), a factory is never deleted and a descriptor is ended through
// its own release. The operations are declared in the order of their slots.
#ifndef BITSTREAMWORKER_H
#define BITSTREAMWORKER_H

#include <cstdint>
#include <vector>

class BitstreamBuffer;
class DictionaryInfo;
class FIHandler;
class FIMessageTree;
class MessageInfo;
class VornNamedLogSource;
class WritableBitstreamBuffer;

class FIParser {
public:
    // messageId -1: none; info may be null; messageIndex below 0: none.
    virtual void initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex) = 0;
    virtual void setFIHandler(FIHandler* handler) = 0;
    virtual FIHandler* getFIHandler() const = 0;
    // A whole message in one call; the number of bytes parsed.
    virtual int32_t parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                          int32_t rootIndex) = 0;
    // Starts a parse; memberPath (when not null) names a sub-tree to parse.
    virtual int32_t parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool isEmbedded,
                               int32_t rootId, int32_t rootIndex) = 0;
    virtual int32_t parseNext() = 0;
    virtual bool hasNext() const = 0;
    virtual int32_t getNumBytesParsed() const = 0;
    // Runs the remaining steps; the offset where the message ended.
    virtual int32_t getEndOfMessageOffset()
    {
        while (hasNext()) parseNext();
        return getNumBytesParsed();
    }

protected:
    ~FIParser() {}
};

class FIWriter {
public:
    // Every worker stores true through flag when it is not null.
    virtual void initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                                 bool* flag) = 0;
    virtual void setFIMessageTree(const FIMessageTree* tree) = 0;
    virtual const FIMessageTree* getFIMessageTree() const = 0;
    virtual int32_t write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* memberPath,
                          int32_t rootId) = 0;

protected:
    ~FIWriter() {}
};

class BitstreamWorker : public FIParser, public FIWriter {
public:
    // The current (top) descriptor; null when none.
    virtual const DictionaryInfo* getWireFormatDescriptor() const = 0;
    // Pushes a descriptor and makes it current.
    virtual void setWireFormatDescriptor(const DictionaryInfo* descriptor) = 0;
    // Pops the top descriptor (and what was pushed with it); with true the
    // worker then deletes itself.
    virtual void release(bool deleteWorker) = 0;

    int32_t useCount() const { return iUseCount; }

protected:
    BitstreamWorker() : iUseCount(0) {}
    ~BitstreamWorker() {}
    // 0 here; each worker's constructor raises it to 1.
    int32_t iUseCount;
};

class BitstreamWorkerFactory {
public:
    // A new worker tracing under owner; the caller ends it with release(true).
    virtual BitstreamWorker* createBitstreamWorker(const VornNamedLogSource* owner) = 0;
    // A new, empty descriptor of the plug-in's kind, owned by the caller.
    virtual DictionaryInfo* createDescriptor() = 0;

protected:
    ~BitstreamWorkerFactory() {}
};

// The exported entry points of a plug-in, under their plain names. Each
// stores its answer through its last argument and returns 0, or stores null
// and returns 1.
extern "C" {
typedef int (*GetNumFormatsFunction)(int* count);
typedef int (*GetFormatFunction)(int index, const unsigned short** name);
typedef int (*GetLevelFunction)(const unsigned short** level);
typedef int (*GetFactoryFunction)(const unsigned short* name, BitstreamWorkerFactory** factory);
}

#endif
