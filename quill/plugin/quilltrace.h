// Trace helpers of the Quill plug-in: the entry and exit records of an
// operation (trace level 3 and above) and the internal error that most
// checks throw. Records are only built when the filter lets them out, so
// that the per-field path costs one comparison while tracing is off.
#ifndef QUILLTRACE_H
#define QUILLTRACE_H

#include "vornexception.h"
#include "vornlog.h"
#include "vornmessages.h"
#include "vornthrow.h"

// Whether service trace (level 3 and above) is written: the filter read in
// place, since the per-field path asks this several times per field.
inline bool quillTraceActive() { return VornLog::iEffectiveLogFilter > 2; }
// Whether debug trace (level 4 and above) is written.
inline bool quillDebugActive() { return VornLog::iEffectiveLogFilter > 3; }

// Entry record now, exit record when the scope ends (also by an exception).
class QuillTraceScope {
public:
    QuillTraceScope(const VornLogSource* source, const char* function) : iSource(source), iFunction(function)
    {
        if (quillTraceActive()) VornLog::FastEntryItem(iSource, iFunction, true) << VornLog::FastItem::end;
    }
    ~QuillTraceScope() { exitNow(); }
    // The exit record now: a context that deletes itself writes it first,
    // while it can still name itself.
    void exitNow()
    {
        if (iFunction && quillTraceActive()) VornLog::FastExitItem(iSource, iFunction, true) << VornLog::FastItem::end;
        iFunction = nullptr;
    }
    QuillTraceScope(const QuillTraceScope&) = delete;
    QuillTraceScope& operator=(const QuillTraceScope&) = delete;

private:
    const VornLogSource* iSource;
    const char* iFunction;
};

// The exit record alone, for an operation whose entry record has inserts.
class QuillExitRecord {
public:
    QuillExitRecord(const VornLogSource* source, const char* function) : iSource(source), iFunction(function) {}
    ~QuillExitRecord()
    {
        if (quillTraceActive()) VornLog::FastExitItem(iSource, iFunction, true) << VornLog::FastItem::end;
    }
    QuillExitRecord(const QuillExitRecord&) = delete;
    QuillExitRecord& operator=(const QuillExitRecord&) = delete;

private:
    const VornLogSource* iSource;
    const char* iFunction;
};

// 0xC00014E2 "Quill Internal Error" with the inserts given.
#define QUILL_INTERNAL_ERROR(SOURCE, FUNCTION, ...)                                                         \
    VORN_THROW(VornParserException, SOURCE, FUNCTION, CP_QUILL_INTERNAL_ERROR, "Quill Internal Error", \
               __VA_ARGS__)

#endif
