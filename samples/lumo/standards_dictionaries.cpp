// Writes the sample EDIFACT, X12 and HL7 message sets (standardsdictionaries.h)
// as serialised dictionaries: standards_dictionaries DIRECTORY writes
// edifact.dict, invoic.dict, x12.dict, x12-850.dict, hl7.dict and
// hl7-adt.dict there, and the generic sets again for each other line-break
// form a file may come in, so that any file can be written back in its own
// form: edifact-lf.dict and x12-lf.dict (LF after each segment),
// edifact-crlf.dict and x12-crlf.dict (CR LF after each segment), and
// hl7-lf.dict and hl7-crlf.dict (segments ended by LF, by CR LF).
#include "standardsdictionaries.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, const StandardSet& set)
{
    const std::vector<char> bytes = set.builder.build();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "standards_dictionaries: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: standards_dictionaries DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir + "/edifact.dict", EdifactGeneric());
    ok = write(dir + "/invoic.dict", EdifactInvoic()) && ok;
    ok = write(dir + "/x12.dict", X12Generic()) && ok;
    ok = write(dir + "/x12-850.dict", X12PurchaseOrder()) && ok;
    ok = write(dir + "/hl7.dict", Hl7Generic()) && ok;
    ok = write(dir + "/hl7-adt.dict", Hl7Admission()) && ok;
    ok = write(dir + "/edifact-lf.dict", EdifactGeneric(L"<LF>")) && ok;
    ok = write(dir + "/edifact-crlf.dict", EdifactGeneric(L"<CR><LF>")) && ok;
    ok = write(dir + "/x12-lf.dict", X12Generic(L"<LF>")) && ok;
    ok = write(dir + "/x12-crlf.dict", X12Generic(L"<CR><LF>")) && ok;
    ok = write(dir + "/hl7-lf.dict", Hl7Generic(L"<LF>")) && ok;
    ok = write(dir + "/hl7-crlf.dict", Hl7Generic(L"<CR><LF>")) && ok;
    return ok ? 0 : 1;
}
