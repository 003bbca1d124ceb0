#include "vornthrow.h"

#include "checkedvector.h"
#include "vornmessages.h"

void checkedVectorError(unsigned int index, unsigned int size)
{
    static const char* const function = "CheckedVector::error";
    if (VornLog::isTraceActive()) {
        VornLog::FastEntryItem(function, true) << index << VornLog::FastItem::end;
        VornLog::FastExitItem(function, true) << VornLog::FastItem::end;
    }
    vornThrow<VornParserException>(nullptr, "stddictionaryinfo", __LINE__, function, "CP_INTERNAL_ERROR",
                                   CP_INTERNAL_ERROR, "RUR Internal Error",
                                   "CheckedVector::error - vector index out of range.", index, size);
}

void throwInvalidDictIndex(const char* function, const char* indexType, int index)
{
    vornThrowQuiet<VornParserException>(nullptr, "lumodictdefs", __LINE__, function, CP_LUMO_BAD_DICT_INDEX,
                                        "Bad Dictionary Index", "Index Type= ", indexType, "Index = ", index);
}
