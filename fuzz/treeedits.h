// A host's edits of a parsed tree, chosen by fuzz input: the edit mode of
// the round-trip targets. A host parses a message, changes its tree (sets a
// value of any type, clears one, duplicates, adds, copies, renames a node,
// changes its kind or repeat index) and writes it; the write must read back
// as the tree it was given or fail with a numbered error.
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
    // A number below n (n > 0), from one byte or, past 256, from two.
    unsigned below(size_t n);

private:
    const uint8_t* iBytes = nullptr;
    size_t iSize = 0;
    size_t iAt = 0;
};

constexpr size_t EDIT_SCRIPT_BYTES = 24;

// Whether data is an edit-mode input; when it is, script reads its edit
// bytes and rest, restSize are the input of the target's form after them.
bool splitEditInput(const uint8_t* data, size_t size, EditScript& script, const uint8_t*& rest, size_t& restSize);

// The input of the target's form as an edit-mode input with the given edit
// bytes (padded with zeros, or cut, to EDIT_SCRIPT_BYTES): for seeds.
std::string editInput(const std::string& script, const std::string& input);

// Copies tree into edited with one to three edits that script chooses,
// and returns each edit as a line, for a finding's report. The copy keeps
// everything a node holds (worker information, embedded dictionaries) but
// for what an edit changes; an edit on a node that cannot take it (a
// sibling of the root) is left out.
std::vector<std::string> editTree(const MessageTree& tree, EditScript& script, MessageTree& edited);

#endif
