// An event sink for the parse benchmarks: it counts every event and adds up
// the sizes of the values, as a host would at least look at what it gets,
// and keeps nothing.
#ifndef VORN_COUNTINGHANDLER_H
#define VORN_COUNTINGHANDLER_H

#include "fihandler.h"
#include "pwfdata.h"

#include <cstdint>
#include <vector>

namespace vornbench {

// Takes the callbacks of a parse and reduces them to two totals, so that a benchmark measures the
// parser with next to no cost of its own handler. The start, end and data callbacks each add one
// to events, and the two that carry a value also add its length to checksum. No argument is stored
// and no reference parameter is written. Both totals run on across messages, since nothing here
// sets them back to zero.
class CountingHandler : public FIHandler {
public:
    int64_t events = 0;
    int64_t checksum = 0;

    void startMessage(const WorkerInfoPtr&) override { ++events; }
    void endMessage(const WorkerInfoPtr&) override { ++events; }
    // The overloads that must answer go through count(), which always returns true; the int32_t&
    // argument keeps the value the caller gave it.
    bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override { return count(); }
    bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t) override
    {
        return count();
    }
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override { return count(); }
    void endMessageContent(int32_t, const WorkerInfoPtr&) override { ++events; }
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override { ++events; }
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { ++events; }
    void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override { ++events; }
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        ++events;
    }
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override { ++events; }
    void endElement(int32_t, const WorkerInfoPtr&) override { ++events; }
    void endElement(const unsigned short*, const WorkerInfoPtr&) override { ++events; }
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override { ++events; }
    void startEmbeddedMessage() override { ++events; }
    void startEmbeddedMessage(int&) override { ++events; }
    void endEmbeddedMessage(bool, bool) override { ++events; }
    // A query and not an event, so it leaves the totals alone.
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t) override
    {
        ++events;
        // Asking the value for its length makes the handler touch each value it is given.
        checksum += value.getDataLength();
    }
    // A whole element with its value arrives in this one call and counts as a single event, not as
    // a start, a data and an end.
    void simpleElement(const PWFData& value, const VornWstring&, const VornWstring&, unsigned short,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                       int32_t, int32_t) override
    {
        ++events;
        checksum += value.getDataLength();
    }
    // The project callbacks are accepted and ignored, and do not show in events.
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}

private:
    bool count()
    {
        ++events;
        return true;
    }
};

}  // namespace vornbench

#endif
