/*
 * Out-of-line half of the model iterator: the paths its inline moves take when tracing is on or
 * when a member's links cannot answer, plus the text that names a position in trace records. A
 * traced move writes an entry record, runs the same untraced step the inline path would use, then
 * writes an exit record, so both paths change the stack alike. Positions come from the factory,
 * sit on the stack while they are part of the path, and go back to the factory when the iterator
 * is reset or destroyed. The path text is rebuilt from the whole stack each time it is asked for.
 */
#include "nxdmodeliterator.h"

#include "lumodictionaryinfo.h"
#include "nxdmodelinterface.h"

#include <algorithm>

namespace {

VornWstring constText(const wchar_t* text) { return convertString(text); }

// Fixed trace words, converted once and then copied, so that naming a path entry needs no
// conversion from wide text.
struct TraceTexts {
    VornWstring marker = constText(L"FIRST_CHILD_MARKER");
    VornWstring choice = constText(L"CHOICE");
    VornWstring unorderedSet = constText(L"UNORDEREDSET");
    VornWstring sequence = constText(L"SEQUENCE");
    VornWstring message = constText(L"MESSAGE");
    VornWstring group = constText(L"GROUP");
    VornWstring openDefined = constText(L"OPENDEFINED_");
    VornWstring openElement = constText(L"OPEN_ELEMENT");
    VornWstring slash = constText(L"/");
};

const TraceTexts& texts()
{
    // Built on the first call, not at program start, so the conversions run only once some trace
    // name is wanted.
    static const TraceTexts t;
    return t;
}

}  // namespace

NXDModelIterator::NXDModelIterator(const VornNamedLogSource* owner, NXDItemIdentityFactory* factory,
                                   NXDModelInterface* modelInterface, NXDItemIdentity* startPosition)
    : VornOwnedLogSource(owner), iFactory(factory), iModelInterface(modelInterface)
{
    // Gives the stack spare capacity from the start: the quick first-child move refuses when size
    // equals capacity, which an unreserved empty vector would hit at once.
    iStack.reserve(16);
    if (startPosition) iStack.push_back(startPosition);
}

NXDModelIterator::NXDModelIterator(NXDModelIterator& other)
    : VornOwnedLogSource(nullptr), iFactory(other.iFactory), iModelInterface(other.iModelInterface)
{
    iStack.reserve(16);
}

NXDModelIterator::~NXDModelIterator()
{
    while (!iStack.empty()) {
        NXDItemIdentity* top = iStack.back();
        iStack.pop_back();
        iFactory->release(top);
    }
}

// Reads the path from the stack as it stands, so the entry record shows the position before the
// move and the exit record the one after it, for example /M and then /M/SEQUENCE.
void NXDModelIterator::writeMoveRecord(const char* function, bool entry, bool result) const
{
    if (entry)
        VornLog::FastDebugEntryItem(this, function, true) << getTraceFullPath() << VornLog::FastItem::end;
    else
        VornLog::FastDebugExitItem(this, function, true) << result << getTraceFullPath() << VornLog::FastItem::end;
}

NXDItemIdentity* NXDModelIterator::getCopyOfCurrentPosition()
{
    return iStack.empty() ? nullptr : iFactory->getCopy(*iStack.back());
}

NXDItemIdentity* NXDModelIterator::getCopyOfParentPosition(int numberOfLevels)
{
    NXDItemIdentity* entry = getParentPosition(numberOfLevels);
    return entry ? iFactory->getCopy(*entry) : nullptr;
}

// Called when size equals capacity. A capacity of 16 becomes 32; the minimum of 16 covers a
// capacity of 0, which doubling would leave at 0.
void NXDModelIterator::growStack() { iStack.reserve(std::max<size_t>(16, iStack.capacity() * 2)); }

bool NXDModelIterator::moveToFirstChildTraced()
{
    static const char* const function = "NXDModelIterator::moveToFirstChild";
    traceMove(function, true);
    const bool moved = pushFirstChild();
    traceMove(function, false, moved);
    return moved;
}

// Goes through the type row because the current type may differ from the one the member's links
// describe, as after a step to a base type; the links' first child would then belong to another
// type.
bool NXDModelIterator::pushFirstChildByRow(const LumoMemberLinks*& moved)
{
    const NXDItemIdentity* current = getCurrentPosition();
    if (!current || !NXDModelInterface::isTypePresent(*current)) return false;
    const CLumoDictionaryInfo* dictionary = current->getDictionary();
    const int32_t first = dictionary->prf_getSMDTypeDefinition(current->getTypeIndex()).firstMemberIndex;
    if (!NXDModelInterface::isMemberIndexPresent(dictionary, first)) return false;
    // Must come before the new position is made: if growing the stack threw afterwards, nothing
    // would own that position.
    roomForOneMore();
    iStack.push_back(NXDModelInterface::newMemberPosition(*iFactory, dictionary, first));
    moved = dictionary->getMemberLinks(first);
    return true;
}

// Meant to be called repeatedly with the same flag. With maximum occurrences 0, 0, 1, the first
// call pushes the first member, steps twice and stops on the third; the next call finds no
// sibling, pops the level and returns false. Without a first member nothing was pushed, so nothing
// is popped and the flag stays true.
bool NXDModelIterator::moveToOccurringMember(bool& first)
{
    // The member moved to, through its links, which the move hands over.
    const LumoMemberLinks* links;
    if (first) {
        if (!moveToFirstChild(links)) return false;
        first = false;
    } else if (!moveToNextSibling(links)) {
        moveToParent();
        return false;
    }
    for (;;) {
        const NXDItemIdentity& position = *getCurrentPosition();
        // Null links mean the row has to be read directly; a position that is no member counts as
        // 1 and so is not passed over.
        const int32_t occurs = links                                         ? links->row->maxOccurs
                               : NXDModelInterface::isMemberPresent(position) ? position.getDictionary()
                                                                                   ->prf_getSMDTypeMemberDefinition(
                                                                                       position.getMemberIndex())
                                                                                   .maxOccurs
                                                                             : 1;
        if (occurs != 0) return true;
        if (!moveToNextSibling(links)) {
            moveToParent();
            return false;
        }
    }
}

bool NXDModelIterator::isLastChildByRow(const NXDItemIdentity& current) const
{
    // Checked first because the member index is used to pick the row, and coded or absent indexes
    // name none.
    if (!NXDModelInterface::isMemberPresent(current)) return false;
    return (current.getDictionary()->prf_getSMDTypeMemberDefinition(current.getMemberIndex()).flags & 2) != 0;
}

bool NXDModelIterator::moveToNextSiblingTraced()
{
    static const char* const function = "NXDModelIterator::moveToNextSibling";
    traceMove(function, true);
    const bool moved = stepToNextSibling();
    traceMove(function, false, moved);
    return moved;
}

// Two pops, one for the open content and one for the member below it: depth 3 becomes 1. From
// depth 2 the second pop is refused, so the result is false with the open entry already removed.
bool NXDModelIterator::popOpenToParent()
{
    static const char* const function = "NXDModelIterator::moveToParent";
    if (!moveToParentInner()) return false;
    VornLog::FastDebugTraceItem(this, function, VornLog::isActive(VornLog::DebugTrace))
        << "Leaving open or open-defined content - moving up past the member it follows" << VornLog::FastItem::end;
    return moveToParentInner();
}

bool NXDModelIterator::moveToParentTraced()
{
    static const char* const function = "NXDModelIterator::moveToParent";
    traceMove(function, true);
    const bool moved = popToParent();
    traceMove(function, false, moved);
    return moved;
}

void NXDModelIterator::moveToChildTraced(NXDItemIdentity* newPosition)
{
    static const char* const function = "NXDModelIterator::moveToChild";
    traceMove(function, true);
    if (newPosition) iStack.push_back(newPosition);
    traceMove(function, false, newPosition != nullptr);
}

void NXDModelIterator::moveToFirstChildMarker()
{
    static const char* const function = "NXDModelIterator::moveToFirstChildMarker";
    traceMove(function, true);
    const NXDItemIdentity* current = getCurrentPosition();
    if (current) {
        // Growing may move the stack's slots, but current points at the identity itself and stays
        // valid for the reads below.
        roomForOneMore();
        iStack.push_back(iFactory->getInstance(current->getDictionary(), -1, current->getTypeIndex(),
                                               NXD_FIRST_CHILD_MARKER, -1));
    }
    traceMove(function, false, current != nullptr);
}

bool NXDModelIterator::moveToBaseTypeChildTraced()
{
    static const char* const function = "NXDModelIterator::moveToBaseTypeChild";
    traceMove(function, true);
    const bool moved = pushBaseTypeChild();
    traceMove(function, false, moved);
    return moved;
}

// Prefers the model's name for the position and falls back on a word for the type's composition
// when that name is empty.
VornWstring NXDModelIterator::getTraceName(int i) const
{
    const NXDItemIdentity* id = getParentPosition(i);
    if (!id) return VornWstring();
    const TraceTexts& t = texts();
    // Tested before the model is asked, since the marker carries the type of the position below it
    // and would otherwise be named after that type.
    if (id->getMemberIndex() == NXD_FIRST_CHILD_MARKER) return t.marker;
    VornWstring result = iModelInterface->GetTraceName(*id);
    if (result.length() == 0) {
        const int32_t composition = NXDModelInterface::isTypePresent(*id)
                                        ? id->getDictionary()->prf_getSMDTypeDefinition(id->getTypeIndex()).composition
                                        : -1;
        // Both 5 and 6 read as SEQUENCE; an absent type arrives as -1 and, like any unlisted
        // value, becomes GROUP.
        switch (composition) {
        case 2: result = t.choice; break;
        case 4: result = t.unorderedSet; break;
        case 5:
        case 6: result = t.sequence; break;
        case 7: result = t.message; break;
        default: result = t.group; break;
        }
    }
    // The prefix goes on whichever name was found: F gives OPENDEFINED_F, a nameless composition 5
    // gives OPENDEFINED_SEQUENCE. A plain open element drops the name altogether.
    if (id->getMemberIndex() == NXD_OPEN_DEFINED_ELEMENT) return t.openDefined + result;
    if (id->getMemberIndex() == NXD_OPEN_ELEMENT) return t.openElement;
    return result;
}

VornWstring NXDModelIterator::getTraceFullPath() const
{
    VornWstring path;
    // Entry 0 is the top, so counting down from depth - 1 writes the bottom first; an empty stack
    // gives an empty path.
    for (int i = getDepth() - 1; i >= 0; --i) {
        path.append(texts().slash);
        path.append(getTraceName(i));
    }
    return path;
}

void NXDModelIterator::reset(NXDItemIdentity* startPosition)
{
    // Popping keeps the vector's capacity, so the next message starts with the room the deepest
    // earlier one needed.
    while (!iStack.empty()) {
        NXDItemIdentity* top = iStack.back();
        iStack.pop_back();
        iFactory->release(top);
    }
    // Shared entries are recognised by address alone; an old address left here could match a later
    // position and keep it from being given back.
    iShared = nullptr;
    if (startPosition) iStack.push_back(startPosition);
}
