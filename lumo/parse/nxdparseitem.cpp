/*
 * Turns positions of a message model into pooled objects that read one element each and send its
 * events. The factory hands out an item, looks up the facts of its position and lets the item copy
 * what it needs; a complex item then passes its level to the shared separation object of its type,
 * a simple one its value to the shared simple type. Start events are held back until content turns
 * up, and then go out from the outermost unstarted ancestor inwards. An item's identity belongs to
 * the model iterator, so the iterator must stand on the right position when the item is set up.
 */
#include "nxdparseitem.h"

#include "fihandler.h"
#include "lumodictionarycontext.h"
#include "lumodictionaryinfo.h"
#include "nxddataelementseparation.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdparser.h"
#include "nxdsimpletype.h"
#include "textbufferreader.h"
#include "vornmessages.h"
#include "vornthrow.h"
#include "workerinfo.h"

#include <algorithm>

namespace {

// Room for n entries, grown by doubling (an exact reserve per new item would
// reallocate every time).
template <class V>
void growFor(V& v, size_t n)
{
    // With a capacity of 8 and n of 9 this reserves 16; from an empty vector and n of 1 it
    // reserves 1. It changes only the capacity, so the caller's later push cannot reallocate.
    if (v.capacity() < n) v.reserve(std::max(n, v.capacity() * 2));
}

// A walk up the parse items: nesting depth is the data's to choose, but
// chains are short, so a few stay on the stack and a deep one goes to the heap.
class ItemChain
{
public:
    void push(NXDComplexParseItem* item)
    {
        if (iCount < kOnStack) {
            iOnStack[iCount] = item;
        } else {
            // Runs once, at the ninth push: the eight items on the stack move over first, so the
            // heap vector holds the whole chain in push order and operator[] need only ask whether
            // it is empty.
            if (iOnHeap.empty()) iOnHeap.assign(iOnStack, iOnStack + kOnStack);
            iOnHeap.push_back(item);
        }
        ++iCount;
    }
    size_t size() const { return iCount; }
    NXDComplexParseItem* operator[](size_t i) const { return iOnHeap.empty() ? iOnStack[i] : iOnHeap[i]; }

private:
    static const size_t kOnStack = 8;
    NXDComplexParseItem* iOnStack[kOnStack];
    std::vector<NXDComplexParseItem*> iOnHeap;
    size_t iCount = 0;
};

// Without a reader the offset counts as 0, so an item can be set up before there is data to read.
int32_t readerOffset(const NXDParser* parser)
{
    const SpawnableTextBufferReader* reader = parser->getReader();
    return reader ? reader->iOffset : 0;
}

}  // namespace

// --- NXDParseItem ------------------------------------------------------------------

NXDParseItem::NXDParseItem(NXDParser* parser)
    : VornOwnedLogSource(parser ? parser->owner() : nullptr),
      iParser(parser),
      iFactory(parser ? &parser->getParseItemFactory() : nullptr),
      iParent(nullptr),
      iScanner(nullptr),
      iModelIterator(nullptr),
      iIdentity(nullptr),
      iLevel(-1),
      iFlags(0)
{
}

void NXDParseItem::internalError(const char* function, const char* text) const
{
    VORN_THROW(VornParserException, this, function, CP_LUMO_INTERNAL_ERROR, text);
}

// The identity is the iterator's own object, so the new index is seen by everyone who looks at
// that position, not just by this item.
void NXDParseItem::initializeRepeat(int repeat)
{
    if (iIdentity) iIdentity->setRepeatIndex(repeat);
}

// Gives an empty string while no position has been taken, so it can be used in tracing before the
// set-up is complete.
VornWstring NXDParseItem::getTraceName() const
{
    if (!iIdentity) return VornWstring();
    return iParser->getModelInterface().GetTraceName(*iIdentity);
}

NXDModelInterface& NXDParseItem::getModelInterface() const { return iParser->getModelInterface(); }

// --- NXDComplexParseItem ----------------------------------------------------------------

NXDComplexParseItem::NXDComplexParseItem(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                                         NXDModelIterator* iterator)
    : NXDParseItem(parser),
      iStartOffset(0),
      iZeroLengthOffset(-1)
{
    initialize(parent, scanner, iterator);
}

void NXDComplexParseItem::initialize(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator)
{
    // A pooled item still carries the facts of its last use. Clearing these two first means that a
    // throw from the common part leaves no old type or separation behind.
    iLevelFacts.typeOfParseItem = nullptr;
    iLevelFacts.separationKind = nullptr;
    NXDParseItem::initialize(parent, scanner, iterator);

    // The level's part of the facts, in one copy.
    iLevelFacts = iParser->getParseItemFactory().factsOf(*iParser, *iIdentity);
    checkFactsAndStart();
}

// The facts must be those of the position the iterator now stands on, as nothing here compares
// them. Only their NXDLevelFacts part is copied, so the reference need not outlive the call.
void NXDComplexParseItem::setUpForChild(NXDComplexParseItem& parent, const NXDPositionFacts& facts)
{
    placeUnder(parent);
    iLevelFacts = facts;
    checkFactsAndStart();
}

// Shared by both set-up paths, which is why errors from a child's set-up also name initialize. The
// item factories give null for a kind they do not know, and this is where that becomes an
// exception, before the level is parsed.
void NXDComplexParseItem::checkFactsAndStart()
{
    static const char* const function = "NXDComplexParseItem::initialize";
    if (!iLevelFacts.typeOfParseItem) internalError(function, "Invalid _typeOfParseItem");
    if (!iLevelFacts.separationKind) internalError(function, "Invalid _dataElementSeparation");
    iStartOffset = readerOffset(iParser);
    // -1 means that no offset has been noted yet. The list is emptied too because the item may
    // come from the pool with entries of an earlier level.
    iZeroLengthOffset = -1;
    iZeroLengthMembers.clear();
}

void NXDComplexParseItem::initializeRepeat(int repeat)
{
    startRepeat(repeat, readerOffset(iParser));
}

// Only the latest offset is remembered. Member 3 at offset 40 gives true, member 5 at 40 gives
// true, member 3 at 40 again gives false; at offset 41 the list starts afresh and member 3 gives
// true once more.
bool NXDComplexParseItem::noteZeroLengthMatch(int32_t memberIndex, int32_t offset)
{
    if (offset != iZeroLengthOffset) {
        iZeroLengthOffset = offset;
        iZeroLengthMembers.clear();
    }
    if (std::find(iZeroLengthMembers.begin(), iZeroLengthMembers.end(), memberIndex) != iZeroLengthMembers.end())
        return false;
    iZeroLengthMembers.push_back(memberIndex);
    return true;
}

// The separation object is shared and const, so whatever changes while the level is read has to
// live in the item passed to it.
void NXDComplexParseItem::parseFirst() { iLevelFacts.separationKind->parseFirst(*this); }

void NXDComplexParseItem::parseNext(MarkupIdentifier& markup) { iLevelFacts.separationKind->parseNext(*this, markup); }

// Expects a parent that is neither started nor the member-path root; startItem checks this before
// the call, and iParent is used here without a null test.
void NXDComplexParseItem::startAncestors()
{
    // Most often the parent alone is unstarted (an element whose first
    // repetition gets its first value).
    NXDComplexParseItem* const grandparent = iParent->iParent;
    if (!grandparent || grandparent->hasFlag(HOST_NODE_STARTED) || grandparent->hasFlag(MEMBER_PATH_ROOT)) {
        iParent->iLevelFacts.typeOfParseItem->start(*iParent);
        iParent->setFlag(HOST_NODE_STARTED);
        return;
    }
    // The unstarted ancestors below the member-path root, walked up first
    // and started outermost first, so the events arrive in document order.
    // A loop: nesting depth is the data's to choose.
    ItemChain chain;
    // Stops at the first started ancestor, since those above it were dealt with when it was
    // started. For D in C in B in A, with A started, the chain is C, B, and the loop below starts
    // B and then C.
    for (NXDComplexParseItem* p = iParent; p && !p->hasFlag(HOST_NODE_STARTED) && !p->hasFlag(MEMBER_PATH_ROOT);
         p = p->iParent) {
        chain.push(p);
    }
    for (size_t i = chain.size(); i-- > 0;) {
        chain[i]->iLevelFacts.typeOfParseItem->start(*chain[i]);
        // Set once the start call has returned, so that a later value under the same ancestor does
        // not send its start events again.
        chain[i]->setFlag(HOST_NODE_STARTED);
    }
}

void NXDComplexParseItem::updateTMMForServiceString(NXDParseItem& origin)
{
    // Drops bottom-up, registers top-down; the chain stops below the
    // member-path root. A loop for the same reason as startItem.
    ItemChain chain;
    // This level goes in without a test of its own flag: the caller has to make sure that it is
    // not the member-path root.
    chain.push(this);
    for (NXDComplexParseItem* p = this; p->iParent && !p->iParent->hasFlag(MEMBER_PATH_ROOT); p = p->iParent) {
        chain.push(p->iParent);
    }
    // Two full passes are needed: all the levels are taken out of the matcher before the first is
    // put back, so old and new markups of the chain are never registered side by side.
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i]->iLevelFacts.separationKind->removeFromTMMForServiceString(*chain[i]);
    }
    for (size_t i = chain.size(); i-- > 0;) {
        // A level is registered with the child through which the service string was reached. With
        // the chain C, B, A, level A gets B, B gets C, and C, the innermost, gets the origin item
        // itself.
        NXDParseItem& child = i == 0 ? origin : static_cast<NXDParseItem&>(*chain[i - 1]);
        chain[i]->iLevelFacts.separationKind->addToTMMForServiceString(*chain[i], child);
    }
}

// --- NXDSimpleParseItem -------------------------------------------------------------------

NXDSimpleParseItem::NXDSimpleParseItem(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                                       NXDModelIterator* iterator)
    : NXDParseItem(parser), iSimpleType(nullptr)
{
    initialize(parent, scanner, iterator);
}

void NXDSimpleParseItem::initialize(NXDComplexParseItem* parent, NXDScanner* scanner, NXDModelIterator* iterator)
{
    setUp(parent, scanner, iterator, iParser->getParseItemFactory());
}

// Unlike the overloads that take a value, this one does not start the parent itself: nothing has
// been read yet at this point.
void NXDSimpleParseItem::parseFirst() { iSimpleType->parse(*this); }

void NXDSimpleParseItem::parseFirst(const VornWstring& text)
{
    // The value's event must come inside its parent, so the parent's start, and that of its own
    // unstarted ancestors, goes out before the simple type sees the text.
    startParent();
    iSimpleType->parse(*this, text);
}

void NXDSimpleParseItem::parseFirst(const UnitSpan& text)
{
    startParent();
    iSimpleType->parse(*this, text);
}

void NXDSimpleParseItem::parseFirst(const PWFData& value)
{
    startParent();
    iSimpleType->parse(*this, value);
}

void NXDSimpleParseItem::parseFirst(const VornWstring& text, const VornWstring& name)
{
    VornLog::FastDebugTraceItem(this, "NXDSimpleParseItem::parseFirst", VornLog::isActive(VornLog::DebugTrace))
        << "NXDSimpleParseItem::parseFirst() element name = " << name << VornLog::FastItem::end;
    startParent();
    iSimpleType->parse(*this, text, name);
}

// A simple element has no children, so there is nothing to continue after a markup.
void NXDSimpleParseItem::parseNext(MarkupIdentifier&) {}

// Cheap to call for each value: after the first one the parent carries HOST_NODE_STARTED and the
// test fails at once.
void NXDSimpleParseItem::startParent()
{
    if (iParent && !iParent->hasFlag(HOST_NODE_STARTED) && !iParent->hasFlag(MEMBER_PATH_ROOT)) iParent->startItem();
}

void NXDSimpleParseItem::updateTMMForServiceString()
{
    if (iParent && !iParent->hasFlag(MEMBER_PATH_ROOT)) iParent->updateTMMForServiceString(*this);
}

// --- NXDParseItemFactory ---------------------------------------------------------------------

NXDParseItemFactory::NXDParseItemFactory(const VornNamedLogSource* owner) : VornOwnedLogSource(owner) {}

// The last created first.
NXDParseItemFactory::~NXDParseItemFactory()
{
    while (!iAll.empty()) iAll.pop_back();
}

// The new item goes straight to the caller as in use; it reaches a free list only through release
// or reclaimAll.
NXDParseItem* NXDParseItemFactory::makeInstance(NXDParser* parser, NXDComplexParseItem* parent, NXDScanner* scanner,
                                                NXDModelIterator* iterator, PARSEITEMFORMAT format)
{
    if (format == PARSE_ITEM_SIMPLE) {
        // Both vectors grow before the item is made. The emplace_back then cannot fail on a
        // reallocation and lose the new object, and the free list has room for the item when it
        // comes back. Counting the items of both formats makes that room ample.
        growFor(iAll, iAll.size() + 1);
        growFor(iFreeSimple, iAll.size() + 1);
        iAll.emplace_back(new NXDSimpleParseItem(parser, parent, scanner, iterator));
        return iAll.back().get();
    }
    if (format == PARSE_ITEM_COMPLEX) {
        growFor(iAll, iAll.size() + 1);
        growFor(iFreeComplex, iAll.size() + 1);
        iAll.emplace_back(new NXDComplexParseItem(parser, parent, scanner, iterator));
        return iAll.back().get();
    }
    return nullptr;
}

// The cast holds because the format passed decides the class made. The new item looks up its facts
// itself, so a caller's facts reference should not be relied on after this path, as factsOf may
// run again.
NXDSimpleParseItem* NXDParseItemFactory::makeSimpleInstance(NXDComplexParseItem& parent)
{
    return static_cast<NXDSimpleParseItem*>(makeInstance(parent.getParser(), &parent, parent.getScanner(),
                                                         parent.getModelIterator(), PARSE_ITEM_SIMPLE));
}

NXDComplexParseItem* NXDParseItemFactory::makeComplexInstance(NXDComplexParseItem& parent)
{
    return static_cast<NXDComplexParseItem*>(makeInstance(parent.getParser(), &parent, parent.getScanner(),
                                                          parent.getModelIterator(), PARSE_ITEM_COMPLEX));
}

const NXDPositionFacts& NXDParseItemFactory::readFacts(NXDParser& parser, const NXDItemIdentity& id)
{
    const CLumoDictionaryInfo* d = id.getDictionary();
    const CLumoDictionaryInfo* descriptor = parser.getDescriptor();
    // Entries are kept for the parser's descriptor only: a position of an
    // embedded message's own descriptor is read each time.
    if (descriptor) iFacts.use(descriptor);
    NXDPositionFacts& f = iFacts.slot(descriptor, id);
    const NXDModelInterface& model = parser.getModelInterface();
    // The three rows are optional and fill only their own fields. Without a tag row nothing here
    // sets the kind, whose default is a group.
    const bool tag = NXDModelInterface::isTagPresent(id);
    const bool type = NXDModelInterface::isTypePresent(id);
    const bool member = NXDModelInterface::isMemberPresent(id);
    if (tag) {
        const prf_SMD_TAG_DEFINITION& element = d->prf_getSMDTagDefinition(id.getTagIndex());
        f.kind = element.tagClass == kMessageTagClass ? PARSE_ITEM_MESSAGE : PARSE_ITEM_ELEMENT;
        f.simple = element.tagClass == kSimpleElementTagClass;
        f.elementId = element.id;
    }
    if (type) {
        // The Lumo rows are made one for each type row when the descriptor
        // loads, so the index is in range for both.
        const prf_SMD_TYPE_DEFINITION& row = d->prf_getSMDTypeDefinition(id.getTypeIndex());
        f.typeRow = &d->getLumoTypeDefinitions()[static_cast<size_t>(id.getTypeIndex())];
        f.typeFlags = row.flags;
        f.logicalType = row.GetLogicalType();
        f.separation = f.typeRow->dataElementSeparation;
        f.composition = row.composition;
        // A logical type other than 0 makes the position simple even if its tag row did not, or if
        // it has no tag row at all.
        if (f.logicalType != 0) f.simple = true;
        // An empty value is not enough: a markup that names a service string may be empty now and
        // get a value later in the message, so it does not count as absent.
        const auto absent = [](const MarkupString& m) { return !m.containsSSValue() && m.getValue().length() == 0; };
        f.noIndicator = absent(f.typeRow->groupIndicator);
        f.noTerminator = absent(f.typeRow->groupTerminator);
        f.noDelimiter = absent(f.typeRow->delimiter);
        f.plainStart = f.noIndicator && f.noTerminator && f.noDelimiter && row.baseTypeIndex < 0;
    }
    if (member) {
        const prf_SMD_TYPEMEMBER_DEFINITION& row = d->prf_getSMDTypeMemberDefinition(id.getMemberIndex());
        f.maxOccurs = row.maxOccurs;
        f.memberId = row.memberId;
        f.unbounded = f.maxOccurs == -1;
    }
    f.links = NXDModelInterface::memberLinks(id);
    f.hasTag = model.GetTag(id).length() > 0;
    f.physicalType = model.GetPhysicalType(id);
    // Null results are not refused here, because a position needs only some of these objects: a
    // complex item checks its type of parse item and separation, a simple item its simple type,
    // when they take the facts.
    f.typeOfParseItem = parser.getTypeOfParseItemFactory().getInstance(f.kind);
    f.separationKind = parser.getDataElementSeparationFactory().getInstance(f.separation);
    f.simpleType = parser.getSimpleTypeFactory().getInstance(f.logicalType);
    if (f.logicalType == LT_STRING && f.physicalType != 1) {
        // Read here, so that a level need not look them up for every field.
        const NXDValueFacts& value = parser.getSimpleTypeFactory().factsOf(descriptor, id);
        f.plainString = value.textAsItStands;
        f.plainData = value.base || !value.tagged;
    }
    if (member && d == descriptor) {
        // Asked of kept entries only (a chain level's member is one).
        f.chainQuickRed = (f.typeFlags & 6) == 0 && f.links;
        f.chainText = f.links && f.maxOccurs == -1 && f.logicalType == LT_STRING && f.physicalType != 1;
    }
    // Comes after the other reads because it tests fields filled above, among them kind, links,
    // plainStart and typeRow.
    if (type && member && f.links && d == descriptor) readChainFacts(f, id);
    // Set last, so that a read cut short by an exception does not get as far as marking the entry
    // as read.
    f.known = true;
    return f;
}

// Leaves chainLevel unset at the first condition that fails, and the level is then read the
// general way. The type row is used without a null test, so the caller must have found a type.
void NXDParseItemFactory::readChainFacts(NXDPositionFacts& f, const NXDItemIdentity& id) const
{
    const CLumoDictionaryInfo* d = id.getDictionary();
    // Only a kept entry: the chain reader follows entries from one to the
    // next while they are kept.
    if (&f != iFacts.entry(d, id.getMemberIndex())) return;
    if (f.kind != PARSE_ITEM_ELEMENT || f.simple || f.separation != ALL_ELEMENTS_DELIMITED || !f.plainStart ||
        f.composition == 2 || (f.typeFlags & 6) != 0 || f.typeRow->observeElementLength)
        return;
    // The type's one member: its first member row, flagged last.
    const LumoMemberLinks* own = f.links;
    const LumoMemberLinks* child = own->firstChild >= 0 ? d->getMemberLinks(own->firstChild) : nullptr;
    // A first child that is also the last sibling is the type's only member. It must repeat
    // without bound and need neither a bitstream test nor skipped line breaks.
    if (!child || !child->row || !child->lumo || child->lastSibling != own->firstChild ||
        (child->row->flags & 2) == 0 || child->row->maxOccurs != -1 ||
        child->lumo->bitstreamTest != NO_BITSTREAM_TEST || child->lineBreaksSkipped)
        return;
    // The member's own facts may not have been read yet; only the address of its entry is kept
    // here, so a user has to check that the entry is known.
    f.chainMember = iFacts.entry(d, own->firstChild);
    if (!f.chainMember) return;
    f.chainLinks = child;
    // Set only when the member's entry and links are both in place, so a chain level has neither
    // of them null.
    f.chainLevel = true;
    f.chainOfLevels =
        child->positionType >= 0 && d->prf_getSMDTypeDefinition(child->positionType).GetLogicalType() == 0;
}

// Precondition: nobody holds an item any more, since those still in use are put on the free lists
// as well.
void NXDParseItemFactory::reclaimAll()
{
    // Emptied first, as items already free would otherwise be listed twice and handed to two
    // users. The lists keep the room reserved when the items were made, so refilling them does not
    // allocate.
    iFreeSimple.clear();
    iFreeComplex.clear();
    for (const std::unique_ptr<NXDParseItem>& item : iAll) {
        item->iFree = true;
        if (auto* simple = dynamic_cast<NXDSimpleParseItem*>(item.get())) {
            iFreeSimple.push_back(simple);
        } else if (auto* complex = dynamic_cast<NXDComplexParseItem*>(item.get())) {
            iFreeComplex.push_back(complex);
        }
    }
}

// --- types of parse item ---------------------------------------------------------------------

void NXDTypeOfParseItem::startOther(NXDComplexParseItem&) const {}
void NXDTypeOfParseItem::endOther(NXDComplexParseItem&) const {}

// The message opens before its content and endOther closes them in reverse, so the two must be
// changed together to keep the events nested.
void NXDMessageType::startOther(NXDComplexParseItem& item) const
{
    const NXDItemIdentity& id = *item.getIdentity();
    FIHandler& sink = item.getParser()->sink();
    sink.startMessage(WorkerInfoPtr::defaultWIP);
    int32_t elementId = item.getElementId();
    sink.startMessageContent(elementId, 6, WorkerInfoPtr::defaultWIP, -1, id.getTypeIndex(), id.getTagIndex(),
                             id.getMemberIndex());
}

void NXDMessageType::endOther(NXDComplexParseItem& item) const
{
    FIHandler& sink = item.getParser()->sink();
    sink.endMessageContent(item.getElementId(), WorkerInfoPtr::defaultWIP);
    sink.endMessage(WorkerInfoPtr::defaultWIP);
}

NXDTypeOfParseItemFactory::NXDTypeOfParseItemFactory(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner), iElement(nullptr), iMessage(nullptr), iGroup(nullptr)
{
    // The first two objects stay in local owners until the third exists. If a later allocation
    // throws, the factory's destructor does not run, and raw members would leak what was already
    // made.
    std::unique_ptr<NXDElementType> element(new NXDElementType(owner));
    std::unique_ptr<NXDMessageType> message(new NXDMessageType(owner));
    iGroup = new NXDGroupType(owner);
    iElement = element.release();
    iMessage = message.release();
}

NXDTypeOfParseItemFactory::~NXDTypeOfParseItemFactory()
{
    delete iElement;
    delete iMessage;
    delete iGroup;
}

// The instances are shared by all items of a kind and owned by this factory, so callers must not
// delete them or use them after it has gone.
const NXDTypeOfParseItem* NXDTypeOfParseItemFactory::getInstance(PARSEITEMTYPE type) const
{
    switch (type) {
    case PARSE_ITEM_ELEMENT: return iElement;
    case PARSE_ITEM_MESSAGE: return iMessage;
    case PARSE_ITEM_GROUP: return iGroup;
    }
    return nullptr;
}
