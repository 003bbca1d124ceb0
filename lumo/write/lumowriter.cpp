#include "lumowriter.h"

#include "fimessagetree.h"
#include "lumodictionaryinfo.h"
#include "lumowritercomplexnode.h"
#include "lumowriterformatter.h"
#include "lumowriternode.h"
#include "messageproperties.h"
#include "textbufferwriter.h"
#include "vornmessages.h"
#include "lumowritertrace.h"
#include "vornthrow.h"

#include <memory>
#include <new>

namespace {

const int32_t MESSAGE_CATEGORY = 6;
const int32_t EMBEDDED_MESSAGE_CATEGORY = 5;

}  // namespace

CLumoWriter::CLumoWriter(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner),
      iOutput(nullptr),
      iTree(nullptr),
      iCcsid(1208),
      iByteOrder(ENDIAN_LITTLE),
      iDescriptor(nullptr),
      iSubTree(false)
{
    iSpareConverters.reserve(CLumoWriterFormatter::kMaxSpareConverters);
}

CLumoWriter::~CLumoWriter() {}

void CLumoWriter::initializeWrite(MessageInfo* info, const BitstreamBuffer*, const MessageInfo*, bool*)
{
    static const char* const function = "CLumoWriter::initializeWrite";
    LUMO_WRITER_RECORD(Entry, this, function) << VornLog::FastItem::end;
    iCcsid = 1208;
    iByteOrder = ENDIAN_LITTLE;
    if (info) {
        iCcsid = messageCcsid(info);
        iByteOrder = static_cast<EEndian>(messageEndian(info));
        if (messageSubTreeMode(info)) iSubTree = true;
    }
    LUMO_WRITER_RECORD(Exit, this, function)
        << iCcsid << static_cast<int>(iByteOrder) << iSubTree << VornLog::FastItem::end;
}

void CLumoWriter::setFIMessageTree(const FIMessageTree* tree)
{
    LUMO_WRITER_RECORD(Entry, this, "CLumoWriter::setFIMessageTree") << VornLog::FastItem::end;
    iTree = tree;
    LUMO_WRITER_RECORD(Exit, this, "CLumoWriter::setFIMessageTree") << VornLog::FastItem::end;
}

const FIMessageTree* CLumoWriter::getFIMessageTree() const { return iTree; }

void CLumoWriter::setLumoWireFormatDescriptor(const CLumoDictionaryInfo* descriptor) { iDescriptor = descriptor; }

const CLumoDictionaryInfo* CLumoWriter::getLumoWireFormatDescriptor() const { return iDescriptor; }

VornWstring CLumoWriter::traceGetMsgName()
{
    while (iTreeIterator.getCategory() != MESSAGE_CATEGORY && iTreeIterator.getCategory() != EMBEDDED_MESSAGE_CATEGORY &&
           iTreeIterator.moveToParent()) {
    }
    const unsigned short* name = iTreeIterator.getTagName();
    return name ? VornWstring(name) : VornWstring();
}

int32_t CLumoWriter::write(WritableBitstreamBuffer* out, const std::vector<int32_t>*, int32_t)
{
    static const char* const function = "CLumoWriter::write";
    LUMO_WRITER_RECORD(Entry, this, function) << VornLog::FastItem::end;
    iOutput = out;
    if (!iTree) return 0;
    iTreeIterator = iTree->getRootIterator();
    if (iTreeIterator.isNull()) {
        LUMO_WRITER_RECORD(Trace, this, function)
            << "Message tree empty. Nothing will be written" << VornLog::FastItem::end;
        return 0;
    }
    if (!out) VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR, "Lumo writing error", "no output buffer");
    if (!iDescriptor)
        VORN_THROW(VornParserException, this, function, CP_LUMO_DESC_NOT_LOADED,
                   "An attempt was made to parse/write but no descriptor was loaded for the Lumo worker", "Lumo");

    // Destroyed in the reverse order: the complex node, the leaves, the formatter.
    std::unique_ptr<CLumoWriterFormatter> formatter;
    std::unique_ptr<CLumoWriterLeafPool> leaves;
    std::unique_ptr<CLumoWriterComplexNode> root;
    try {
        formatter.reset(new (std::nothrow) CLumoWriterFormatter(owner(), this, out, iCcsid, iByteOrder,
                                                                 &iSpareConverters));
        if (!formatter) VORN_THROW(VornParserException, this, function, CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory");
        leaves.reset(new (std::nothrow) CLumoWriterLeafPool(owner(), formatter.get()));
        if (!leaves) VORN_THROW(VornParserException, this, function, CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory");

        bool leafRoot = false;
        if (iSubTree) {
            // A lone simple element that the dictionary does not place is
            // written by the leaf alone.
            int32_t member = -1, tag = -1, type = -1;
            const std::vector<FIPartialMember>& partial = iTreeIterator.getPartialMemberPath();
            if (!partial.empty()) {
                member = partial.front().typeMemberIndex;
                type = iDescriptor->prf_getSMDTypeMemberDefinition(member).memberTypeIndex;
            } else {
                member = iTreeIterator.getMemberIndex();
                tag = iTreeIterator.getTagIndex();
                type = iTreeIterator.getTypeIndex();
            }
            leafRoot = member == -1 && tag == -1 && type == -1;
        }
        if (leafRoot) {
            leaves->shared().SetupRoot(&iTreeIterator);
            leaves->shared().Write(1);
        } else {
            root.reset(new (std::nothrow) CLumoWriterComplexNode(owner(), formatter.get(), leaves.get()));
            if (!root) VORN_THROW(VornParserException, this, function, CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory");
            root->SetupRoot(&iTreeIterator);
            root->Write(1);
        }
        VornLog::writeDebugEntry(this, "CLumoWriterFormatter::flush()");
        formatter->flushText();
        VornLog::writeDebugExit(this, "CLumoWriterFormatter::flush()");
    } catch (const VornRecoverableException& e) {
        root.reset();
        leaves.reset();
        formatter.reset();
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR, "Lumo writing error", traceGetMsgName(),
                   e);
    }
    root.reset();
    leaves.reset();
    formatter.reset();
    LUMO_WRITER_RECORD(Exit, this, function) << 0 << VornLog::FastItem::end;
    return 0;
}
