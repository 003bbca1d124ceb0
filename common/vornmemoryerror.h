// Exhausted memory at a worker's boundary. An allocation that fails inside
// a parse or write call leaves it as std::bad_alloc, which carries no message
// number and no text the host could report. Each worker catches it where
// the host called in and throws its plug-in's memory error in its place,
// numbered as the plug-in numbers its failures, with the text "Cannot
// Allocate Memory": the Lumo plug-in's own memory error (0x4000153B
// CP_MEM_ALLOC_ERROR); the Quill and XML plug-ins, whose messages name no
// memory error, their internal error with that text.
//
//   int32_t QuillWorker::write(...) try {
//       ...
//   } catch (const std::bad_alloc&) {
//       VORN_MEMORY_ERROR(this, "QuillWorker::write", QUILL_MEMORY_ERROR);
//   }
//
// The exception's few short texts are built after the failed block is gone,
// so they find memory where a large request found none.
#ifndef VORNMEMORYERROR_H
#define VORNMEMORYERROR_H

#include "vornlog.h"

#include <cstdint>

struct VornMemoryError {
    uint32_t number;
    const char* key;
    const char* text;  // the plug-in's first text, before "Cannot Allocate Memory"; null for none
};

// The Lumo and Quill plug-ins' memory errors; the XML plug-in's is its
// worker's own.
extern const VornMemoryError LUMO_MEMORY_ERROR;
extern const VornMemoryError QUILL_MEMORY_ERROR;

// Throws error as a VornParserException from source, raised in function at
// file and line (with the "Throwing exception" record at trace level).
[[noreturn]] void vornThrowMemoryError(const VornLogSource* source, const char* file, int32_t line,
                                       const char* function, const VornMemoryError& error);

#define VORN_MEMORY_ERROR(SOURCE, FUNCTION, ERROR) \
    vornThrowMemoryError(SOURCE, __FILE_NAME__, __LINE__, FUNCTION, ERROR)

#endif
