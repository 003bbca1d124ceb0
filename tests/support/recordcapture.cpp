/*
 * Swaps itself in as the log's sink and sets the log filter for as long as it lives, then puts
 * both earlier values back; nested captures must therefore end in reverse order.
 */
#include "recordcapture.h"

#include <cstdio>

RecordCapture::RecordCapture(int32_t filter) : iPrevious(VornLog::setSink(this)), iPreviousFilter(VornLog::iEffectiveLogFilter)
{
    VornLog::iEffectiveLogFilter = filter;
}

RecordCapture::~RecordCapture()
{
    VornLog::setSink(iPrevious);
    VornLog::iEffectiveLogFilter = iPreviousFilter;
}

void RecordCapture::write(const VornLog::Record& record) { iRecords.push_back(record); }

std::string RecordCapture::line(const VornLog::Record& r)
{
    std::string s = VornLog::kindName(r.kind);
    s += " " + r.function;
    // Number 0 counts as none and adds nothing; 0x1691 adds " #00001691".
    if (r.messageNumber) {
        char buf[16];
        std::snprintf(buf, sizeof buf, " #%08X", r.messageNumber);
        s += buf;
    }
    for (const std::string& insert : r.inserts) s += " | " + insert;
    return s;
}

std::vector<std::string> RecordCapture::lines() const
{
    std::vector<std::string> out;
    for (const VornLog::Record& r : iRecords) out.push_back(line(r));
    return out;
}
