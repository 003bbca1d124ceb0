// Shared helpers of the Quill descriptor tests: readable rows and the
// failures of a call.
#ifndef QUILLTESTUTIL_H
#define QUILLTESTUTIL_H

#include "quilldictbuilder.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace quilltest {

inline std::string units(const unsigned short* p, size_t max)
{
    if (!p) return "(null)";
    return vornToUtf8(p, VornWstring::stringLength(p, static_cast<unsigned int>(max)));
}

// The fields a row's navigation rests on, as one line.
inline std::string rowLine(const QUILL_ROW_INFO& r)
{
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%d tag=%d id=%d tc=%d pt=%d lt=%d rep=%d len=%d parent=%d | children=%d next=%d ref=%d tdi=%d",
                  r.RowNumber, r.TagId, r.Id, r.TypeComposition, r.PhysicalType, r.LogicalType, r.Repeating,
                  r.FieldLength, r.ParentRef, r.ChildCount, r.NextSiblingOffset, r.IsReferenced, r.TagDefIndex);
    return buf;
}

inline std::vector<std::string> rowLines(const QuillDictionaryInfo& d)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < d.getRowCount(); ++i) lines.push_back(rowLine(d.getRowInfo(i)));
    return lines;
}

inline std::string messageLine(const QUILL_MESSAGE_ROW_INFO& m)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "id=%d first=%d end=%d children=%d", m.MessageId, m.FirstRow, m.RowEnd,
                  m.ChildCount);
    return buf;
}

// Number and inserts of the VornException a call throws ("none" when it
// throws nothing).
struct Failure {
    uint32_t number = 0;
    std::vector<std::string> inserts;
};
inline Failure failureOf(const std::function<void()>& call)
{
    Failure f;
    try {
        call();
    } catch (const VornException& e) {
        f.number = e.messageNumber();
        f.inserts = e.insertTexts();
        return f;
    }
    f.inserts.push_back("none");
    return f;
}

// The descriptor's text report.
inline std::string dumpOf(const QuillDictionaryInfo& d)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    d.DumpContents(out);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

// Sets or removes an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : iName(name)
    {
        const char* old = std::getenv(name);
        iHad = old != nullptr;
        if (iHad) iOld = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (iHad) setenv(iName.c_str(), iOld.c_str(), 1);
        else unsetenv(iName.c_str());
    }

private:
    std::string iName;
    std::string iOld;
    bool iHad = false;
};

}  // namespace quilltest

#endif
