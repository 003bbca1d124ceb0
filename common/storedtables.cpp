#include "storedtables.h"

#include "dictionaryinfo.h"
#include "vornexception.h"

namespace {

// More tables than any plug-in's layout numbers (the standard tables, the
// XML layout's one more, Quill's four).
const int kAnyTables = 64;

}  // namespace

bool readStoredTables(const char* data, unsigned int length, std::vector<StoredTable>& tables)
{
    tables.clear();
    // The base loader keeps every table at the size its rows were stored at.
    DictionaryInfo plain(kAnyTables);
    try {
        plain.FromQLBuffer(data, length, false);
    } catch (const VornException&) {
        return false;
    }
    for (int32_t i = 0; i < plain.getTableCount(); ++i) {
        const DictTable* table = plain.getTable(i);
        if (table->count() > 0) tables.push_back(StoredTable{i, table->entrySize()});
    }
    return true;
}
