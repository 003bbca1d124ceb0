// The write walk's one cursor over the host's message tree: the tree
// iterator, the member id of its node read once per move, and the member ids
// of the nodes above it, kept as the walk goes down and up. The walk asks
// for a node's member id and compares a node's member path with the one it
// expects for every field; with the cursor neither needs a call into the
// host's tree beyond the move itself, nor a walk up to the root.
//
// Every move of the write walk goes through the cursor, so that what it
// keeps stays the node's. Copies of iterator() can be moved freely.
#ifndef QUILLWRITECURSOR_H
#define QUILLWRITECURSOR_H

#include "fitreeiterator.h"

#include <cstdint>
#include <vector>

class QuillWriteCursor {
public:
    // On at's node (null: no tree); the member ids above it are read once.
    void reset(const FITreeIterator& at)
    {
        iAt = at;
        ++iAboveVersion;
        iAbove.clear();
        FITreeIterator up = at;
        while (up.moveToParent()) iAbove.push_back(up.getMemberId());
        std::vector<int32_t>(iAbove.rbegin(), iAbove.rend()).swap(iAbove);
        read();
    }

    bool isNull() const { return iAt.isNull(); }
    const FITreeIterator& iterator() const { return iAt; }

    // The moves of FITreeIterator: true when the cursor moved, false (and
    // the position unchanged) when there is no such node.
    bool moveToFirstChild()
    {
        // The walk goes into a node's children only to write the node: one
        // without a value of its own goes out as what it holds.
        iAt.markNodeWritten();
        const int32_t id = iMemberId;
        if (!iAt.moveToFirstChild()) return false;
        ++iAboveVersion;
        iAbove.push_back(id);
        read();
        return true;
    }
    bool moveToNextSibling()
    {
        if (!iAt.moveToNextSibling()) return false;
        read();
        return true;
    }
    bool moveToPreviousSibling()
    {
        if (!iAt.moveToPreviousSibling()) return false;
        read();
        return true;
    }
    // To sibling, a node with the same parent as the cursor's (an iterator
    // the walk kept from a move along this row of siblings).
    void moveToSibling(const FITreeIterator& sibling)
    {
        iAt = sibling;
        read();
    }
    bool moveToParent()
    {
        if (!iAt.moveToParent()) return false;
        ++iAboveVersion;
        if (iAbove.empty()) {
            read();
        } else {
            iMemberId = iAbove.back();
            iAbove.pop_back();
            iPartialKnown = false;
        }
        return true;
    }

    // The node's member id (1 or more: a dictionary member; 0 for a null
    // cursor), without a call into the tree.
    int32_t getMemberId() const { return iMemberId; }
    // The member ids of the nodes above, the root's first.
    const std::vector<int32_t>& above() const { return iAbove; }
    // Which nodes stand above the cursor's: a number that changes whenever
    // they do (a move down or up, a reset) and never comes back, so that
    // what was found about them holds while it stays the same.
    uint64_t aboveVersion() const { return iAboveVersion; }
    // A node that stands for a member: a member id of 1 or more, or members
    // left out above it.
    bool isMemberNode()
    {
        if (iMemberId >= 1) return true;
        if (!iPartialKnown) {
            iHasPartial = !iAt.getPartialMemberPath().empty();
            iPartialKnown = true;
        }
        return iHasPartial;
    }

    // What the node holds, as FITreeIterator's members of the same names.
    int32_t getTagId() const { return iAt.getTagId(); }
    int32_t getTypeIndex() const { return iAt.getTypeIndex(); }
    int32_t getCategory() const { return iAt.getCategory(); }
    int32_t getRepeatIndex() const { return iAt.getRepeatIndex(); }
    const unsigned short* getTagName() const { return iAt.getTagName(); }
    const std::vector<FIPartialMember>& getPartialMemberPath() const { return iAt.getPartialMemberPath(); }
    // The walk takes a node's value only to write it, and the host counts it
    // written here.
    const PWFData& getData() const
    {
        iAt.markValueWritten();
        return iAt.getData();
    }
    bool isBitStream() const { return iAt.isBitStream(); }

private:
    void read()
    {
        iMemberId = iAt.getMemberId();
        iPartialKnown = false;
    }

    FITreeIterator iAt;
    std::vector<int32_t> iAbove;
    uint64_t iAboveVersion = 1;
    int32_t iMemberId = 0;
    bool iPartialKnown = false;
    bool iHasPartial = false;
};

#endif
