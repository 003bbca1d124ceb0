#include "nxdparser.h"

#include "cpunicodeconverter.h"
#include "droppinghandler.h"
#include "fihandler.h"
#include "lumodictionarycontext.h"
#include "lumodictionaryinfo.h"
#include "messageinfo.h"
#include "messageproperties.h"
#include "nxdbranchresolver.h"
#include "nxdhexmnemonicconverter.h"
#include "nxdmodeliterator.h"
#include "nxdscanner.h"
#include "textbufferreader.h"
#include "vornmessages.h"
#include "vornthrow.h"
#include "workerinfo.h"

namespace {

// A debug entry and exit record of a parser operation at level 4 and above.
// The level test is inline and the records are written out of line: every
// step asks twice, and almost always with tracing off.
class DebugScope {
public:
    DebugScope(const VornLogSource* source, const char* function) : iSource(source), iFunction(function)
    {
        if (VornLog::isActive(VornLog::DebugEntry)) writeEntry(iSource, iFunction);
    }
    ~DebugScope()
    {
        if (VornLog::isActive(VornLog::DebugExit)) writeExit(iSource, iFunction);
    }
    DebugScope(const DebugScope&) = delete;
    DebugScope& operator=(const DebugScope&) = delete;

private:
    [[gnu::noinline, gnu::cold]] static void writeEntry(const VornLogSource* source, const char* function)
    {
        VornLog::FastDebugEntryItem(source, function, true) << VornLog::FastItem::end;
    }
    [[gnu::noinline, gnu::cold]] static void writeExit(const VornLogSource* source, const char* function)
    {
        VornLog::FastDebugExitItem(source, function, true) << VornLog::FastItem::end;
    }

    const VornLogSource* iSource;
    const char* iFunction;
};

bool isSimpleElementRow(const NXDItemIdentity& id)
{
    return NXDModelInterface::isTagPresent(id) &&
           id.getDictionary()->prf_getSMDTagDefinition(id.getTagIndex()).tagClass == kSimpleElementTagClass;
}

}  // namespace

NXDParser::NXDParser(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner),
      iMessageId(0),
      iMessageIndex(-1),
      iDescriptor(nullptr),
      iCcsid(1208),
      iByteOrder(ENDIAN_LITTLE),
      iHandler(nullptr),
      iSink(&droppingHandler()),
      iCurrentItem(nullptr),
      iDataConverter(nullptr),
      iMessageInfo(nullptr),
      iMessageKeyPresent(false),
      iMessagingStandard(MSG_STANDARD_NONE),
      iSubTreeMode(false),
      iParseItemFactory(owner),
      iTypeOfParseItemFactory(owner),
      iDataElementSeparationFactory(owner),
      iSimpleTypeFactory(owner),
      iModelInterface(owner),
      iResumePending(false)
{
}

// The per-message objects go first, each before what it uses: the resolver
// before the iterator, the scanner before the matcher and reader.
NXDParser::~NXDParser()
{
    dropMessageObjects();
    iModelIterator.reset();
}

void NXDParser::dropMessageObjects()
{
    iReading = false;
    iBranchResolver.reset();
    iScanner.reset();
    iMatcher.reset();
    iHexConverter.reset();
    iReader.reset();
}

// The objects stay for the next message, which resets them; the reader lets
// go of the message's bytes (the caller may free them now), and the reader,
// matcher and resolver of very large room and decoded text. The model
// iterator keeps its position: that is what a failure in the next message's
// start reports, as before.
void NXDParser::releaseMessageObjects()
{
    if (!iReading) return;
    iReading = false;
    iEndOffset = iReader->iOffset;
    iReader->reset(nullptr);
    if (iMatcher) iMatcher->releaseLargeRoom();
    if (iBranchResolver) iBranchResolver->releaseDecodedText();
}

int32_t NXDParser::elementIdOf(const NXDItemIdentity& id)
{
    if (!NXDModelInterface::isTagPresent(id)) return -1;
    return id.getDictionary()->prf_getSMDTagDefinition(id.getTagIndex()).id;
}

// --- message settings ----------------------------------------------------------------------

void NXDParser::initializeParse(int32_t messageId, MessageInfo* info, int32_t messageIndex)
{
    static const char* const function = "NXDParser::initializeParse";
    DebugScope trace(this, function);
    if (iMessageId == 0) {
        if (messageId == -1) {
            VORN_THROW(VornParserException, this, function, CP_LUMO_NO_MSGID_ERROR, "No Message Id Received");
        }
        iMessageId = messageId;
        iMessageIndex = messageIndex;
        iMessageInfo = info;
        iSubTreeMode = messageSubTreeMode(info);
        iCcsid = messageCcsid(info);
        iByteOrder = messageEndian(info);
    }

    if (messageIndex >= 0)
        iMessagingStandard = iDescriptor ? iDescriptor->getLumoMsgSetDefinition().messagingStandard : MSG_STANDARD_NONE;

    ConverterSettings settings;
    settings.ccsid = iCcsid;
    settings.byteOrder = iByteOrder;
    if (messageIndex >= 0 && iDescriptor && iDescriptor->getLumoMsgSetDefinition().readsDateTimesWithOwnSettings()) {
        const prf_LUMO_MSET_DEFINITION& set = iDescriptor->getLumoMsgSetDefinition();
        settings.fromSet = true;
        settings.standard = iMessagingStandard;
        settings.centuryWindow = set.centuryWindow;
        settings.timeZone = set.timeZoneId;
        settings.preserveUTC = set.preserveUTCFormat;
        settings.firstDay = set.firstDayOfWeek;
        settings.firstWeek = set.firstWeekOfYear;
        settings.lenient = set.lenientDateTimes;
        settings.strict = set.strictNumericChecking;
    }
    // The converter in force converts as a new one would: it stays, with
    // what it has built up (code-page map, date patterns and their date
    // library objects), instead of being made again for every message. The
    // one whose settings were found here last is known by them; any other
    // is compared with a converter made for the comparison.
    if (iDataConverter && iDataConverter == iMadeConverter && settings == iMadeSettings) return;
    std::unique_ptr<DataCnv> converter;
    if (settings.fromSet) {
        converter.reset(new DataCnv(iCcsid, static_cast<EEndian>(iByteOrder), FLOAT_IEEE, settings.centuryWindow,
                                    settings.timeZone.c_str(), settings.preserveUTC, settings.firstDay.c_str(),
                                    settings.firstWeek, settings.lenient, 12, settings.strict, settings.standard,
                                    nullptr));
    } else {
        converter.reset(new DataCnv(iCcsid, static_cast<EEndian>(iByteOrder), FLOAT_IEEE, 53, nullptr, false,
                                    nullptr, 0, true, 12, false, MSG_STANDARD_NONE, nullptr));
    }
    if (iDataConverter && iDataConverter->hasSameSettings(*converter)) {
        iMadeSettings = std::move(settings);
        iMadeConverter = iDataConverter;
        return;
    }
    // Each data converter owns the code-page converter it is given and
    // deletes it with itself: one converter per initializeParse would
    // otherwise stay with the parser for its whole life.
    converter->setUnicodeConverter(new CPUnicodeConverter(iCcsid, iByteOrder));
    iMadeSettings = std::move(settings);
    iDataConverter = converter.release();
    iMadeConverter = iDataConverter;
}

bool NXDParser::ConverterSettings::operator==(const ConverterSettings& o) const
{
    return fromSet == o.fromSet && ccsid == o.ccsid && byteOrder == o.byteOrder && standard == o.standard &&
           centuryWindow == o.centuryWindow && timeZone == o.timeZone && preserveUTC == o.preserveUTC &&
           firstDay == o.firstDay && firstWeek == o.firstWeek && lenient == o.lenient && strict == o.strict;
}

void NXDParser::setFIHandler(FIHandler* handler)
{
    iHandler = handler;
    iSink = handler ? handler : &droppingHandler();
}

FIHandler* NXDParser::getFIHandler() const { return iHandler; }

int32_t NXDParser::parse(const BitstreamBuffer*, std::vector<int32_t>*, int32_t, int32_t) { return 0; }

// --- the steps ------------------------------------------------------------------------------

int32_t NXDParser::parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool isEmbedded,
                              int32_t rootId, int32_t rootIndex)
{
    static const char* const function = "NXDParser::parseFirst";
    DebugScope trace(this, function);
    if (VornLog::isActive(VornLog::DebugTrace)) {
        VornLog::FastDebugTraceItem(this, function, true) << "isEmbedded = " << isEmbedded << VornLog::FastItem::end;
    }
    // Nothing of the previous message stays current: its items refer to
    // the objects replaced below. Every item becomes free again, also those
    // of a parse that failed half-way and never gave them back.
    iCurrentItem = nullptr;
    iResumePending = false;
    iParseItemFactory.reclaimAll();
    iParseItemFactory.useDescriptor(iDescriptor);
    releaseMessageObjects();
    iEndOffset = 0;
    // The resolver starts afresh here, where it used to be made anew: what
    // it cached of the previous message goes before this one's positions
    // are taken.
    if (iBranchResolver) iBranchResolver->reset();
    // The code page of the settings taken; the message settings are fixed
    // once taken, so the converter usually lives as long as the parser, and
    // so do the reader, matcher, scanner and resolver that work in it: each
    // message resets them instead of making them again.
    if (!iCodePageConverter || iCodePageConverter->getCcsid() != iCcsid ||
        iCodePageConverter->getByteOrder() != iByteOrder) {
        dropMessageObjects();
        iCodePageConverter.reset();
        iCodePageConverter.reset(new CPUnicodeConverter(iCcsid, iByteOrder));
    }
    if (iReader) {
        iReader->reset(buffer);
    } else {
        iReader.reset(
            new SpawnableTextBufferReader(buffer, iCcsid, iByteOrder, iCodePageConverter.get(), &iReaderWorkspace));
    }
    iReading = true;
    // The hexadecimal converter and the scanner hold nothing of a message.
    if (!iHexConverter) iHexConverter.reset(new NXDHexMnemonicConverter(owner(), iCodePageConverter.get()));
    if (iMatcher) {
        iMatcher->reset();
    } else {
        iMatcher.reset(new NXDTerminatingMarkupMatcher(owner(), iReader.get(), iHexConverter.get()));
    }
    // Messaging standards 3 and 4 are text whose segments may be separated
    // by line breaks of any form.
    const EMessageStandard standard =
        iDescriptor ? iDescriptor->getLumoMsgSetDefinition().messagingStandard : iMessagingStandard;
    iMatcher->setLineBreaksAreLayout(standard == 3 || standard == 4);
    if (!iScanner) iScanner.reset(new NXDScanner(owner(), iReader.get(), iMatcher.get(), iHexConverter.get()));

    if (memberPath) {
        parseMemberPath(iMessageIndex, memberPath, rootId, rootIndex);
        return 0;
    }

    NXDPooledIdentity message(&iIdentityFactory, iIdentityFactory.getInstance(iDescriptor, iMessageIndex, -1, -1, -1));
    iModelInterface.updateIdFromDictionary(*message);
    iModelInterface.SetupSSMarkupStringMap(*message);
    if (iDescriptor) {
        iMatcher->setEscapeCharacter(
            iModelInterface.GetServiceStringMarkup(iDescriptor, iDescriptor->getLumoMsgSetDefinition().escapeCharacter));
    } else {
        iMatcher->setEscapeCharacter(MarkupString());
    }
    newIteratorAndResolver(message.take());
    handleMessage(iModelIterator->getCurrentPosition());
    return 0;
}

inline int32_t NXDParser::step()
{
    DebugScope trace(this, "NXDParser::parseNext");
    iResumePending = false;
    if (!iCurrentItem || !iReader) return 0;
    const int32_t before = iReader->iOffset;
    iCurrentItem->parseFirst();
    runResumptions();
    const int32_t consumed = iReader->iOffset - before;
    // A message that has ended holds on to no byte of its input.
    if (!iCurrentItem) releaseMessageObjects();
    return consumed;
}

int32_t NXDParser::parseNext() { return step(); }

int32_t NXDParser::parseQuietSteps(int32_t& last)
{
    int32_t total = 0;
    // Written records or no reader: one step at a time, as parseNext.
    if (VornLog::isActive(VornLog::Entry) || !iCurrentItem || !iReader) {
        do {
            last = step();
            total += last;
        } while (iCurrentItem && !VornLog::isActive(VornLog::Entry));
        return total;
    }
    // Nothing is recorded between these steps, so they run back to back:
    // every complex level read takes a step of its own. Only the reader's
    // offset moves between them, so the bytes of all of them are those from
    // the first one's start on. One scope serves them all: none but the
    // last can end traced (a trace switched on in a step's middle makes it
    // the last), and none starts traced.
    const SpawnableTextBufferReader& reader = *iReader;
    const int32_t start = reader.iOffset;
    DebugScope trace(this, "NXDParser::parseNext");
    iQuietSteps = true;
    struct Quiet {
        bool& on;
        ~Quiet() { on = false; }
    } quiet{iQuietSteps};
    for (;;) {
        const int32_t before = reader.iOffset;
        iResumePending = false;
        iCurrentItem->parseFirst();
        runResumptions();
        if (!iCurrentItem || VornLog::isActive(VornLog::Entry)) {
            last = reader.iOffset - before;
            total = reader.iOffset - start;
            // A message that has ended holds on to no byte of its input.
            if (!iCurrentItem) releaseMessageObjects();
            break;
        }
    }
    return total;
}

void NXDParser::runResumptions()
{
    while (iResumePending && iCurrentItem) {
        iResumePending = false;
        MarkupIdentifier markup = iResumeMarkup;
        iCurrentItem->parseNext(markup);
    }
    iResumePending = false;
}

bool NXDParser::hasNext() const { return iCurrentItem != nullptr; }

void NXDParser::skipFinalLayout()
{
    if (!iReader || !iMatcher || !iMatcher->lineBreaksAreLayout()) return;
    SpawnableTextBufferReader& r = *iReader;
    const int32_t offset = iMatcher->skipSegmentLayout(r.iOffset);
    if (offset >= r.getEndOffset()) r.iOffset = offset;
}

int32_t NXDParser::getNumBytesParsed() const { return iReading ? iReader->iOffset : iEndOffset; }

void NXDParser::setMessageKey(const VornWstring& key)
{
    iMessageKey = key;
    iMessageKeyPresent = true;
}

VornWstring NXDParser::getTraceFullPath() const
{
    return iModelIterator ? iModelIterator->getTraceFullPath() : VornWstring();
}

VornWstring NXDParser::getTraceMsgName() const
{
    if (!iModelIterator || iModelIterator->getDepth() == 0) return VornWstring();
    return iModelIterator->getTraceName(0);
}

// --- message start -------------------------------------------------------------------------

NXDItemIdentity* NXDParser::newIdentity(int32_t tag, int32_t type, int32_t member)
{
    NXDPooledIdentity id(&iIdentityFactory, iIdentityFactory.getInstance(iDescriptor, tag, type, member, -1));
    iModelInterface.updateIdFromDictionary(*id);
    return id.take();
}

void NXDParser::newIteratorAndResolver(NXDItemIdentity* start)
{
    NXDPooledIdentity owned(&iIdentityFactory, start);
    if (iModelIterator && iBranchResolver) {
        iModelIterator->reset(owned.take());
        return;
    }
    iBranchResolver.reset();
    iModelIterator.reset();
    iModelIterator.reset(new NXDModelIterator(owner(), &iIdentityFactory, &iModelInterface, owned.take()));
    iBranchResolver.reset(
        new NXDBranchResolver(owner(), iScanner.get(), iModelInterface, *iModelIterator, *iMatcher));
}

void NXDParser::handleMessage(NXDItemIdentity* identity)
{
    FIHandler& events = sink();
    events.startMessage(WorkerInfoPtr::defaultWIP);
    int32_t elementId = elementIdOf(*identity);
    events.startMessageContent(elementId, 6, WorkerInfoPtr::defaultWIP, -1, identity->getTypeIndex(),
                               identity->getTagIndex(), identity->getMemberIndex());
    NXDParseItem* root =
        iParseItemFactory.getInstance(this, nullptr, iScanner.get(), iModelIterator.get(), PARSE_ITEM_COMPLEX);
    root->initializeRepeat(0);
    root->setFlag(NXDParseItem::HOST_NODE_STARTED);
    iCurrentItem = root;
}

// --- member-path and folder sub-trees ---------------------------------------------------------

void NXDParser::parseMemberPath(int32_t msgTagIndex, std::vector<int32_t>* memberPath, int32_t rootId,
                                int32_t rootIndex)
{
    bool enclosing = false;
    int32_t enclosingIndex = -1;
    int32_t lastIndex = -1;
    const size_t count = memberPath->size();
    for (size_t i = 0; i < count; ++i) {
        const int32_t entry = (*memberPath)[i];
        int32_t index = -1;
        if (entry > 0 && iDescriptor) {
            if (iDescriptor->getStructDefIndexFromMbrID(entry, index) != 0) index = -1;
        }
        const bool last = i + 1 == count;
        if (!last && entry > 0) enclosing = true;
        if (!last && index >= 0) enclosingIndex = index;
        if (last) lastIndex = index;
    }

    NXDItemIdentity* root = enclosing ? newIdentity(-1, -1, enclosingIndex) : newIdentity(msgTagIndex, -1, -1);
    newIteratorAndResolver(root);
    NXDComplexParseItem* enclosingItem = static_cast<NXDComplexParseItem*>(
        iParseItemFactory.getInstance(this, nullptr, iScanner.get(), iModelIterator.get(), PARSE_ITEM_COMPLEX));
    enclosingItem->setFlag(NXDParseItem::MEMBER_PATH_ROOT);

    if (rootId != 0) {
        handleFolderBitStreamRoot(enclosingItem, rootIndex);
    } else {
        handleUnresolvedChoice(enclosingItem, lastIndex);
    }
}

void NXDParser::handleUnresolvedChoice(NXDComplexParseItem* enclosing, int32_t memberIndex)
{
    iModelIterator->moveToChild(newIdentity(-1, -1, memberIndex));
    const NXDItemIdentity& id = *iModelIterator->getCurrentPosition();
    if (isSimpleElementRow(id)) {
        NXDSimpleItemHolder simple(
            iParseItemFactory.getInstance(this, enclosing, iScanner.get(), iModelIterator.get(), PARSE_ITEM_SIMPLE));
        simple->initializeRepeat(0);
        simple->parseFirst();
        enclosing->release();
        return;
    }
    NXDParseItem* item =
        iParseItemFactory.getInstance(this, enclosing, iScanner.get(), iModelIterator.get(), PARSE_ITEM_COMPLEX);
    item->initializeRepeat(0);
    item->setFlag(NXDParseItem::START_EVEN_IF_EMPTY);
    iCurrentItem = item;
}

void NXDParser::handleFolderBitStreamRoot(NXDComplexParseItem* enclosing, int32_t rootIndex)
{
    iModelIterator->moveToChild(rootIndex >= 0 ? newIdentity(rootIndex, -1, -1) : newIdentity(-1, -1, NXD_OPEN_ELEMENT));
    const NXDItemIdentity& id = *iModelIterator->getCurrentPosition();
    FIHandler& events = sink();
    events.startMessage(WorkerInfoPtr::defaultWIP);
    const bool open = id.getMemberIndex() == NXD_OPEN_ELEMENT;
    int32_t elementId = elementIdOf(id);
    if (!open && !isSimpleElementRow(id)) {
        const bool message = NXDModelInterface::isTagPresent(id) &&
                             id.getDictionary()->prf_getSMDTagDefinition(id.getTagIndex()).tagClass == kMessageTagClass;
        events.startMessageContent(elementId, message ? 6 : 3, WorkerInfoPtr::defaultWIP, -1, id.getTypeIndex(),
                                   id.getTagIndex(), id.getMemberIndex());
        NXDParseItem* item =
            iParseItemFactory.getInstance(this, enclosing, iScanner.get(), iModelIterator.get(), PARSE_ITEM_COMPLEX);
        item->initializeRepeat(0);
        item->setFlag(NXDParseItem::HOST_NODE_STARTED | NXDParseItem::SUB_TREE_ROOT);
        iCurrentItem = item;
        return;
    }
    if (open) {
        events.startMessageContent(nullptr, 5, WorkerInfoPtr::defaultWIP, -1);
    } else {
        events.startMessageContent(elementId, 1, WorkerInfoPtr::defaultWIP, -1, id.getTypeIndex(), id.getTagIndex(),
                                   id.getMemberIndex());
    }
    {
        NXDSimpleItemHolder simple(
            iParseItemFactory.getInstance(this, enclosing, iScanner.get(), iModelIterator.get(), PARSE_ITEM_SIMPLE));
        simple->initializeRepeat(0);
        simple->setFlag(NXDParseItem::SUB_TREE_ROOT);
        simple->parseFirst();
    }
    events.endMessageContent(open ? -1 : elementId, WorkerInfoPtr::defaultWIP);
    enclosing->release();
}
