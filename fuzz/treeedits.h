// A host's edits of a parsed tree, chosen by fuzz input: the edit mode of
// the round-trip targets. A host parses a message, changes its tree (sets a
// value of the element's own type or of any type, sets a data stream or a
// text holding the file's own markup, clears a value, duplicates, adds,
// copies, removes or renames a node, changes its kind or repeat index) and
// writes it; the write must read back as the tree it was given or fail with
// a numbered error.
//
// An edit-mode input is "EDIT", then EDIT_SCRIPT_BYTES bytes that choose the
// edits, then an input of the target's own form; a shorter input is no
// edit-mode input. Inputs that do not start so keep their meaning.
#ifndef TREEEDITS_H
#define TREEEDITS_H

#include "messagetree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes that choose the edits, read in order; 0 once used up.
class EditScript {
public:
    EditScript() = default;
    EditScript(const uint8_t* bytes, size_t size) : iBytes(bytes), iSize(size) {}
    unsigned byte() { return iAt < iSize ? iBytes[iAt++] : 0u; }
    // A number below n (n > 0), from one byte or, past 256, from two (the
    // high byte first): a choice k < n is the byte k, or the bytes k / 256
    // and k % 256.
    unsigned below(size_t n);

private:
    const uint8_t* iBytes = nullptr;
    size_t iSize = 0;
    size_t iAt = 0;
};

// Enough for three edits of the largest kind (an added node with a value).
constexpr size_t EDIT_SCRIPT_BYTES = 48;

// Whether data is an edit-mode input; when it is, script reads its edit
// bytes and rest, restSize are the input of the target's form after them.
bool splitEditInput(const uint8_t* data, size_t size, EditScript& script, const uint8_t*& rest, size_t& restSize);

// The input of the target's form as an edit-mode input with the given edit
// bytes (padded with zeros, or cut, to EDIT_SCRIPT_BYTES): for seeds.
std::string editInput(const std::string& script, const std::string& input);

// What an edit did to a node of the edited tree, for the write rules, which
// hold a difference to the nodes an edit touched.
enum EditTouch : unsigned {
    TOUCH_VALUE = 1u,      // given a value (a data stream too)
    TOUCH_CLEARED = 2u,    // its value taken away
    TOUCH_ADDED = 4u,      // new: added, or a node of a duplicate or a copy
    TOUCH_RENAMED = 8u,    // given another name, or none
    TOUCH_KIND = 16u,      // given another kind
    TOUCH_REPEAT = 32u,    // given another repeat index
    TOUCH_CHILDREN = 64u,  // a child added, duplicated, copied in or removed
};

// An edited tree: the tree, what the edits did to each of its nodes (by
// node number, in document order) and each edit as a line, for a finding's
// report.
struct EditedTree {
    MessageTree tree;
    std::vector<unsigned> touch;
    std::vector<std::string> edits;
};

// What became of an edit-mode input, for the shares of a run: its edited
// tree's write refused with a number the README lists; what it wrote
// compared node for node with the edited tree and found the same, or the
// same but for differences rules allowed at the nodes they are about; or
// excused, not compared in full: a parse failure a rule allows, a document
// of bytes written as they stand that the XML library does not read, or the
// rest of a level read as the parse resolves markup a service segment made
// ambiguous.
enum class EditOutcome { REFUSED, COMPARED, ALLOWED, EXCUSED };

// With VORN_EDIT_STATS naming a file, appends a line to it: the target, the
// outcome, the rules that allowed a difference, the length and FNV-1a hash
// of the input after the edit bytes (to tell an input that is still its
// sample) and its first 48 bytes in hexadecimal (to tell the sample it grew
// from). With VORN_EDIT_VERBOSE set, prints the edits and the outcome.
void recordEditOutcome(const char* target, const EditedTree& edited, const uint8_t* input, size_t size,
                       EditOutcome outcome, const std::string& rules);

// Copies tree into edited with one to three edits that script chooses. The
// copy keeps everything a node holds (worker information, embedded
// dictionaries) but for what an edit changes; an edit on a node that cannot
// take it (a sibling or the removal of the root) is left out.
void editTree(const MessageTree& tree, EditScript& script, EditedTree& edited);

#endif
