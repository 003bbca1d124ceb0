/*
 * Turns a VornMemoryError into a thrown VornParserException. An error's own text goes ahead of the
 * shared one; where it is null, as for Lumo, the shared text stands alone.
 */
#include "vornmemoryerror.h"

#include "vornmessages.h"
#include "vornthrowcore.h"

const VornMemoryError LUMO_MEMORY_ERROR = {CP_MEM_ALLOC_ERROR, "CP_MEM_ALLOC_ERROR", nullptr};
const VornMemoryError QUILL_MEMORY_ERROR = {CP_QUILL_INTERNAL_ERROR, "CP_QUILL_INTERNAL_ERROR",
                                            "Quill Internal Error"};

void vornThrowMemoryError(const VornLogSource* source, const char* file, int32_t line, const char* function,
                          const VornMemoryError& error)
{
    // A literal, so naming it allocates nothing just after memory ran out.
    static const char* const text = "Cannot Allocate Memory";
    if (error.text) vornThrow<VornParserException>(source, file, line, function, error.key, error.number, error.text, text);
    vornThrow<VornParserException>(source, file, line, function, error.key, error.number, text);
}
