/*
 * Turns one host message tree into output bytes by driving a formatter and a tree of writer nodes.
 * The host first supplies the settings, the tree and the descriptor, and write then checks them
 * and picks the node that starts the walk. That node moves the writer's own iterator through the
 * tree and sends its text to the formatter. Nodes and workspace outlast a write, while the
 * formatter does not, so each exit path has to end it.
 */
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

// Node categories at which traceGetMsgName stops climbing.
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
}

// Defined here because the header only forward-declares the node and leaf pool types, and
// unique_ptr needs them complete to delete them.
CLumoWriter::~CLumoWriter() {}

void CLumoWriter::initializeWrite(MessageInfo* info, const BitstreamBuffer*, const MessageInfo*, bool*)
{
    static const char* const function = "CLumoWriter::initializeWrite";
    LUMO_WRITER_RECORD(Entry, this, function) << VornLog::FastItem::end;
    // Reset first, so that a call without info does not inherit the previous message's code page
    // or byte order.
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
    // Only the pointer is kept, so the tree must stay alive until write has finished with it.
    iTree = tree;
    LUMO_WRITER_RECORD(Exit, this, "CLumoWriter::setFIMessageTree") << VornLog::FastItem::end;
}

const FIMessageTree* CLumoWriter::getFIMessageTree() const { return iTree; }

void CLumoWriter::setLumoWireFormatDescriptor(const CLumoDictionaryInfo* descriptor) { iDescriptor = descriptor; }

// Complex nodes ask for this again during a write, after the host loads or releases an embedded
// message's dictionary, so the answer can change between calls.
const CLumoDictionaryInfo* CLumoWriter::getLumoWireFormatDescriptor() const { return iDescriptor; }

VornWstring CLumoWriter::traceGetMsgName()
{
    // Climbing also ends when there is no parent left; the name is then taken from the node
    // reached.
    while (iTreeIterator.getCategory() != MESSAGE_CATEGORY && iTreeIterator.getCategory() != EMBEDDED_MESSAGE_CATEGORY &&
           iTreeIterator.moveToParent()) {
    }
    const unsigned short* name = iTreeIterator.getTagName();
    return name ? VornWstring(name) : VornWstring();
}

void CLumoWriter::endFormatter() noexcept
{
    // Makes a second call harmless: write ends the formatter itself and its guard then calls here
    // again.
    if (!iFormatter) return;
    // Markup taken from a service string is text the write made: the kept
    // nodes let it go with the write, so that the write ends holding no
    // more memory than it started with. The usual write keeps them as they
    // are, ready for the same markup next time.
    if (iFormatter->tookServiceString()) {
        if (iRoot) iRoot->releaseMarkups();
        if (iLeaves) iLeaves->releaseMarkup();
    }
    iFormatter.reset();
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
    // These two checks come after the empty-tree returns, so a missing buffer or descriptor
    // matters only when there is something to write. They also stand outside the try, and so keep
    // their own error codes.
    if (!out) VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR, "Lumo writing error", "no output buffer");
    if (!iDescriptor)
        VORN_THROW(VornParserException, this, function, CP_LUMO_DESC_NOT_LOADED,
                   "An attempt was made to parse/write but no descriptor was loaded for the Lumo worker", "Lumo");

    // The formatter ends with the write, however it ends.
    struct EndFormatter {
        CLumoWriter& writer;
        ~EndFormatter() { writer.endFormatter(); }
    } end{*this};
    try {
        iFormatter.reset();
        // emplace builds inside the optional's own storage, so the address stays the same and
        // nodes kept from earlier writes still point at the current formatter.
        iFormatter.emplace(owner(), this, out, iCcsid, iByteOrder, &iWorkspace);
        CLumoWriterFormatter* formatter = &*iFormatter;
        if (!iLeaves) {
            iLeaves.reset(new (std::nothrow) CLumoWriterLeafPool(owner(), formatter));
            if (!iLeaves) VORN_THROW(VornParserException, this, function, CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory");
        }
        iLeaves->startWrite();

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
            // With an empty partial path and all three indexes -1 the shared leaf writes the root;
            // a tag index of 40, say, sends it to the complex node.
            leafRoot = member == -1 && tag == -1 && type == -1;
        }
        if (leafRoot) {
            iLeaves->shared().SetupRoot(&iTreeIterator);
            iLeaves->shared().Write(1);
        } else {
            if (!iRoot) {
                iRoot.reset(new (std::nothrow) CLumoWriterComplexNode(owner(), formatter, iLeaves.get()));
                if (!iRoot)
                    VORN_THROW(VornParserException, this, function, CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory");
            }
            iRoot->SetupRoot(&iTreeIterator);
            iRoot->Write(1);
        }
        VornLog::writeDebugEntry(this, "CLumoWriterFormatter::flush()");
        // Held text must reach the buffer before the formatter ends; inside the try, a recoverable
        // failure here is reported like any other.
        formatter->flushText();
        VornLog::writeDebugExit(this, "CLumoWriterFormatter::flush()");
    } catch (const VornRecoverableException& e) {
        endFormatter();
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR, "Lumo writing error", traceGetMsgName(),
                   e);
    }
    endFormatter();
    LUMO_WRITER_RECORD(Exit, this, function) << 0 << VornLog::FastItem::end;
    return 0;
}
