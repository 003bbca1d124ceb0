// Trees in one line, for the tables of the edit mode's checker:
//
//   EDIFACT{Segment{Tag="UNH" Element#1{Repetition{Component="INVOIC"[v]}}}}
//
// A node is its name ("-" for none, a quoted name for one with blanks),
// then any of: #repeat, @kind, !member index, %type index, $tag index,
// &item type index (a list),
// ~"namespace", [touches] (the letters of what an edit did to it: v a value
// set, c cleared, a added, r renamed, k kind, p repeat index, h children),
// = value, and its children in braces. Values: "text", d"1.5" a decimal,
// i7 an integer, u18446744073709551615 an unsigned one, f0.1 a float,
// btrue, p90 a duration of seconds, x0102 bytes, s0102 a data stream of bytes, null2 a null of logical
// type 2, t2024-03-15, t2024-03-15T11:55:30 or tT11:55:30 a date, date-time or time. A node's
// kind is 6 for the root, 3 with children, else 1, unless @ gives it;
// members names a member index for nodes of a name without "!".
#ifndef TREENOTATION_H
#define TREENOTATION_H

#include "treeedits.h"

#include <map>
#include <string>

// Builds tree (and what the edits did to each node) from text; throws
// std::invalid_argument on text it cannot read.
void buildTree(const std::string& text, EditedTree& tree, const std::map<std::string, int32_t>& members = {});

#endif
