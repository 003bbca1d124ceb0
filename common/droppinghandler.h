// A sink that drops every event and answers every question yes. A parser
// whose host gave it no sink sends its events here, so that the parse still
// runs (for its length or its errors) without a test at every event.
#ifndef VORN_DROPPINGHANDLER_H
#define VORN_DROPPINGHANDLER_H

#include "fihandler.h"

#include <vector>

// Has no data members, so one object can serve several parsers at the same time. Each override
// names its full signature, so a changed event in FIHandler stops the build here rather than
// slipping past.
class DroppingHandler : public FIHandler {
public:
    void startMessage(const WorkerInfoPtr&) override {}
    void endMessage(const WorkerInfoPtr&) override {}
    // The id comes in by reference and is left as it was, so the caller goes on with its own
    // value. True lets the parser carry on with the content.
    bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override
    {
        return true;
    }
    bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t) override
    {
        return true;
    }
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override
    {
        return true;
    }
    void endMessageContent(int32_t, const WorkerInfoPtr&) override {}
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override {}
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override {}
    void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override {}
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override {}
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override {}
    void endElement(int32_t, const WorkerInfoPtr&) override {}
    void endElement(const unsigned short*, const WorkerInfoPtr&) override {}
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override {}
    void startEmbeddedMessage() override {}
    // The int argument is not set, so a caller must give it a value beforehand.
    void startEmbeddedMessage(int&) override {}
    void endEmbeddedMessage(bool, bool) override {}
    // The one question answered with false: no embedded message id was kept, since every event is
    // dropped. StdDictionaryInfo answers true here.
    bool haveEmbeddedMessageId() override { return false; }
    void data(const PWFData&, const WorkerInfoPtr&, int32_t, int32_t) override {}
    void simpleElement(const PWFData&, const VornWstring&, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                       const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                       int32_t) override {}
    void projectId(const unsigned short*) override {}
    void projectDependencies(const std::vector<VornWstring>&) override {}
};

// The one dropping sink of a library.
inline FIHandler& droppingHandler()
{
    // Built on the first call, which C++ makes safe between threads, so it can be used during
    // static initialization too. Callers get a reference to a static object and must not delete
    // it.
    static DroppingHandler handler;
    return handler;
}

#endif
