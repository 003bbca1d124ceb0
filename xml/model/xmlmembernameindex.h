// The members of each type by XML name, built once when a descriptor's
// records are: the element and attribute lookups of a parse ask it for the
// few member rows that can match a name instead of comparing the name with
// every member of the type.
//
// It only narrows a search; the caller still applies its own checks to the
// rows it gets, in ascending row order, so a lookup finds what a walk over
// every member would. A type whose member rows cannot all be read (a first
// member outside the table, a member without its XML record) is not
// covered: the caller walks it as before, and meets the same failure.
// Read-only once built, so any number of workers may share it.
#ifndef XMLMEMBERNAMEINDEX_H
#define XMLMEMBERNAMEINDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

class XMLDictionaryInfo;

class XMLMemberNameIndex {
public:
    // Member rows in ascending order; empty when none.
    struct Rows {
        const int32_t* begin = nullptr;
        const int32_t* end = nullptr;
        bool empty() const { return begin == end; }
    };

    // Indexes every type of d from its standard and XML member records; what
    // was there before is dropped. Reads only rows that exist.
    void build(const XMLDictionaryInfo& d);
    // Whether the type row is covered (false for -1 and rows past the end).
    bool covers(int32_t type) const
    {
        return type >= 0 && static_cast<size_t>(type) < iTypes.size() && iTypes[static_cast<size_t>(type)].covered;
    }

    // For a covered type: its members with an element (element id not 0)
    // whose XML name is name (null: the empty name)...
    Rows elementsNamed(int32_t type, const unsigned short* name) const { return named(type, ELEMENT, name); }
    // ...its attribute members (render 1) named name...
    Rows attributesNamed(int32_t type, const unsigned short* name) const { return named(type, ATTRIBUTE, name); }
    // ...its complex members without an element (kind 'S'), which stand for
    // the members of their own type...
    Rows elementGroups(int32_t type) const { return rows(iTypes[static_cast<size_t>(type)].elementGroups); }
    // ...and every member without an element, whose types an attribute
    // lookup also searches.
    Rows attributeGroups(int32_t type) const { return rows(iTypes[static_cast<size_t>(type)].attributeGroups); }
    // Visits the rows of two ascending lists (a type's named members and
    // its groups) in ascending order, a row in both once, until visit
    // returns true; whether it did.
    template <class Visit>
    static bool visitInRowOrder(Rows a, Rows b, Visit visit)
    {
        while (a.begin != a.end || b.begin != b.end) {
            int32_t row;
            if (b.begin == b.end || (a.begin != a.end && *a.begin < *b.begin)) {
                row = *a.begin++;
            } else {
                row = *b.begin++;
                if (a.begin != a.end && *a.begin == row) ++a.begin;
            }
            if (visit(row)) return true;
        }
        return false;
    }
    // Whether row is one of a covered type's member rows.
    bool isMemberRow(int32_t type, int32_t row) const
    {
        const Type& t = iTypes[static_cast<size_t>(type)];
        return row >= t.firstRow && row < t.endRow;
    }

private:
    enum Kind : int32_t { ELEMENT, ATTRIBUTE };
    // One name of one type: an open-addressing slot. The name points into
    // the descriptor's XML record.
    struct Slot {
        uint64_t hash = 0;
        const unsigned short* name = nullptr;  // null: a free slot
        uint32_t length = 0;
        int32_t type = -1;
        Kind kind = ELEMENT;
        uint32_t first = 0;  // the rows, ascending, in iRows
        uint32_t count = 0;
    };
    struct Type {
        bool covered = false;
        int32_t firstRow = 0;  // the member rows: firstRow to endRow, endRow excluded
        int32_t endRow = 0;
        std::vector<int32_t> elementGroups;
        std::vector<int32_t> attributeGroups;
    };

    Rows named(int32_t type, Kind kind, const unsigned short* name) const;
    static Rows rows(const std::vector<int32_t>& v) { return Rows{v.data(), v.data() + v.size()}; }
    // The hash of the units of name up to its NUL, for a type and kind; n
    // receives the count of units.
    static uint64_t hashOf(int32_t type, Kind kind, const unsigned short* name, uint32_t& n);
    // The slot of the key: the one holding it, or the free one where it
    // goes.
    size_t find(uint64_t hash, int32_t type, Kind kind, const unsigned short* name, uint32_t n) const;

    std::vector<Type> iTypes;   // by type row
    std::vector<Slot> iSlots;   // a power of two, at most half full
    std::vector<int32_t> iRows; // every slot's rows, one run per slot
};

#endif
