/*
 * Throws a VornParserException whose reported line is this helper's own, so the function argument
 * is what identifies the caller.
 */
#include "vornthrow.h"

#include "vornmessages.h"

void throwInvalidDictIndex(const char* function, const char* indexType, int index)
{
    vornThrowQuiet<VornParserException>(nullptr, "lumodictdefs", __LINE__, function, CP_LUMO_BAD_DICT_INDEX,
                                        "Bad Dictionary Index", "Index Type= ", indexType, "Index = ", index);
}
