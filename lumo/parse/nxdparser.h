// The Lumo parser: reads the message settings, sets up for every message the
// reader, scanner, matcher, model iterator and branch resolver (made for the
// first message and reset for each one after it), sends the
// message's opening events and then runs the parse as steps. Each step resumes
// the current complex parse item, whose data element separation reads fields,
// sends events and makes a complex child current or closes back up to its
// parent; a step never returns in the middle of a simple value.
#ifndef NXDPARSER_H
#define NXDPARSER_H

#include "bitstreamworker.h"
#include "datacnv.h"
#include "fihandler.h"
#include "nxddataelementseparation.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdparseitem.h"
#include "nxdsimpletype.h"
#include "nxdterminatingmarkupmatcher.h"
#include "textbufferreader.h"
#include "vornlog.h"
#include "vornwstring.h"
#include "workerinfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CLumoDictionaryInfo;
class CPUnicodeConverter;
class FIHandler;
class MessageInfo;
class NXDBranchResolver;
class NXDHexMnemonicConverter;
class NXDModelIterator;
class NXDScanner;

class NXDParser : public FIParser, public VornOwnedLogSource {
public:
    // Everything the parser creates traces under owner. The model interface
    // keeps the calling thread's context.
    explicit NXDParser(const VornNamedLogSource* owner);
    virtual ~NXDParser();
    NXDParser(const NXDParser&) = delete;
    NXDParser& operator=(const NXDParser&) = delete;

    // FIParser. The first call with a message id other than 0 fixes the
    // message id, index, information, code page, byte order and sub-tree
    // mode for the parser's life (-1 throws 0x40001530). Every call creates
    // a new data converter, which the caller (the worker) takes over, unless
    // the converter in force (getDataConverter) has the same settings: that
    // one then stays in force.
    void initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex) override;
    void setFIHandler(FIHandler* handler) override;
    FIHandler* getFIHandler() const override;
    // Does nothing: the worker runs its own loop.
    int32_t parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                  int32_t rootIndex) override;
    // Starts a message (memberPath null) or a member-path or folder sub-tree
    // parse; returns 0.
    int32_t parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool isEmbedded,
                       int32_t rootId, int32_t rootIndex) override;
    // One step; the bytes it consumed.
    int32_t parseNext() override;
    // Steps as parseNext runs them, one after another while there is a next
    // one and no entry records are written (VornLog::Entry): the worker's
    // loop then has nothing to record between them. At least one step runs,
    // so hasNext() must be true. Returns the bytes of all of them, and in
    // last those of the last one.
    int32_t parseQuietSteps(int32_t& last);
    // Whether the steps run in parseQuietSteps' own loop, where a step may
    // take in what would be steps of its own (the chain reader): a caller
    // that takes one step at a time gets the same steps as ever.
    bool runsQuietSteps() const { return iQuietSteps; }
    bool hasNext() const override;
    // The reader's offset (where the last message ended, once it has);
    // 0 before the first parseFirst.
    int32_t getNumBytesParsed() const override;

    void setMessageKey(const VornWstring& key);
    const VornWstring& getMessageKey() const { return iMessageKey; }
    bool isMessageKeyPresent() const { return iMessageKeyPresent; }
    VornWstring getTraceFullPath() const;
    VornWstring getTraceMsgName() const;

    // --- what the worker sets ---
    void setDescriptor(const CLumoDictionaryInfo* descriptor) { iDescriptor = descriptor; }
    const CLumoDictionaryInfo* getDescriptor() const { return iDescriptor; }
    // The converter the latest initializeParse created, or the one the
    // worker's release makes current again; borrowed.
    DataCnv* getDataConverter() const { return iDataConverter; }
    void setDataConverter(DataCnv* converter) { iDataConverter = converter; }
    EMessageStandard getMessagingStandard() const { return iMessagingStandard; }
    void setMessagingStandard(EMessageStandard standard) { iMessagingStandard = standard; }

    // --- what the parse items, separations and simple types use ---
    // The event sink; a sink that drops every event when none was set.
    FIHandler& sink() const { return *iSink; }
    NXDParseItem* getCurrentItem() const { return iCurrentItem; }
    void setCurrentItem(NXDParseItem* item) { iCurrentItem = item; }
    // Once the message has ended: where line breaks are layout between
    // segments, layout that runs from the reader's offset to the end of the
    // data (line breaks, with the blanks and tabs between a terminator and
    // its line break, as the matcher's skipSegmentLayout takes them) is the
    // file's last line break and parsed with the message (a set whose last
    // terminator is no line break leaves it otherwise).
    void skipFinalLayout();
    // Makes parent current and has its parseNext run with markup once the
    // running item operation has returned: closing a level never nests the
    // parent's resumption inside the child's stack frames.
    // Inline: every level that closes asks it.
    void resumeParent(NXDComplexParseItem* parent, const MarkupIdentifier& markup)
    {
        iCurrentItem = parent;
        iResumePending = true;
        iResumeMarkup = markup;
    }
    SpawnableTextBufferReader* getReader() const { return iReader.get(); }
    NXDScanner* getScanner() const { return iScanner.get(); }
    NXDTerminatingMarkupMatcher* getMatcher() const { return iMatcher.get(); }
    NXDModelIterator* getModelIterator() const { return iModelIterator.get(); }
    NXDBranchResolver* getBranchResolver() const { return iBranchResolver.get(); }
    NXDHexMnemonicConverter* getHexConverter() const { return iHexConverter.get(); }
    NXDModelInterface& getModelInterface() { return iModelInterface; }
    NXDItemIdentityFactory& getIdentityFactory() { return iIdentityFactory; }
    NXDParseItemFactory& getParseItemFactory() { return iParseItemFactory; }
    const NXDTypeOfParseItemFactory& getTypeOfParseItemFactory() const { return iTypeOfParseItemFactory; }
    const NXDDataElementSeparationFactory& getDataElementSeparationFactory() const
    {
        return iDataElementSeparationFactory;
    }
    const NXDSimpleTypeFactory& getSimpleTypeFactory() const { return iSimpleTypeFactory; }
    // Member id of a length-reference target to the integer last read for it.
    std::map<int32_t, int64_t>& getLengthReferences() { return iLengthReferences; }
    bool isSubTreeMode() const { return iSubTreeMode; }
    int32_t getMessageId() const { return iMessageId; }
    int32_t getMessageIndex() const { return iMessageIndex; }
    int32_t getCcsid() const { return iCcsid; }
    int32_t getByteOrder() const { return iByteOrder; }
    // The element identifier of a position: the first field of its element
    // row, -1 without one.
    static int32_t elementIdOf(const NXDItemIdentity& id);

private:
    void parseMemberPath(int32_t msgTagIndex, std::vector<int32_t>* memberPath, int32_t rootId, int32_t rootIndex);
    void handleMessage(NXDItemIdentity* identity);
    void handleUnresolvedChoice(NXDComplexParseItem* enclosing, int32_t memberIndex);
    void handleFolderBitStreamRoot(NXDComplexParseItem* enclosing, int32_t rootIndex);
    // Replaces the model iterator (on start, which it takes over) and the
    // branch resolver.
    void newIteratorAndResolver(NXDItemIdentity* start);
    // A fresh identity completed from the dictionary.
    NXDItemIdentity* newIdentity(int32_t tag, int32_t type, int32_t member);
    // Runs the parent resumptions that closing levels asked for.
    void runResumptions();
    // The body of parseNext, shared with parseQuietSteps.
    int32_t step();
    // Once a message has ended: keeps where it ended and lets the reader go
    // of the message's bytes; the per-message objects stay for the next one.
    void releaseMessageObjects();
    // Destroys the per-message objects but the model iterator, each before
    // what it uses.
    void dropMessageObjects();
    // The settings a data converter made here was made with; what
    // initializeParse compares instead of making a converter to compare.
    struct ConverterSettings {
        bool fromSet = false;  // the message set's date-time settings, else the defaults
        int32_t ccsid = 0;
        int32_t byteOrder = 0;
        EMessageStandard standard = MSG_STANDARD_NONE;
        int32_t centuryWindow = 0;
        VornWstring timeZone;
        bool preserveUTC = false;
        VornWstring firstDay;
        int32_t firstWeek = 0;
        bool lenient = false;
        bool strict = false;
        bool operator==(const ConverterSettings& o) const;
    };

    int32_t iMessageId;
    int32_t iMessageIndex;
    const CLumoDictionaryInfo* iDescriptor;
    // The code page of the reader, created on the parse that first needs it
    // (the message settings never change once taken) and kept.
    std::unique_ptr<CPUnicodeConverter> iCodePageConverter;
    // The room every message's reader decodes in, kept from message to
    // message (declared before the reader, which uses it, so it goes after).
    TextBufferReader::Workspace iReaderWorkspace;
    std::unique_ptr<SpawnableTextBufferReader> iReader;
    int32_t iCcsid;
    int32_t iByteOrder;
    FIHandler* iHandler;
    // The handler, or the dropping sink while none is set.
    FIHandler* iSink;
    NXDParseItem* iCurrentItem;
    bool iQuietSteps = false;
    DataCnv* iDataConverter;
    // The converter whose settings initializeParse found last (one it made
    // or one it compared) and those settings: while it is the one in force,
    // a message with the same settings keeps it without a converter being
    // made to compare. The worker's converters all come from here, so one
    // at this address is this one.
    const DataCnv* iMadeConverter = nullptr;
    ConverterSettings iMadeSettings;
    MessageInfo* iMessageInfo;
    VornWstring iMessageKey;
    bool iMessageKeyPresent;
    EMessageStandard iMessagingStandard;
    bool iSubTreeMode;
    // The pools and strategies outlive the per-message objects below them.
    NXDItemIdentityFactory iIdentityFactory;
    NXDParseItemFactory iParseItemFactory;
    NXDTypeOfParseItemFactory iTypeOfParseItemFactory;
    NXDDataElementSeparationFactory iDataElementSeparationFactory;
    NXDSimpleTypeFactory iSimpleTypeFactory;
    NXDModelInterface iModelInterface;
    std::map<int32_t, int64_t> iLengthReferences;
    // Per message, in the order they are created.
    std::unique_ptr<NXDHexMnemonicConverter> iHexConverter;
    std::unique_ptr<NXDTerminatingMarkupMatcher> iMatcher;
    std::unique_ptr<NXDScanner> iScanner;
    std::unique_ptr<NXDModelIterator> iModelIterator;
    std::unique_ptr<NXDBranchResolver> iBranchResolver;
    // Whether the reader reads a message (from parseFirst until it ends).
    bool iReading = false;
    // The reader's offset when the last message ended.
    int32_t iEndOffset = 0;
    // A parent resumption asked for by a closing level.
    bool iResumePending;
    MarkupIdentifier iResumeMarkup;
};

inline void NXDDataElementSeparation::addLevelToTMM(NXDComplexParseItem& item) const
{
    NXDTerminatingMarkupMatcher& matcher = *item.getParser()->getMatcher();
    if (matcher.getCurrentLevel() < item.getLevel()) matcher.setCurrentLevel(item.getLevel());
}

// NXDTypeOfParseItem's element events, here where the sink is known.
void NXDTypeOfParseItem::start(NXDComplexParseItem& item) const
{
    if (!iElement) {
        startOther(item);
        return;
    }
    const NXDItemIdentity& id = *item.getIdentity();
    item.getParser()->sink().startElement(item.getElementId(), 3, WorkerInfoPtr::defaultWIP, id.getRepeatIndex(),
                                          item.getMemberId(), id.getTypeIndex(), id.getTagIndex(),
                                          id.getMemberIndex());
}

void NXDTypeOfParseItem::end(NXDComplexParseItem& item) const
{
    if (!iElement) {
        endOther(item);
        return;
    }
    item.getParser()->sink().endElement(item.getElementId(), WorkerInfoPtr::defaultWIP);
}

#endif
