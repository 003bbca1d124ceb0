#include "lumowritercomplexnode.h"

#include "fitreeiterator.h"
#include "lumodictionaryinfo.h"
#include "lumowriter.h"
#include "vornmessages.h"
#include "lumowritertrace.h"
#include "vornthrow.h"

#include <algorithm>
#include <new>

namespace {

unsigned int row(int index) { return static_cast<unsigned int>(index); }

const char* separationName(int32_t separation)
{
    switch (separation) {
    case ALL_ELEMENTS_DELIMITED: return "ALL ELEMENTS DELIMITED";
    case VARIABLE_LENGTH_ELEMENTS_DELIMITED: return "VARIABLE LENGTH ELEMENTS DELIMITED";
    case FIXED_LENGTH: return "FIXED LENGTH";
    case FIXED_LENGTH_AL3: return "AL3 FIXED LENGTH";
    case USE_DATA_PATTERN: return "USE DATA PATTERN";
    default: return "UNKNOWN";
    }
}

bool isTaggedSeparation(int32_t s)
{
    return s == TAGGED_DELIMITED || s == TAGGED_FIXED_LENGTH || s == TAGGED_ENCODED_LENGTH;
}

bool isUndefined(int32_t member, int32_t tag, int32_t type) { return member == -1 && tag == -1 && type == -1; }

bool isBytes(const PWFData& value) { return value.getDataLogicalType() == LT_BINARY && !value.isNull(); }

// No value, or an empty text or no bytes: what a leaf writes as nothing.
bool isEmptyText(const PWFData& value)
{
    if (value.isNothing()) return true;
    if (value.isNull()) return false;
    switch (value.getDataLogicalType()) {
    case LT_STRING:
    case LT_DECIMAL: return value.getStringLength() == 0;
    case LT_BINARY: return value.getDataLength() == 0;
    default: return false;
    }
}

const int32_t CHOICE = 2;
const int32_t MESSAGE = 7;
// The kind of the nodes the parse knows by their name alone (a segment the
// message set does not model) and of the values that are not a node's own.
const int32_t PARSED_BY_NAME_CATEGORY = 0;

// The raised nesting level of one operation, lowered again however it ends.
class LevelRaise {
public:
    explicit LevelRaise(CLumoWriterFormatter* f) : iFormatter(f) { iFormatter->raiseLevel(); }
    ~LevelRaise() { iFormatter->lowerLevel(); }
    LevelRaise(const LevelRaise&) = delete;
    LevelRaise& operator=(const LevelRaise&) = delete;

private:
    CLumoWriterFormatter* iFormatter;
};

// An embedded message's dictionary switch: while it is active the formatter
// reads the embedded descriptor with its own message-set parameters. The
// host's pushed descriptor is released, and the formatter switched back,
// however the embedded message's write ends.
class EmbeddedMessageSwitch {
public:
    EmbeddedMessageSwitch(const FITreeIterator& node, CLumoWriterFormatter* formatter, const CLumoWriter* writer)
        : iNode(node), iFormatter(formatter), iWriter(writer), iLoaded(false), iPushed(false)
    {
    }
    ~EmbeddedMessageSwitch()
    {
        if (!iLoaded) return;
        try {
            finish();
        } catch (...) {
            // Unwinding already: the first failure is the one reported.
        }
    }
    EmbeddedMessageSwitch(const EmbeddedMessageSwitch&) = delete;
    EmbeddedMessageSwitch& operator=(const EmbeddedMessageSwitch&) = delete;

    void load(const VornLogSource* source)
    {
        static const char* const function = "CLumoWriterComplexNode::IdentifyFlexible";
        if (!iNode.loadDictionaryAndDescriptor()) return;
        iLoaded = true;
        const CLumoDictionaryInfo* embedded = iWriter->getLumoWireFormatDescriptor();
        if (!embedded)
            VORN_THROW(VornParserException, source, function, CP_LUMO_DESC_NOT_LOADED,
                       "An attempt was made to parse/write but no descriptor was loaded for the Lumo worker", "Lumo");
        iFormatter->SetDict(embedded);
        iFormatter->initializeMsgSetParameters(iWriter->getCcsid(), iWriter->getByteOrder());
        iPushed = true;
    }

    // Releases what the host pushed (the host is asked after every
    // occurrence) and switches the formatter back.
    void finish()
    {
        const bool pushed = iPushed;
        iLoaded = false;
        iPushed = false;
        const bool released = iNode.releaseDictionaryAndDescriptor();
        if (pushed || released) iFormatter->SetDict(iWriter->getLumoWireFormatDescriptor());
        if (pushed) iFormatter->popMsgSetParameters();
    }

private:
    FITreeIterator iNode;
    CLumoWriterFormatter* iFormatter;
    const CLumoWriter* iWriter;
    bool iLoaded;
    bool iPushed;
};

}  // namespace

CLumoWriterComplexNode::CLumoWriterComplexNode(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter,
                                               CLumoWriterLeafPool* leaves)
    : CLumoWriterNode(owner, formatter),
      iLeaves(leaves),
      iEncodedPosition(0),
      iEncodedCount(0),
      iDepth(0)
{
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterComplexNode::CLumoWriterComplexNode - Constructor")
        << VornLog::FastItem::end;
    initializeComplexData();
    markupChanged();
}

CLumoWriterComplexNode::~CLumoWriterComplexNode()
{
    // The chain is as deep as the message nests: each node is ended after
    // its child is taken from it, so that no destructor recursion follows
    // the nesting, and nothing is allocated (a destructor must not fail
    // when memory has run out).
    std::unique_ptr<CLumoWriterComplexNode> next = std::move(iChild);
    while (next) {
        std::unique_ptr<CLumoWriterComplexNode> below = std::move(next->iChild);
        next = std::move(below);
    }
}

bool CLumoWriterComplexNode::isTaggedType() const { return isTaggedSeparation(iSeparation); }

bool CLumoWriterComplexNode::isInflexibleSeparationType() const
{
    switch (iSeparation) {
    case -1:
    case ALL_ELEMENTS_DELIMITED:
    case VARIABLE_LENGTH_ELEMENTS_DELIMITED:
    case FIXED_LENGTH:
    case FIXED_LENGTH_AL3:
    case USE_DATA_PATTERN:
    case TLOG_BITFIELD: return true;
    default: return false;
    }
}

void CLumoWriterComplexNode::initializeComplexData()
{
    iSeparation = -1;
    iSuppress = true;
    iObserve = false;
    // The markups are set by PopulateComplexData, which always follows: a
    // node reused for the same type keeps its strings without a count
    // change.
    iTagLength = 0;
    iLengthOfEncodedLength = 0;
    iExtraChars = 0;
    iContent = -1;
    iComposition = -1;
    iBaseLogicalType = -1;
    iEncodedPosition = 0;
    iEncodedCount = 0;
    // Asked again as a flexible level writes its children.
    iFoundByContent = false;
    forgetAnswers();
}

void CLumoWriterComplexNode::SetupRoot(FITreeIterator* root)
{
    iTree = root;
    iParent = nullptr;
    iDepth = 0;
    int32_t member = -1, tag = -1, type = -1;
    iFormatter->identify(root, member, tag, type);
    initializeData(member, tag, type);
    initializeComplexData();
    populate([&] { PopulateComplexData(); });
}

// Sets a markup of the node, or empties it; an assignment of the text the
// node already holds changes no count.
void CLumoWriterComplexNode::setMarkup(MarkupString& field, const MarkupString* value)
{
    if (value)
        field = *value;
    else if (field.getValue().length() != 0 || field.getFlags() != 0 || field.getIndexIntoSSTable() != -1)
        field = MarkupString();
}

void CLumoWriterComplexNode::PopulateComplexData()
{
    static const char* const function = "CLumoWriterComplexNode::PopulateComplexData";
    // Each markup is the type's, or empty for what the separation does not
    // use.
    const MarkupString* groupIndicator = nullptr;
    const MarkupString* groupTerminator = nullptr;
    const MarkupString* tagDataSeparator = nullptr;
    const MarkupString* delimiter = nullptr;
    auto setMarkups = [&]() {
        setMarkup(iGroupIndicator, groupIndicator);
        setMarkup(iGroupTerminator, groupTerminator);
        setMarkup(iTagDataSeparator, tagDataSeparator);
        setMarkup(iDelimiter, delimiter);
        markupChanged();
    };
    try {
        if (iTypeIndex != -1) {
            const prf_LUMO_TYPE_DEFINITION& lumo = iDict->getLumoTypeDefinitions().get(row(iTypeIndex));
            const prf_SMD_TYPE_DEFINITION& type = iDict->prf_getSMDTypeDefinition(iTypeIndex);
            iSeparation = lumo.dataElementSeparation;
            groupIndicator = &iFormatter->convertFromMnemonic(lumo.groupIndicator);
            groupTerminator = &iFormatter->convertFromMnemonic(lumo.groupTerminator);
            iContent = type.content;
            iComposition = type.composition;
            iBaseLogicalType = iFormatter->GetBaseType(iTypeIndex);
            if (iComposition == -1 || (iComposition == MESSAGE && iSeparation != UNDEFINED_SEPARATION) ||
                (iSeparation == UNDEFINED_SEPARATION && iComposition != MESSAGE))
                VORN_THROW(VornParserException, this, function, CP_LUMO_ELEMENT_SEP_ERROR,
                           "Element separation technique is not valid", iFormatter->GetTraceTagName(iTagIndex));
            switch (iSeparation) {
            case TAGGED_DELIMITED:
                tagDataSeparator = &iFormatter->convertFromMnemonic(lumo.tagDataSeparator);
                delimiter = &iFormatter->convertFromMnemonic(lumo.delimiter);
                iTagLength = lumo.tagLength;
                iObserve = lumo.observeElementLength;
                break;
            case TAGGED_FIXED_LENGTH:
                tagDataSeparator = &iFormatter->convertFromMnemonic(lumo.tagDataSeparator);
                iTagLength = lumo.tagLength;
                break;
            case ALL_ELEMENTS_DELIMITED:
                delimiter = &iFormatter->convertFromMnemonic(lumo.delimiter);
                iSuppress = lumo.suppressAbsentElementDelimiter != 0;
                iObserve = lumo.observeElementLength;
                break;
            case VARIABLE_LENGTH_ELEMENTS_DELIMITED:
                delimiter = &iFormatter->convertFromMnemonic(lumo.delimiter);
                iSuppress = lumo.suppressAbsentElementDelimiter != 0;
                break;
            case TAGGED_ENCODED_LENGTH:
                tagDataSeparator = &iFormatter->convertFromMnemonic(lumo.tagDataSeparator);
                iTagLength = lumo.tagLength;
                iLengthOfEncodedLength = lumo.lengthOfEncodedLength;
                iExtraChars = lumo.extraCharsInEncodedLength;
                break;
            default: break;
            }
        }
    } catch (...) {
        // Also when the element separation is refused.
        setMarkups();
        throw;
    }
    setMarkups();
    iLevelFirst = LEVEL_ROWS_UNKNOWN;
    if (!iParent) return;
    // The tag as the parse side reads it: the member row's, else the
    // element row's.
    if (iParent->isTaggedType()) {
        if (iMemberIndex != -1)
            setTag(iDict->getLumoTypeMemberDefinitions().get(row(iMemberIndex)).tag);
        else if (iTagIndex != -1)
            setTag(iDict->getLumoTagDefinitions().get(row(iTagIndex)).tag);
    }
    const int32_t parentSeparation = iParent->getSeparationType();
    if ((parentSeparation == ALL_ELEMENTS_DELIMITED || parentSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED) &&
        iMaxOccurs != 0 && iMaxOccurs != 1 && iMemberIndex != -1)
        setRepeatingElementDelimiter(iFormatter->convertFromMnemonic(
            iDict->getLumoTypeMemberDefinitions().get(row(iMemberIndex)).repeatingElementDelimiter));
}

void CLumoWriterComplexNode::releaseMarkups() noexcept
{
    // Along the chain, not by recursion: it is as deep as the message nests.
    for (CLumoWriterComplexNode* node = this; node; node = node->iChild.get()) {
        node->releaseMarkup();
        node->iGroupIndicator = MarkupString();
        node->iGroupTerminator = MarkupString();
        node->iTagDataSeparator = MarkupString();
        node->iDelimiter = MarkupString();
        node->markupChanged();
    }
}

void CLumoWriterComplexNode::UpdateMnemonicValues()
{
    // Service strings of an embedded message leave the outer message's
    // markup as it is.
    if (!preparedWithCurrentDictionary()) return;
    // The tags are read up to other separators now.
    forgetAnswers();
    if (iTypeIndex != -1) {
        const prf_LUMO_TYPE_DEFINITION& lumo = iDict->getLumoTypeDefinitions().get(row(iTypeIndex));
        iGroupIndicator = iFormatter->convertFromMnemonic(lumo.groupIndicator);
        iGroupTerminator = iFormatter->convertFromMnemonic(lumo.groupTerminator);
        if (isTaggedType()) iTagDataSeparator = iFormatter->convertFromMnemonic(lumo.tagDataSeparator);
        if (iSeparation == TAGGED_DELIMITED || iSeparation == ALL_ELEMENTS_DELIMITED ||
            iSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED)
            iDelimiter = iFormatter->convertFromMnemonic(lumo.delimiter);
        markupChanged();
    }
    if (!iParent) return;
    const int32_t parentSeparation = iParent->getSeparationType();
    if (iMemberIndex != -1 &&
        (parentSeparation == ALL_ELEMENTS_DELIMITED || parentSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED) &&
        iMaxOccurs != 0 && iMaxOccurs != 1)
        iRepeatingElementDelimiter = iFormatter->convertFromMnemonic(
            iDict->getLumoTypeMemberDefinitions().get(row(iMemberIndex)).repeatingElementDelimiter);
    iParent->UpdateMnemonicValues();
}

// --- writing -------------------------------------------------------------------------------------

void CLumoWriterComplexNode::Write(int repeatIndex)
{
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterComplexNode::Write")
        << repeatIndex << iMemberIndex << iTagIndex << iTypeIndex << VornLog::FastItem::end;
    // Asked of each occurrence: the node is prepared once for a member's
    // occurrences, which need not all be data streams. A structure is one
    // only with raw bytes to stand for its content: any other value is
    // written as its element takes it, as its simple content where it has
    // one, and else left unwritten for the host's check to name (a text
    // there would be written as it stands, its separators unreleased, and
    // read back as other values). The message itself never is: a parse
    // reads its content as segments, never as a value of the message, so
    // its bytes would come back as other values or as none.
    const size_t pathSize = iKnownPathSize;
    iKnownPathSize = CLumoWriterFormatter::kUnknownPathSize;
    const bool dataStream = iTree && iParent && isBytes(iTree->getData()) && writesDataStream(pathSize) &&
                            !startsWithFieldsOfService();
    iGroupStart = iFormatter->getWrittenCount();
    iFormatter->PushPath(iMemberIndex, iTagIndex, repeatIndex);
    iFormatter->raiseLevel();
    // A structure on a node of its own goes out as its markup and children:
    // one without children is written so.
    if (iTree && (iTagIndex != -1 || isUndefined(iMemberIndex, iTagIndex, iTypeIndex))) iTree->markNodeWritten();
    bool encoded = false;
    long position = 0;
    long count = 0;
    if (iParent && iParent->isTaggedType() && iTag.length() != 0) {
        iFormatter->WriteTag(iTag.c_str(), iTag.length(), iParent->getTagDataSeparatorView());
        if (iParent->getLengthOfEncodedLength() != 0) {
            position = iFormatter->WriteEncodedLength(iParent->getLengthOfEncodedLength());
            count = static_cast<long>(iFormatter->getWrittenCount());
            encoded = true;
        }
    }
    iEncodedPosition = position;
    iEncodedCount = count;
    if (dataStream) {
        IdentifyDataStream();
    } else if (isInflexibleSeparationType()) {
        if (iFormatter->getMessagingStandard() == MSG_STANDARD_TLOG && iSeparation == TLOG_BITFIELD)
            IdentifyTLOGBitfield();
        else if (iComposition == CHOICE)
            IdentifySingleOccurrence();
        else
            IdentifyInflexible();
    } else {
        IdentifyFlexible();
    }
    if (encoded)
        iFormatter->PopulateEncodedLengthData(iParent->getLengthOfEncodedLength(),
                                              iParent->getExtraCharsInEncodedLength(), position, count);
    iFormatter->lowerLevel();
    iFormatter->PopPath();
}

void CLumoWriterComplexNode::WritePhantom(int repeatIndex)
{
    const bool delimited =
        iSeparation == ALL_ELEMENTS_DELIMITED || iSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED;
    if (!delimited && iSeparation != FIXED_LENGTH && iSeparation != FIXED_LENGTH_AL3) return;
    if (iParent) {
        const int32_t parentSeparation = iParent->getSeparationType();
        if ((parentSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED ||
             (parentSeparation == ALL_ELEMENTS_DELIMITED && !iObserve)) &&
            !delimited)
            return;
    }
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterComplexNode::WritePhantom")
        << repeatIndex << VornLog::FastItem::end;
    iGroupStart = iFormatter->getWrittenCount();
    iFormatter->PushPath(iMemberIndex, iTagIndex, repeatIndex);
    iFormatter->raiseLevel();
    IdentifyPhantom();
    iFormatter->lowerLevel();
    iFormatter->PopPath();
}

void CLumoWriterComplexNode::groupIndicator(bool flexible)
{
    if (iGroupIndicator.getValue().length() != 0) {
        const bool commit = flexible ? isRoot()
                                     : iSeparation == FIXED_LENGTH || isRoot() ||
                                           iParent->getSeparationType() == FIXED_LENGTH;
        if (commit)
            iFormatter->PushAndCommitSpecialString(iGroupIndicator, true);
        else
            iFormatter->PushUncommittedSpecialString(iGroupIndicator, true);
    }
    iFormatter->raiseLevel();
}

bool CLumoWriterComplexNode::simpleContent(ContentRule rule, bool phantom)
{
    if (iBaseLogicalType == -1) return false;
    CLumoWriterLeafNode& leaf = iLeaves->shared();
    leaf.setParent(this);
    leaf.setTreeIterator(phantom ? nullptr : iTree);
    leaf.initializeData(iMemberIndex, iTagIndex, iTypeIndex);
    leaf.initializeLeafData();
    leaf.populate([&] { leaf.PopulateLeafData(false, true, false); });
    leaf.Write(1);
    const bool delimited2 = iSeparation == ALL_ELEMENTS_DELIMITED;
    const bool delimited3 = iSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED;
    const int length = leaf.getLength();
    switch (rule) {
    case FLEXIBLE: return iSeparation == TAGGED_DELIMITED;
    case INFLEXIBLE: return delimited2 || (delimited3 && length == 0);
    case PHANTOM: return delimited2 || (delimited3 && length != 0);
    case SINGLE_OCCURRENCE: return (delimited2 || delimited3) && length != 0;
    }
    return false;
}

void CLumoWriterComplexNode::pushDelimiter() { iFormatter->PushUncommittedSpecialString(iDelimiterView, iSuppress); }

void CLumoWriterComplexNode::endGroup(bool moved)
{
    if (iSuppress) {
        if (iGroupTerminator.getValue().length() != 0) iFormatter->ClearUncommittedSpecialStrings(iGroupTerminator);
    } else {
        iFormatter->FlushUncommittedSpecialStrings();
    }
    iFormatter->WriteGroupTerminator(iGroupTerminator, iTagIndex, iGroupStart);
    if (moved) iTree->moveToParent();
}

void CLumoWriterComplexNode::IdentifyFlexible()
{
    static const char* const function = "CLumoWriterComplexNode::IdentifyFlexible";
    const bool message = iComposition == MESSAGE;
    bool content = false;
    if (!message) {
        groupIndicator(true);
        content = simpleContent(FLEXIBLE, false);
    }
    bool moved = false;
    bool children = true;
    // A group found by its content is not entered before its first child
    // is read: the parse looks for that child where it stood before it
    // (taken before this node forgets its last occurrence, which may be
    // where the parse stands).
    iFoundByContent = false;
    if (!message && iParent && iParent->isTaggedType() && iParent->getDictionary() == iDict && iMemberIndex >= 0) {
        const LumoMemberLinks* links = iDict->getMemberLinks(iMemberIndex);
        iFoundByContent = links && links->lumo->bitstreamTest == COMPLEX_CONTENT_TEST;
        if (iFoundByContent) iParent->declaredPlace(iEntryLevels);
    }
    iLastDeclaredChild = -1;
    iParseLevels.clear();
    iOpenGroup = -1;
    if (iTagIndex != -1 || isUndefined(iMemberIndex, iTagIndex, iTypeIndex)) {
        moved = iTree->moveToFirstChild();
        children = moved;
    }
    if (children) {
        if (iLevelFirst == LEVEL_ROWS_UNKNOWN) findLevelRows();
        int32_t previous[3] = {-2, -2, -2};
        CLumoWriterNode* node = nullptr;
        int occurrence = 0;
        // Under an ordered level a member up to the last declared one may
        // have no place (hasPlace); mostly it is a later one, or the last
        // one again, found to repeat at its first repeat.
        const bool ordered = !message && CLumoDictionaryInfo::isOrdered(iComposition);
        // Declared children go out under their tags (readsBackAs).
        const bool tagged = !message && isTaggedType();
        int32_t repeating = -1;
        for (bool first = true;; first = false) {
            int32_t member = -1, tag = -1, type = -1;
            size_t pathSize = 0;
            iFormatter->identify(iTree, member, tag, type, &pathSize);
            iSelfDefined = nullptr;
            iTakenAt.clear();
            iTakenGroup = -1;
            bool placed = message || isLevelMember(member) || takesNode(member, tag, type);
            if (!placed && isUndefined(member, tag, type)) outputSelfDefWarning();
            if (placed && ordered && iOpenGroup >= 0 && isLevelMember(member)) {
                // The parse entered a group of this level for the self-defined
                // children before: it reads on in that group, or after it.
                placed = member >= iOpenGroup;
            } else if (placed && ordered && member >= 0 && member <= iLastDeclaredChild &&
                       !(member == iLastDeclaredChild && member == repeating)) {
                placed = hasPlace(member);
                if (placed && member == iLastDeclaredChild) repeating = member;
            }
            if (placed && tagged && member >= 0) placed = readsBackAs(member);
            if (placed) {
                if (iSeparation == TAGGED_DELIMITED && (node || content)) pushDelimiter();
                const bool undefined = isUndefined(member, tag, type);
                const bool same =
                    !undefined && node && member == previous[0] && tag == previous[1] && type == previous[2];
                if (message) {
                    // Each occurrence is an embedded message of its own: its
                    // dictionary is loaded and released around it.
                    if (!first && !same)
                        VORN_THROW(VornParserException, this, function, CP_LUMO_TOO_MANY_MESSAGES,
                                   "More than one message is present in a message type");
                    if (first && undefined)
                        VORN_THROW(VornParserException, this, function, CP_LUMO_UNDEFINED_MESSAGE_ERROR,
                                   "Incoming message not defined.");
                    EmbeddedMessageSwitch embedded(*iTree, iFormatter, iFormatter->getWriter());
                    embedded.load(this);
                    node = CreateOrSetupNode(false, member, tag, type);
                    if (!same) occurrence = 0;
                    node->Write(occurrence);
                    embedded.finish();
                } else {
                    if (same) {
                        if (type != -1) node->refreshMemberIterator();
                    } else if (undefined) {
                        // Prepared by takesNode.
                        node = iSelfDefined;
                        occurrence = 0;
                    } else {
                        node = CreateOrSetupNode(false, member, tag, type, pathSize);
                        // After a node of no member, the occurrence its path
                        // names (splitOccurrence).
                        occurrence = previous[0] == -1 ? splitOccurrence(pathSize) : 0;
                    }
                    node->setKnownPathSize(pathSize);
                    node->Write(occurrence);
                }
                if (undefined) {
                    // Where the parse stands after it.
                    if (!iTakenAt.empty()) iParseLevels.swap(iTakenAt);
                    if (iTakenGroup >= 0) iOpenGroup = iTakenGroup;
                } else if (member != -1 && !(node == iChild.get() && iChild->notEntered())) {
                    iLastDeclaredChild = member;
                    iParseLevels.clear();
                    iOpenGroup = -1;
                }
                if (iFormatter->hasSplitSegment(this)) checkSplitSegment();
                previous[0] = member;
                previous[1] = tag;
                previous[2] = type;
                ++occurrence;
            }
            // A node with no place is passed by, as an inflexible level
            // passes one: its delimiter, occurrence and place in the order
            // are not taken, and the host finds it unwritten.
            if (!iTree->moveToNextSibling()) break;
            if (!iFormatter->DoesItemHaveSameMemberPathPrefix(iTree) && !takesSelfDefinedNode()) {
                iTree->moveToPreviousSibling();
                break;
            }
        }
    }
    if (!message) {
        endGroup(moved);
    } else if (moved) {
        iTree->moveToParent();
    }
}

// Segments a specific set does not model, read inside a group occurrence,
// reach the tree at the group's parent level, between the occurrence's
// first nodes and the rest: a group known by its member path that goes on
// after them is the occurrence its path names, so that its later nodes
// stay in it (counted from 0 again, a node after the first would fall out
// of the group and start another occurrence).
int CLumoWriterComplexNode::splitOccurrence(size_t pathSize) const
{
    const size_t next = static_cast<size_t>(iFormatter->getTopPathDepth() + 1);
    return pathSize > next ? iTree->getPartialMemberPath()[next].occurrence : 0;
}

// The parse reads a tag it does not know as a self-defined element only at
// a tagged delimited or encoded-length level, up to the level's tag-data
// separator or, without one, as many characters as its tag length: a
// self-defined node is written where it reads back so (a generic set's file
// level, which takes every segment as a generic one and has neither, reads
// none), under its name as its tag. A node without a name, or with an empty
// one, has no tag to be written with, unless it is of kind 0, as the parse
// makes them at such a level: a second value of its parent, without a name
// (which a level of encoded length reads where its content leaves data
// over), is written as its text alone. A segment whose tag began with a
// zero has an empty name, the host's names ending at their first zero: it
// is left for the host's check. A declared node reads back only as a member of
// this level's type (a repetition copied under the message would read as a
// segment), and the message's own element only as the message.
void CLumoWriterComplexNode::findLevelRows()
{
    iLevelFirst = -1;
    iLevelLast = -2;
    if (iTypeIndex == -1) return;
    const LumoMemberLinks* links = iDict->getMemberLinks(iMembers.getFirst());
    if (!links || links->parentTypeIndex != iTypeIndex) return;
    iLevelFirst = iMembers.getFirst();
    iLevelLast = links->lastSibling;
}

// Whether the tree node's value goes out as nothing at all: no value, an
// empty text or no bytes, or a null where its element has no null text.
bool CLumoWriterComplexNode::writesNothing(int32_t tagIndex) const
{
    return writesNothing(*iTree, tagIndex);
}

bool CLumoWriterComplexNode::writesNothing(const FITreeIterator& node, int32_t tagIndex) const
{
    const PWFData& value = node.getData();
    if (!value.isNull()) return isEmptyText(value);
    if (tagIndex < 0 || !iDict->prf_getSMDTagDefinition(tagIndex).GetNullPermitted()) return true;
    const prf_LUMO_TAG_DEFINITION& tag = iDict->getLumoTagDefinitions().get(row(tagIndex));
    return tag.encodingNull == 0 || tag.encodingNullValue.length() == 0;
}

bool CLumoWriterComplexNode::subtreeWritesNothing() const
{
    FITreeIterator node = *iTree;
    if (!writesNothing(node, node.getTagIndex())) return false;
    if (!node.moveToFirstChild()) return true;
    // Depth first below the node, back up to it at the end.
    int depth = 1;
    while (depth > 0) {
        if (!writesNothing(node, node.getTagIndex())) return false;
        if (node.moveToFirstChild()) {
            ++depth;
            continue;
        }
        while (depth > 0 && !node.moveToNextSibling()) {
            node.moveToParent();
            --depth;
        }
    }
    return true;
}

bool CLumoWriterComplexNode::startsWithDelimiter(const PWFData& value) const
{
    if (value.isNull() || value.getDataLogicalType() != LT_STRING || iDelimiter.containsHexValue()) return false;
    const VornWstring& d = iDelimiter.getValue();
    const unsigned short* units = value.getStringValue();
    const size_t n = static_cast<size_t>(value.getStringLength());
    if (!units || d.length() == 0 || n == 0) return false;
    // A delimiter of line breaks alone is met at any line break.
    const auto lineBreak = [](unsigned short u) { return u == 13 || u == 10; };
    if (std::all_of(d.c_str(), d.c_str() + d.length(), lineBreak)) return lineBreak(units[0]);
    return n >= d.length() && std::equal(d.c_str(), d.c_str() + d.length(), units);
}

bool CLumoWriterComplexNode::takesNode(int32_t member, int32_t tag, int32_t type)
{
    if (isUndefined(member, tag, type)) {
        if (iSeparation != TAGGED_DELIMITED && iSeparation != TAGGED_ENCODED_LENGTH) return false;
        const bool separated = iTagDataSeparator.getValue().length() != 0;
        const unsigned short* name = iTree->getTagName();
        const size_t length = name ? VornWstring::stringLength(name) : 0;
        if (length == 0) {
            // A second value has no name at all, and the parse reads one
            // only at a level of encoded length. A name the host cut at a
            // leading zero is there, and empty: it leaves no tag to write,
            // and the text alone would read as no segment, the parse ending
            // the message where it meets it.
            if (name || iTree->getCategory() != PARSED_BY_NAME_CATEGORY || iSeparation != TAGGED_ENCODED_LENGTH)
                return false;
            iSelfDefined = CreateOrSetupNode(false, member, tag, type);
            return true;
        }
        if (!separated && !(iTagLength > 0 && length == static_cast<size_t>(iTagLength))) return false;
        // Prepared where it stands, once for the test and the write: where
        // its tag would read back as a member's, it has no place either, nor
        // where the parse would take it into another element.
        iSelfDefined = CreateOrSetupNode(false, member, tag, type);
        if (!static_cast<CLumoWriterLeafNode*>(iSelfDefined)->prepareSelfDefinedTag() || !takesOpenContent())
            return false;
        // Its text is read up to the markup that ends it, and the parse
        // makes no node of an empty one: the segment would be lost, as it
        // is where its text begins with the terminator.
        if (iSeparation == TAGGED_DELIMITED && (writesNothing(-1) || startsWithDelimiter(iTree->getData())) &&
            !CLumoDictionaryInfo::readsOpenElementText(0))
            VORN_THROW(VornParserException, this, "CLumoWriterComplexNode::takesNode", CP_LUMO_WRITER_ERROR,
                       "A segment the set does not model that holds no text would read back as no segment",
                       VornWstring(name));
        return true;
    }
    if (member < 0) {
        // The message's own element under it (a copy of the whole message)
        // would read back as the segments it holds, not as a message.
        const CLumoWriterComplexNode* root = this;
        while (root->iParent) root = root->iParent;
        return tag < 0 || tag != root->iTagIndex || root->getDictionary() != iDict;
    }
    if (iTypeIndex < 0 || isLevelMember(member)) return true;
    const LumoMemberLinks* links = iDict->getMemberLinks(member);
    return !links || links->parentTypeIndex == iTypeIndex;
}

namespace {

const VornWstring& separatorInForce(const void* formatter, const prf_LUMO_TYPE_DEFINITION& type)
{
    return static_cast<const CLumoWriterFormatter*>(formatter)->convertFromMnemonic(type.tagDataSeparator).getValue();
}

}  // namespace

// The parse looks for the next member from the last one it read: in the
// levels it may still be in after that member (a group whose segments stand
// among its parent's, ended by the same delimiter), in the level where the
// node stands, and in the levels around it that the delimiter before the
// node may end. After self-defined children it stands where it took them
// (iParseLevels). Before the first child only this level's members are
// looked for.
void CLumoWriterComplexNode::parsePlace(std::vector<LumoWalkLevel>& levels, size_t& own, size_t& plain) const
{
    levels.clear();
    own = 0;
    plain = 0;
    if (!iParseLevels.empty()) {
        levels = iParseLevels;
        own = levels.size() - 1;
    } else {
        int32_t at = iLastDeclaredChild;
        if (at < 0) {
            if (iTypeIndex >= 0) levels.push_back(LumoWalkLevel{iTypeIndex, startOfLevel()});
            return;
        }
        const VornWstring& delimiter = iDelimiter.getValue();
        levels.push_back(LumoWalkLevel{iTypeIndex, at});
        size_t elementDepth = 0;  // the first level below with an element of its own; 0: none
        for (const CLumoWriterComplexNode* level = this;;) {
            const CLumoWriterComplexNode* child = level->stillIn(at, delimiter);
            if (!child) break;
            level = child;
            at = level->getLastDeclaredChild();
            if (at < 0) break;
            levels.push_back(LumoWalkLevel{level->getTypeIndex(), at});
            if (elementDepth == 0 && level->getTagIndex() != -1) elementDepth = levels.size() - 1;
        }
        std::reverse(levels.begin(), levels.end());
        own = levels.size() - 1;
        if (elementDepth != 0) plain = levels.size() - elementDepth;
    }
    const VornWstring& delimiter = iDelimiter.getValue();
    for (const CLumoWriterComplexNode* level = this; level->iParent && level->iParent->getDictionary() == iDict;
         level = level->iParent) {
        const CLumoWriterComplexNode* outer = level->iParent;
        if (!outer->isTaggedType() || level->getMemberIndex() < 0) continue;
        if (delimiter.length() != 0 && !(outer->getDelimiter().getValue() == delimiter)) continue;
        levels.push_back(LumoWalkLevel{outer->getTypeIndex(), level->getMemberIndex()});
    }
}

const CLumoWriterComplexNode* CLumoWriterComplexNode::stillIn(int32_t at, const VornWstring& delimiter) const
{
    const CLumoWriterComplexNode* child = iChild.get();
    if (!child || child->getMemberIndex() != at || child->getDictionary() != iDict ||
        !isTaggedSeparation(child->iSeparation) || child->iGroupTerminator.getValue().length() != 0 ||
        !(child->iDelimiter.getValue() == delimiter))
        return nullptr;
    return child;
}

// The parse looks for an element's first child as in a structure started
// only where a test of its own found the element (its tag, group indicator
// or pattern): one it took as there, or found by its content, has not
// started, and a member that must occur and is not there ends the search
// (an interchange without UNB reads no UNH, a party loop without N1 no N3).
// The message itself has started.
int32_t CLumoWriterComplexNode::startOfLevel() const
{
    if (!iParent || iMemberIndex < 0 || iParent->getDictionary() != iDict) return LumoWalkLevel::START;
    const LumoMemberLinks* links = iDict->getMemberLinks(iMemberIndex);
    if (!links) return LumoWalkLevel::START;
    switch (links->lumo->bitstreamTest) {
    case TAG_TEST:
    case GROUP_INDICATOR_TEST:
    case DATA_PATTERN_TEST: return LumoWalkLevel::START;
    default: return LumoWalkLevel::UNSTARTED;
    }
}

void CLumoWriterComplexNode::declaredPlace(std::vector<LumoWalkLevel>& levels) const
{
    if (notEntered()) {
        levels = iEntryLevels;
        return;
    }
    size_t own = 0, plain = 0;
    parsePlace(levels, own, plain);
}

// A declared child goes out under its member's tag: the parse, where it
// stands, reads that tag as the tag of the member it may read next, and
// the child reads back as itself only where that member is its own. An
// EDIFACT TotalMOA written after the line items, UNS left out, would read
// as the MOA of the last line item; an X12 N3 whose party loop has no N1
// as a segment the set does not model. Elsewhere the node is passed by.
bool CLumoWriterComplexNode::readsBackAs(int32_t member) const
{
    // Where the parse stands is this level's place alone (no level below
    // it, no self-defined children, no group not yet found), it searches
    // this level first, and where it finds a member there it asks no level
    // above: those are gathered only where it does not. The level's answer
    // is the same for every node of its type standing at the same place
    // while the descriptor and the markup in force stay: the formatter
    // keeps it for the write.
    const bool alone = iParseLevels.empty() && !notEntered() &&
                       (iLastDeclaredChild < 0 || !stillIn(iLastDeclaredChild, iDelimiter.getValue()));
    const VornWstring& tag = iDict->getLumoTypeMemberDefinitions().get(row(member)).tag;
    // A group found by its content has no tag: its children are asked.
    if (tag.length() == 0) return true;
    int32_t read = -1;
    LumoWalkLevel own;
    bool known = false;
    if (alone) {
        own = LumoWalkLevel{iTypeIndex, iLastDeclaredChild >= 0 ? iLastDeclaredChild : startOfLevel()};
        known = iFormatter->levelAnswer(iDict, own.type, own.at, member, read);
        if (known && read >= 0) return read == member;
    }
    const VornWstring& separator = iTagDataSeparator.getValue();
    iTagScratch.assign(tag.c_str(), tag.c_str() + tag.length());
    iTagScratch.insert(iTagScratch.end(), separator.c_str(), separator.c_str() + separator.length());
    LumoTagWalk walk(*iDict, separatorInForce, iFormatter);
    if (alone && !known) {
        read = walk.memberReadAs(&own, 1, iTagScratch.data(), iTagScratch.size());
        iFormatter->rememberLevelAnswer(iDict, own.type, own.at, member, read);
        if (read >= 0) return read == member;
    }
    // The levels above depend on where this node stands: its own answers
    // are kept while it is set up.
    if (alone)
        for (size_t i = 0; i < iAnswerCount; ++i)
            if (iAnswers[i].at == iLastDeclaredChild && iAnswers[i].member == member) return iAnswers[i].reads;
    declaredPlace(iLevelScratch);
    read = walk.memberReadAs(iLevelScratch.data(), iLevelScratch.size(), iTagScratch.data(), iTagScratch.size());
    const bool reads = read == member;
    if (alone) {
        iAnswers[iAnswerNext] = Answer{iLastDeclaredChild, member, reads};
        iAnswerNext = (iAnswerNext + 1) % kAnswers;
        if (iAnswerCount < kAnswers) ++iAnswerCount;
    }
    return reads;
}

// A value's terminator began a segment after the one just written: the
// parse, standing after that one, reads its tag as a member's or takes it
// as open content, of which it makes no node where it holds no text; where
// it does neither it ends the message there.
void CLumoWriterComplexNode::checkSplitSegment()
{
    const std::vector<unsigned short>& text = iFormatter->splitSegmentTag();
    if (!iDict || readsAsMember(text.data(), text.size())) {
        iFormatter->clearSplitSegment();
        return;
    }
    size_t own = 0, plain = 0;
    parsePlace(iLevelScratch, own, plain);
    LumoTagWalk walk(*iDict, separatorInForce, iFormatter);
    LumoTagWalk::OpenPlace place;
    walk.openContentPlace(iLevelScratch.data(), iLevelScratch.size(), place);
    // Open content of no text makes no node either.
    if (place.outcome == LumoTagWalk::OpenPlace::NOWHERE ||
        (iFormatter->splitSegmentEmpty() && !CLumoDictionaryInfo::readsOpenElementText(0)))
        iFormatter->refuseSplitSegment();
    iFormatter->clearSplitSegment();
}

bool CLumoWriterComplexNode::readsAsMember(const unsigned short* text, size_t n) const
{
    if (n == 0 || !iDict) return false;
    size_t own = 0, plain = 0;
    parsePlace(iLevelScratch, own, plain);
    LumoTagWalk walk(*iDict, separatorInForce, iFormatter);
    return walk.readsAsMember(iLevelScratch.data(), iLevelScratch.size(), text, n);
}

// The parse takes a tag no member has as open content at the first level
// of its walk that ends without a member: mostly where it stands, but a
// group of that level it tests by its content, and finds nothing of, it
// enters, and stands in afterwards. The child reads back at this level's
// place in the tree only where the parse takes it into no element below
// it (a group has none of its own) and reads its tag as it is written, up
// to the same tag-data separator.
bool CLumoWriterComplexNode::takesOpenContent()
{
    if (!iDict) return false;
    size_t own = 0, plain = 0;
    parsePlace(iLevelScratch, own, plain);
    LumoTagWalk walk(*iDict, separatorInForce, iFormatter);
    LumoTagWalk::OpenPlace place;
    walk.openContentPlace(iLevelScratch.data(), iLevelScratch.size(), place);
    if (place.outcome != LumoTagWalk::OpenPlace::ACCEPTED || place.level > own || place.level < plain) return false;
    for (int32_t group : place.groups)
        if (iDict->getMemberLinks(group)->positionTag >= 0) return false;
    const prf_LUMO_TYPE_DEFINITION& reading = iDict->getLumoTypeDefinitions()[static_cast<size_t>(place.type)];
    if (!(separatorInForce(iFormatter, reading) == iTagDataSeparator.getValue()) || reading.tagLength != iTagLength)
        return false;
    if (place.level == 0 && place.groups.empty()) return true;
    LumoTagWalk::levelsAfter(*iDict, iLevelScratch.data(), iLevelScratch.size(), place, iTakenAt);
    // Only the levels down to this one's are where the parse stands.
    iTakenAt.resize(iTakenAt.size() - (iLevelScratch.size() - 1 - own));
    if (place.level == own && !place.groups.empty()) iTakenGroup = place.groups.front();
    return true;
}

// The parse reads the members of an ordered level in their order, each
// again only while it repeats: after the last declared member written
// there, an earlier member, or that member again when it does not repeat,
// would not read back as itself (an EDIFACT NAD after UNZ reads as a
// self-defined segment whose fields are one text). Members of another type
// and levels in any order keep their place as given.
bool CLumoWriterComplexNode::hasPlace(int32_t member) const
{
    const LumoMemberLinks* links = iDict->getMemberLinks(member);
    if (!links) return true;
    if (member == iLastDeclaredChild) return CLumoDictionaryInfo::isRepeating(*links->row);
    const LumoMemberLinks* last = iDict->getMemberLinks(iLastDeclaredChild);
    return !last || links->parentTypeIndex != last->parentTypeIndex;
}

// A segment the message set does not model, read where a group's segments
// stand, reaches the tree as a self-defined node without a member path: the
// host places open content by its name alone, so it follows the group's
// last node at the group's parent level. An inflexible parent would report
// it and pass it, and leave every defined node after it unwritten as well;
// the group writes it itself instead, through the undefined identity, as a
// flexible level writes open content, and goes on with the nodes after it.
// Under a flexible parent (which writes it) or an AL3 one (which writes it
// with the nodes after it) the group ends there as before.
bool CLumoWriterComplexNode::takesSelfDefinedNode() const
{
    if (iParent && (!iParent->isInflexibleSeparationType() || iParent->getSeparationType() == FIXED_LENGTH_AL3))
        return false;
    return iTree->getPartialMemberPath().empty() &&
           isUndefined(iTree->getMemberIndex(), iTree->getTagIndex(), iTree->getTypeIndex());
}

void CLumoWriterComplexNode::IdentifyInflexible()
{
    groupIndicator(false);
    bool pending = simpleContent(INFLEXIBLE, false);
    int32_t delimitersDue = 0;
    bool moved = false;
    bool exhausted = false;
    _END_REASON exhaustedBy = NOT_ENDED;
    bool extraChildren = false;
    if (iTagIndex != -1) {
        moved = iTree->moveToFirstChild();
        if (!moved) {
            exhausted = true;
            exhaustedBy = NO_MORE_SIBLINGS;
        }
    }
    // Passes self-defined tree nodes, which an inflexible separation cannot
    // place; false when the tree is exhausted on the way.
    auto passUndefined = [&](int32_t& member, int32_t& tag, int32_t& type) {
        iFormatter->identify(iTree, member, tag, type);
        while (isUndefined(member, tag, type)) {
            outputSelfDefWarning();
            if (!iTree->moveToNextSibling()) {
                exhaustedBy = NO_MORE_SIBLINGS;
                return false;
            }
            if (!iFormatter->DoesItemHaveSameMemberPathPrefix(iTree)) {
                exhaustedBy = PATH_CHANGED;
                return false;
            }
            iFormatter->identify(iTree, member, tag, type);
        }
        return true;
    };

    for (; iMembers.hasCurrent(); iMembers.next()) {
        const int32_t rowIndex = iMembers.getCurrent();
        const prf_SMD_TYPEMEMBER_DEFINITION& memberRow = iDict->prf_getSMDTypeMemberDefinition(rowIndex);
        if (memberRow.maxOccurs == 0) continue;
        const int32_t element = memberRow.elementId != 0 ? iDict->getTagDefs().GetIndex(memberRow.elementId) : -1;
        const int32_t type = memberRow.memberTypeIndex;
        int32_t nodeMember = -1, nodeTag = -1, nodeType = -1;
        if (!exhausted) {
            if (iSeparation == FIXED_LENGTH_AL3) {
                iFormatter->identify(iTree, nodeMember, nodeTag, nodeType);
                if (isUndefined(nodeMember, nodeTag, nodeType)) {
                    exhausted = true;
                    extraChildren = true;
                }
            } else if (!passUndefined(nodeMember, nodeTag, nodeType)) {
                exhausted = true;
            }
        }
        if (exhausted && iSeparation == FIXED_LENGTH_AL3) {
            IdentifyAL3RemainingChildren(rowIndex, element, type, extraChildren);
            break;
        }
        _END_REASON endReason = DIFFERENT_CHILD;
        bool absent = true;
        if (!exhausted && nodeMember == rowIndex) {
            LUMO_WRITER_RECORD(DebugTrace, this, "CLumoWriterFormatter::IsSameGroup")
                << rowIndex << VornLog::FastItem::end;
            endReason = NOT_ENDED;
            absent = false;
        }
        if (pending) ++delimitersDue;
        pending = OutputChild(endReason, rowIndex, element, type, absent, delimitersDue);
        if (!absent && (endReason == PATH_CHANGED || endReason == NO_MORE_SIBLINGS)) {
            exhausted = true;
            exhaustedBy = endReason;
        }
    }
    if (!iMembers.hasCurrent() && !exhausted) {
        int32_t member = -1, tag = -1, type = -1;
        if (iSeparation == FIXED_LENGTH_AL3) {
            iFormatter->identify(iTree, member, tag, type);
            if (isUndefined(member, tag, type)) IdentifyAL3RemainingChildren(-1, -1, -1, true);
        } else {
            // A defined node met here is left unwritten.
            passUndefined(member, tag, type);
        }
    }
    if (exhaustedBy == PATH_CHANGED) iTree->moveToPreviousSibling();
    endGroup(moved);
}

void CLumoWriterComplexNode::IdentifySingleOccurrence()
{
    static const char* const function = "CLumoWriterComplexNode::IdentifySingleOccurrence";
    groupIndicator(false);
    const bool pending = simpleContent(SINGLE_OCCURRENCE, false);
    const bool fixed = iSeparation == FIXED_LENGTH || iSeparation == FIXED_LENGTH_AL3;
    int64_t compound = -1;
    int64_t start = 0;
    if (fixed) {
        iFormatter->FlushUncommittedSpecialStrings();
        compound = iFormatter->GetCompoundLength(iTypeIndex);
        start = iFormatter->getWrittenCount();
    }
    _END_REASON endReason = NOT_ENDED;
    bool moved = false;
    if (iTagIndex != -1) {
        moved = iTree->moveToFirstChild();
        if (!moved) endReason = NO_MORE_SIBLINGS;
    }
    if (iMembers.hasCurrent()) {
        if (pending) pushDelimiter();
        int32_t member = -1, tag = -1, type = -1;
        if (endReason != NO_MORE_SIBLINGS) {
            iFormatter->identify(iTree, member, tag, type);
            while (isUndefined(member, tag, type)) {
                outputSelfDefWarning();
                if (!iTree->moveToNextSibling()) {
                    endReason = NO_MORE_SIBLINGS;
                    break;
                }
                iFormatter->identify(iTree, member, tag, type);
            }
        }
        const bool absent = endReason == NO_MORE_SIBLINGS;
        if (absent) {
            // No alternative chosen: the first is written absent, as for an
            // absent choice.
            const prf_SMD_TYPEMEMBER_DEFINITION& first =
                iDict->prf_getSMDTypeMemberDefinition(iMembers.getFirst());
            member = iMembers.getFirst();
            tag = first.elementId != 0 ? iDict->getTagDefs().GetIndex(first.elementId) : -1;
            type = first.memberTypeIndex;
        }
        OutputChild(endReason, member, tag, type, absent);
        if (endReason == PATH_CHANGED) {
            iTree->moveToPreviousSibling();
        } else if (!absent && endReason == DIFFERENT_CHILD) {
            VORN_THROW(VornParserException, this, function, CP_LUMO_TOO_MANY_CHOICE_SIBLINGS,
                       "More than one choice selection has been defined");
        }
    }
    if (fixed && compound != -1) {
        const int64_t written = iFormatter->getWrittenCount() - start;
        if (written < compound) iFormatter->PadBufferWithSpace(static_cast<long>(compound - written));
    }
    endGroup(moved);
}

void CLumoWriterComplexNode::IdentifyPhantom()
{
    groupIndicator(false);
    bool pending = simpleContent(PHANTOM, true);
    int32_t delimitersDue = 0;
    iMembers.reset();
    const bool firstOnly = iComposition == CHOICE || iComposition == MESSAGE;
    for (; iMembers.hasCurrent(); iMembers.next()) {
        const int32_t rowIndex = iMembers.getCurrent();
        const prf_SMD_TYPEMEMBER_DEFINITION& memberRow = iDict->prf_getSMDTypeMemberDefinition(rowIndex);
        if (!firstOnly && memberRow.maxOccurs == 0) continue;
        const int32_t element = memberRow.elementId != 0 ? iDict->getTagDefs().GetIndex(memberRow.elementId) : -1;
        if (pending) ++delimitersDue;
        _END_REASON endReason = DIFFERENT_CHILD;
        pending = OutputChild(endReason, rowIndex, element, memberRow.memberTypeIndex, true, delimitersDue);
        if (firstOnly) break;
    }
    endGroup(false);
}

void CLumoWriterComplexNode::IdentifyAL3RemainingChildren(int memberIndex, int tagIndex, int typeIndex,
                                                          bool extraChildren)
{
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterComplexNode::IdentifyAL3RemainingChildren")
        << memberIndex << tagIndex << typeIndex << extraChildren << VornLog::FastItem::end;
    auto writeAbsent = [&](int32_t rowIndex) {
        const prf_SMD_TYPEMEMBER_DEFINITION& memberRow = iDict->prf_getSMDTypeMemberDefinition(rowIndex);
        const int32_t element = memberRow.elementId != 0 ? iDict->getTagDefs().GetIndex(memberRow.elementId) : -1;
        _END_REASON endReason = DIFFERENT_CHILD;
        OutputChild(endReason, rowIndex, element, memberRow.memberTypeIndex, true);
    };
    const int32_t parentSeparation = iParent ? iParent->getSeparationType() : -1;
    if (extraChildren || parentSeparation == FIXED_LENGTH || parentSeparation == FIXED_LENGTH_AL3 ||
        parentSeparation == TAGGED_FIXED_LENGTH) {
        for (; iMembers.hasCurrent(); iMembers.next()) writeAbsent(iMembers.getCurrent());
    } else {
        // Truncation: trailing optional members are left out; optional ones
        // before a mandatory one keep their room.
        while (iMembers.hasCurrent()) {
            int32_t mandatory = iMembers.getCurrent();
            while (iMembers.isMemberRow(mandatory) && iDict->prf_getSMDTypeMemberDefinition(mandatory).minOccurs <= 0)
                ++mandatory;
            if (!iMembers.isMemberRow(mandatory)) break;
            for (; iMembers.getCurrent() <= mandatory; iMembers.next()) writeAbsent(iMembers.getCurrent());
        }
    }
    if (!extraChildren) return;
    for (;;) {
        CLumoWriterNode* node = CreateOrSetupNode(false, -1, -1, -1);
        node->Write(0);
        if (!iTree->moveToNextSibling()) break;
        if (!iFormatter->DoesItemHaveSameMemberPathPrefix(iTree)) {
            iTree->moveToPreviousSibling();
            break;
        }
    }
}

void CLumoWriterComplexNode::IdentifyTLOGBitfield()
{
    bool moved = false;
    if (iTagIndex != -1) {
        if (!iTree->moveToFirstChild()) return;
        moved = true;
    }
    static const char* const function = "CLumoWriterComplexNode::IdentifyTLOGBitfield";
    unsigned long long bits = 0;
    int32_t children = 0;
    for (int32_t i = 0;; ++i) {
        // Only 64 bits are defined: children beyond them read back false,
        // so a true one there would be lost; they are never shifted by 64
        // or more.
        const bool bit = iFormatter->bitValue(iFormatter->GetData(iTree), iTree->getTagIndex());
        if (bit && i >= 64)
            VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                       "A TLOG bitfield holds 64 bits: a bit past them cannot be set",
                       iFormatter->GetTraceTagName(iTree->getTagIndex()));
        if (bit) bits |= 1ULL << i;
        ++children;
        if (!iTree->moveToNextSibling()) break;
        if (!iFormatter->DoesItemHaveSameMemberPathPrefix(iTree)) {
            iTree->moveToPreviousSibling();
            break;
        }
    }
    if (children > 0) iFormatter->WriteBitfieldData(static_cast<long long>(bits));
    if (moved) iTree->moveToParent();
}

// A structure held as a data stream (it has raw bytes): they stand for its
// content, and the markup around a content, its group indicator and
// terminator, goes around it (a structure written with no content writes
// neither). Children it has are not written: the host's check names them.
// An HL7 header (MSH, BHS, FHS) begins with fields that set the markup,
// which the parse reads field by field: bytes in place of its content
// would read as a header of their own that the write could not follow.
bool CLumoWriterComplexNode::startsWithFieldsOfService() const
{
    const int32_t first = iTypeIndex >= 0 ? iDict->prf_getSMDTypeDefinition(iTypeIndex).firstMemberIndex : -1;
    if (first < 0) return false;
    const _INTERPRET_EL_VALUE_TYPE kind = iDict->getLumoTypeMemberDefinitions().get(row(first)).interpretElementValue;
    return kind == INTERPRET_HL7_FIELD_SEPARATOR || kind == INTERPRET_HL7_ENCODING_CHARACTERS;
}

void CLumoWriterComplexNode::IdentifyDataStream()
{
    groupIndicator(!isInflexibleSeparationType());
    const PWFData& bytes = iFormatter->GetData(iTree);
    // The parse reads them in the message's code page: bytes it does not
    // map are refused here (0xC00015B1), as on an element that is not
    // binary, not written for the parse to fail on.
    const PWFData text = iFormatter->bytesAsText(bytes);
    iFormatter->WriteBitStreamData(bytes);
    // A service segment's content begins with its service string (UNA's
    // six characters, ISA's 103): the parse reads the bytes so, and so
    // takes the markup they set, or refuses them where too short to set it.
    // The write takes the same markup from here on, or refuses them too.
    const int32_t first = iTypeIndex >= 0 ? iDict->prf_getSMDTypeDefinition(iTypeIndex).firstMemberIndex : -1;
    if (first >= 0) {
        const _INTERPRET_EL_VALUE_TYPE kind = iDict->getLumoTypeMemberDefinitions().get(row(first)).interpretElementValue;
        if (kind == INTERPRET_EDIFACT_SERVICE_STRING || kind == INTERPRET_X12_SERVICE_STRING) {
            VornWstring value;
            if (!text.isNull() && text.getStringValue())
                value.assignInternal(text.getStringValue(), static_cast<unsigned int>(text.getStringLength()), 0);
            const auto nameOf = [this] { return VornWstring(iFormatter->GetTraceTagName(iTagIndex).c_str()); };
            if (iFormatter->UpdateFromServiceString(kind, value, nameOf)) UpdateMnemonicValues();
        }
    }
    endGroup(false);
}

void CLumoWriterComplexNode::outputSelfDefWarning()
{
    if (VornLog::iEffectiveLogFilter <= 0) return;
    const unsigned short* name = iTree ? iTree->getTagName() : nullptr;
    VornLog::FastUserTraceItem(this, "lumowritercomplexnode", __LINE__, "CLumoWriterComplexNode::outputSelfDefError",
                               VornLog::iDefaultLogSource, CP_LUMO_SELF_DEFINED_ELEMENT_WARNING, true)
        << "Self-defined element found in a separation type that cannot take self-defining elements."
        << (name ? VornWstring(name) : VornWstring()) << separationName(iSeparation) << VornLog::FastItem::end;
}

// --- children ------------------------------------------------------------------------------------

bool CLumoWriterComplexNode::OutputChild(_END_REASON& endReason, int memberIndex, int tagIndex, int typeIndex,
                                         bool absent)
{
    int32_t delimitersDue = 0;
    return OutputChild(endReason, memberIndex, tagIndex, typeIndex, absent, delimitersDue);
}

bool CLumoWriterComplexNode::OutputChild(_END_REASON& endReason, int memberIndex, int tagIndex, int typeIndex,
                                         bool absent, int32_t& delimitersDue)
{
    LevelRaise level(iFormatter);
    endReason = absent ? DIFFERENT_CHILD : NOT_ENDED;
    CLumoWriterNode* child = CreateOrSetupNode(absent, memberIndex, tagIndex, typeIndex);
    const int32_t minOccurs = child->getMinOccurs();
    const int32_t maxOccurs = child->getMaxOccurs();
    if (maxOccurs == 0) return false;
    const bool unbounded = maxOccurs == -1;
    const bool leaf = child != iChild.get();

    bool result = false;
    bool repeatDelimiter = false;
    bool extraAbsent = false;
    int64_t padTo = 0;
    const bool delimited = iSeparation == ALL_ELEMENTS_DELIMITED ||
                           (iSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED && !(leaf && child->getLength() != 0));
    if (delimited) {
        result = true;
        repeatDelimiter = true;
        extraAbsent = iSuppress;
        padTo = iSuppress || unbounded ? 0 : maxOccurs;
    } else if (iSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED) {
        result = maxOccurs != 1 && minOccurs != maxOccurs;
        extraAbsent = !result;
        padTo = minOccurs;
    } else if (iSeparation == FIXED_LENGTH || iSeparation == FIXED_LENGTH_AL3) {
        padTo = unbounded ? minOccurs : maxOccurs;
    } else {
        extraAbsent = true;
    }
    auto below = [&](int64_t i) { return unbounded || i < maxOccurs; };
    if (leaf && iSeparation == ALL_ELEMENTS_DELIMITED && iSuppress && iObserve && child->getLength() > 0 &&
        !iFormatter->AreConflictingSpecialStrings(iDelimiter, child->getRepeatingElementDelimiter()))
        extraAbsent = false;
    auto pushRepeatingElementDelimiter = [&]() {
        iFormatter->PushUncommittedSpecialString(child->getRepeatingElementDelimiter(), iSuppress);
    };

    // The delimiters of the members before this one that wrote nothing go
    // out before its first occurrence, present or absent, so that it keeps
    // its place. A member of which nothing at all is written (absent, and
    // no room to keep for it) passes them on: after the last member they
    // are not written.
    // They are held back at this node's level, as pushed before the member.
    const bool writesAnything = endReason == NOT_ENDED || padTo > 0 || (extraAbsent && below(0));
    if (writesAnything && delimitersDue > 0) {
        iFormatter->lowerLevel();
        for (; delimitersDue > 0; --delimitersDue) pushDelimiter();
        iFormatter->raiseLevel();
    }

    int64_t i = 0;
    if (endReason == NOT_ENDED) {
        while (below(i)) {
            if (repeatDelimiter && !iSuppress) {
                // Repeats before this one that the tree has no node for were
                // empty where they were read (an empty repeat sends nothing):
                // a level that keeps the delimiters of absent elements writes
                // them absent, so that this one keeps its place.
                const int64_t at = iTree->getRepeatIndex();
                // There the repeat index is the occurrence's place: one not
                // above the place written last (a copied occurrence, an index
                // set lower) would go to the next place, and it and the
                // repeats after it would read back at other indexes.
                if (at < 0)
                    VORN_THROW(VornParserException, this, "CLumoWriterComplexNode::OutputChild", CP_LUMO_WRITER_ERROR,
                               "A repeat index places its occurrence here: a negative one cannot be written",
                               iFormatter->GetTraceTagName(child->getTagIndex()), static_cast<long long>(at));
                if (i > 0 && at < i)
                    VORN_THROW(VornParserException, this, "CLumoWriterComplexNode::OutputChild", CP_LUMO_WRITER_ERROR,
                               "A repeat index places its occurrence here: one not above the repeat written before "
                               "it cannot be written",
                               iFormatter->GetTraceTagName(child->getTagIndex()), static_cast<long long>(at),
                               static_cast<long long>(i - 1));
                for (; i < at && (unbounded || i + 1 < maxOccurs); ++i) {
                    child->refreshMemberIterator();
                    child->WritePhantom(static_cast<int>(i));
                    iFormatter->ClearUncommittedSpecialStrings(iDelimiter);
                    pushRepeatingElementDelimiter();
                }
                child->refreshMemberIterator();
            }
            // Where the delimiters of absent elements are suppressed, the
            // parse ends an element's repeats at an empty one: a repeat
            // after it would read back as another element's value.
            // A composite repeat is empty where nothing below it writes.
            const bool empty = repeatDelimiter && iSuppress &&
                               (leaf ? writesNothing(child->getTagIndex()) : subtreeWritesNothing());
            child->Write(static_cast<int>(i));
            iFormatter->ClearUncommittedSpecialStrings(iDelimiter);
            ++i;
            if (!iTree->moveToNextSibling()) {
                endReason = NO_MORE_SIBLINGS;
                break;
            }
            if (!iFormatter->DoesItemHaveSameMemberPathPrefix(iTree)) {
                endReason = PATH_CHANGED;
                break;
            }
            if (iFormatter->isARepeat(iTree, child->getMemberIndex(), child->getTagIndex())) {
                if (empty)
                    VORN_THROW(VornParserException, this, "CLumoWriterComplexNode::OutputChild", CP_LUMO_WRITER_ERROR,
                               "An empty repeat ends its element's repeats where it is read: the repeats after it "
                               "cannot be written",
                               iFormatter->GetTraceTagName(child->getTagIndex()));
                if (repeatDelimiter) pushRepeatingElementDelimiter();
                child->refreshMemberIterator();
                continue;
            }
            endReason = DIFFERENT_CHILD;
            break;
        }
    }
    const bool phantoms = iSeparation != USE_DATA_PATTERN;
    if (extraAbsent && padTo <= i && below(i)) {
        if (repeatDelimiter && !absent) pushRepeatingElementDelimiter();
        child->refreshMemberIterator();
        if (phantoms) child->WritePhantom(static_cast<int>(i));
        iFormatter->ClearUncommittedSpecialStrings(iDelimiter);
        ++i;
    }
    for (; i < padTo; ++i) {
        if (repeatDelimiter && i != 0) pushRepeatingElementDelimiter();
        child->refreshMemberIterator();
        if (phantoms) child->WritePhantom(static_cast<int>(i));
        iFormatter->ClearUncommittedSpecialStrings(iDelimiter);
    }
    return result;
}

CLumoWriterNode* CLumoWriterComplexNode::CreateOrSetupNode(bool absent, int memberIndex, int tagIndex, int typeIndex,
                                                          size_t pathSize)
{
    static const char* const function = "CLumoWriterComplexNode::CreateOrSetupNode";
    // A member's node without a type of its own is a choice the parse read
    // as one block of bytes: a leaf of no type written as its bytes. Any
    // other data stream is prepared as any node of its member, and its value
    // written as its element takes it (each Write asks).
    const bool block = !absent && typeIndex == -1 && memberIndex != -1 && writesDataStream(pathSize);
    const CLumoDictionaryInfo* dict = iFormatter->GetDict();
    const CLumoWriterLeafKey key{dict, memberIndex, tagIndex, typeIndex, iSeparation, iObserve, block, absent};
    // A leaf prepared for the same key passed the checks below already.
    if (CLumoWriterLeafNode* kept = iLeaves->find(key)) {
        kept->setParent(this);
        kept->setTreeIterator(absent ? nullptr : iTree);
        return kept;
    }
    int32_t listType = typeIndex;
    if (iFormatter->IsItemListType(listType))
        VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_LIST_TYPE,
                   "Element is based on a list type. The Lumo format does not support list types.",
                   iFormatter->GetTraceTagName(tagIndex));
    if (iFormatter->IsUnion(tagIndex))
        VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_UNION_TYPE,
                   "Element is based on a Union type. The Lumo format does not support Union types.",
                   iFormatter->GetTraceTagName(tagIndex));
    const bool simple = typeIndex == -1 || dict->prf_getSMDTypeDefinition(typeIndex).GetLogicalType() != 0;
    if (simple) {
        // A self-defined element takes its tag from the tree node: it gets
        // the shared leaf, prepared every time.
        const bool undefined = isUndefined(memberIndex, tagIndex, typeIndex);
        CLumoWriterLeafNode& leaf = undefined ? iLeaves->shared() : iLeaves->take(key);
        leaf.setParent(this);
        leaf.setTreeIterator(absent ? nullptr : iTree);
        leaf.initializeData(memberIndex, tagIndex, typeIndex);
        leaf.initializeLeafData();
        leaf.populate([&] { leaf.PopulateLeafData(block, false, absent); });
        // A length taken from an earlier value differs from one use to the
        // next: such a leaf is prepared again each time.
        if (!undefined && (memberIndex == -1 ||
                           dict->getLumoTypeMemberDefinitions().get(row(memberIndex)).lengthReference == 0))
            iLeaves->markPrepared(key);
        return &leaf;
    }
    if (!iChild) {
        if (iDepth + 1 > MAX_NESTING)
            VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR,
                       "The message nests more deeply than the writer can follow",
                       iFormatter->GetTraceTagName(tagIndex), MAX_NESTING);
        iChild.reset(new (std::nothrow) CLumoWriterComplexNode(owner(), iFormatter, iLeaves));
        if (!iChild)
            VORN_THROW(VornParserException, this, function, CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory");
        iChild->iDepth = iDepth + 1;
    }
    iChild->setParent(this);
    iChild->setTreeIterator(absent ? nullptr : iTree);
    iChild->initializeData(memberIndex, tagIndex, typeIndex);
    iChild->initializeComplexData();
    iChild->populate([&] { iChild->PopulateComplexData(); });
    return iChild.get();
}
