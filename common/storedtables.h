// What a serialised dictionary holds, whatever plug-in's layout it has: a
// plug-in handed a dictionary built for another tells it by its tables
// rather than fail later on rows it reads as its own.
#ifndef STOREDTABLES_H
#define STOREDTABLES_H

#include <cstdint>
#include <vector>

// One table of a serialised dictionary: its number and the size of its rows
// as stored.
struct StoredTable {
    int32_t number;
    uint32_t entrySize;
};

// The tables with rows of the serialised dictionary, by number, as a plain
// dictionary with room for every plug-in's tables loads them; false (and
// none) when the buffer does not load as a dictionary at all.
bool readStoredTables(const char* data, unsigned int length, std::vector<StoredTable>& tables);

#endif
