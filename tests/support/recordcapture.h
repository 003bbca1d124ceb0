// Captures the records written while it lives, at a chosen log filter.
#ifndef RECORDCAPTURE_H
#define RECORDCAPTURE_H

#include "vornlog.h"

#include <string>
#include <vector>

class RecordCapture : public VornLog::Sink {
public:
    explicit RecordCapture(int32_t filter);
    ~RecordCapture() override;
    void write(const VornLog::Record& record) override;

    const std::vector<VornLog::Record>& records() const { return iRecords; }
    // One readable line per record: "kind function #number | insert | insert ...".
    std::vector<std::string> lines() const;
    static std::string line(const VornLog::Record& record);

private:
    std::vector<VornLog::Record> iRecords;
    VornLog::Sink* iPrevious;
    int32_t iPreviousFilter;
};

#endif
