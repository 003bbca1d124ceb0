// Trace records of the writer's classes: the record and its inserts are
// built only when the effective log filter writes records of that kind, so
// that a write at the usual levels builds no text.
//
//   LUMO_WRITER_RECORD(DebugEntry, this, "Class::method") << a << b << VornLog::FastItem::end;
#ifndef LUMOWRITERTRACE_H
#define LUMOWRITERTRACE_H

#include "vornlog.h"

#define LUMO_WRITER_RECORD(KIND, SOURCE, FUNCTION) \
    if (VornLog::isActive(VornLog::KIND)) VornLog::FastItem(VornLog::KIND, SOURCE, FUNCTION, true)

#endif
