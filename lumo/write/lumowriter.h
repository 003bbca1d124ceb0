// The Lumo plug-in's writer: the worker creates one on its first
// initializeWrite and keeps it. Each write builds the objects of one write
// (a formatter over the output buffer, the leaf nodes and, normally, a
// complex node for the root), lets the root walk the host's message tree,
// flushes the text held by the formatter and frees them again; a
// recoverable failure becomes one general writing error.
#ifndef LUMOWRITER_H
#define LUMOWRITER_H

#include "bitstreamworker.h"
#include "datacnv.h"
#include "fitreeiterator.h"
#include "vornlog.h"

#include <cstdint>
#include <memory>
#include <vector>

class CLumoDictionaryInfo;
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
    WritableBitstreamBuffer* iOutput;
    const FIMessageTree* iTree;
    int32_t iCcsid;
    EEndian iByteOrder;
    const CLumoDictionaryInfo* iDescriptor;
    FITreeIterator iTreeIterator;
    bool iSubTree;
    // The converters of earlier writes, for the next write's formatter.
    std::vector<std::unique_ptr<DataCnv>> iSpareConverters;
};

#endif
