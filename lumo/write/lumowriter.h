// The Lumo plug-in's writer: the worker creates one on its first
// initializeWrite and keeps it. Each write makes a formatter over the output
// buffer, sets up the leaf nodes and, normally, a complex node for the root,
// lets the root walk the host's message tree, flushes the text held by the
// formatter and ends the formatter again; a recoverable failure becomes one
// general writing error.
#ifndef LUMOWRITER_H
#define LUMOWRITER_H

#include "bitstreamworker.h"
#include "datacnv.h"
#include "fitreeiterator.h"
#include "lumowriterformatter.h"
#include "vornlog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CLumoDictionaryInfo;
class CLumoWriterComplexNode;
class CLumoWriterLeafPool;
class FIMessageTree;

class CLumoWriter : public FIWriter, public VornOwnedLogSource {
public:
    explicit CLumoWriter(const VornNamedLogSource* owner);
    virtual ~CLumoWriter();
    CLumoWriter(const CLumoWriter&) = delete;
    CLumoWriter& operator=(const CLumoWriter&) = delete;

    // Takes "ccsid" (absent: 1208), "encoding" (byte order) and
    // "subTreeBitStream" (sub-tree mode, never cleared) from info; without
    // info the code page is 1208 and the order little-endian.
    void initializeWrite(MessageInfo* info, const BitstreamBuffer* input, const MessageInfo* inputInfo,
                         bool* flag) override;
    void setFIMessageTree(const FIMessageTree* tree) override;
    const FIMessageTree* getFIMessageTree() const override;
    // Writes the tree into out; always returns 0 (the bytes are in out).
    // Without a tree, or for an empty one, nothing is written. A null
    // output buffer throws 0x40001547 and a missing (or non-Lumo)
    // descriptor 0x40001537; any recoverable failure of the write becomes
    // 0x40001547 "Lumo writing error" with the message's name and the cause
    // nested, after every object of the write has been freed.
    int32_t write(WritableBitstreamBuffer* out, const std::vector<int32_t>* memberPath, int32_t rootId) override;

    // The descriptor on top of the worker's stack; null when there is none
    // or it is not a Lumo descriptor.
    virtual void setLumoWireFormatDescriptor(const CLumoDictionaryInfo* descriptor);
    virtual const CLumoDictionaryInfo* getLumoWireFormatDescriptor() const;

    // The name of the message around the node where the tree iterator
    // stands (it is moved up to that message); empty when it has none.
    VornWstring traceGetMsgName();

    int32_t getCcsid() const { return iCcsid; }
    EEndian getByteOrder() const { return iByteOrder; }
    bool isSubTreeMode() const { return iSubTree; }

private:
    // Ends the write's formatter (if any), first emptying the markup the
    // kept nodes copied from the write's service strings.
    void endFormatter() noexcept;

    WritableBitstreamBuffer* iOutput;
    const FIMessageTree* iTree;
    int32_t iCcsid;
    EEndian iByteOrder;
    const CLumoDictionaryInfo* iDescriptor;
    FITreeIterator iTreeIterator;
    bool iSubTree;
    // The converters, text writer and room of earlier writes, for the next
    // write's formatter.
    CLumoWriterFormatter::Workspace iWorkspace;
    // The objects of a write. The formatter lives for one write, always at
    // the same place; the leaves and the complex nodes, which point at it,
    // are kept for the next write and set up again before each use (a new
    // write's settings generation finds no leaf prepared).
    std::optional<CLumoWriterFormatter> iFormatter;
    std::unique_ptr<CLumoWriterLeafPool> iLeaves;
    std::unique_ptr<CLumoWriterComplexNode> iRoot;
};

#endif
