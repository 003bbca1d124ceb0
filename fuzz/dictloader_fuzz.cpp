// Feeds arbitrary bytes to the serialised-dictionary loader and reads back
// whatever it accepted: every row through its table reference and every
// column value.
#include "stddictionaryinfo.h"
#include "vornexception.h"

#include <cstddef>
#include <cstdint>

namespace {

// The row count is asked for again on each pass, and the rows are fetched only for the reads this
// causes.
template <class Ref>
void readRows(const Ref& ref)
{
    for (int32_t i = 0; i < ref.getRowCount(); ++i) (void)ref.getRow(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VornLog::iEffectiveLogFilter = 0;
    StdDictionaryInfo d;
    try {
        // A refused input is a normal outcome. Only VornException is caught, so anything else
        // thrown here reaches the fuzzer as a finding.
        d.FromQLBuffer(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size), false);
    } catch (const VornException&) {
        return 0;
    }
    readRows(d.iIdentificationDefs);
    readRows(d.iMsgSetDefs);
    readRows(d.iStringTableDefs);
    readRows(d.iWireFormatDefs);
    readRows(d.iTagTableDefs);
    readRows(d.iStructTableDefs);
    readRows(d.iTypeTableDefs);
    readRows(d.iValueDefs);
    readRows(d.iNamespaceDefs);
    readRows(d.iMessageDefs);
    for (int t = 0; t < d.getTableCount(); ++t) {
        const DictTable* table = d.getTable(t);
        for (const StringTable* column : table->group().tables()) {
            for (int32_t r = 0; r < column->GetRowCount(); ++r) {
                const unsigned short* text = column->GetValue(r);
                // Walks to the terminator, so a text that lacks one shows as a read out of bounds
                // under a sanitizer.
                if (text) (void)VornWstring::stringLength(text);
                (void)column->GetIntValue(r);
            }
        }
    }
    // Caught per row, so that one value that cannot be converted does not keep the later ones from
    // being read.
    for (int32_t i = 0; i < d.iValueDefs.getRowCount(); ++i) {
        try {
            (void)d.iValueDefs.getData(i);
        } catch (const VornException&) {
        }
    }
    // Outside any try block: an accepted dictionary that throws when serialised again ends the
    // run.
    std::vector<char> again;
    d.ToQLBuffer(again);
    return 0;
}
