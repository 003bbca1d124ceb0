// What a parse item asks of the definition of an element or member row,
// read once when a descriptor's records are built instead of for every
// element of every document: the element row, the type, the item type, the
// render, the value's logical type, whether a null may stand there, the tag
// and member ids, and per type whether it is a list or a union.
//
// Each answer is what the item's own reads of the records give for an item
// defined by that row alone (no type attribute). A row whose answers cannot
// all be read (a row reference outside its table, a base type that is not
// there) is not known: the items of that row read the records as before, and
// meet the same failure at the same point.
// Read-only once built, so any number of workers may share it.
#ifndef XMLROWFACTS_H
#define XMLROWFACTS_H

#include "pwfdata.h"

#include <cstdint>
#include <vector>

class XMLDictionaryInfo;

struct XMLRowFacts {
    bool known = false;
    bool message = false;        // the element row is of class 'M'
    bool attribute = false;      // a member whose XML record renders it as an attribute
    bool nullable = false;
    unsigned short itemType = 0;
    int32_t elementRow = -1;
    int32_t typeIndex = -1;
    int32_t render = -1;
    ELogicalType valueType = LT_NONE;
    int32_t tagId = -1;
    int32_t memberId = -1;
};

struct XMLTypeFacts {
    bool known = false;
    bool isUnion = false;
    int32_t listItemType = -1;   // as StdDictionaryInfo::getItemTypeIndex
};

class XMLRowFactsTable {
public:
    // Reads every member, element and type row of d; what was there before
    // is dropped. Reads only rows that exist and never fails.
    void build(const XMLDictionaryInfo& d);
    // The facts of a type-member row or an element row; null when the row
    // is not known.
    const XMLRowFacts* member(int32_t row) const { return at(iMembers, row); }
    const XMLRowFacts* element(int32_t row) const { return at(iElements, row); }
    const XMLTypeFacts* type(int32_t row) const
    {
        return row >= 0 && static_cast<size_t>(row) < iTypes.size() && iTypes[static_cast<size_t>(row)].known
                   ? &iTypes[static_cast<size_t>(row)]
                   : nullptr;
    }

private:
    static const XMLRowFacts* at(const std::vector<XMLRowFacts>& v, int32_t row)
    {
        return row >= 0 && static_cast<size_t>(row) < v.size() && v[static_cast<size_t>(row)].known
                   ? &v[static_cast<size_t>(row)]
                   : nullptr;
    }
    std::vector<XMLRowFacts> iMembers;
    std::vector<XMLRowFacts> iElements;
    std::vector<XMLTypeFacts> iTypes;
};

#endif
