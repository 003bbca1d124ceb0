// The host's event sink: a parse arrives as these events. The dictionary's
// event interface has the same operations in the same order.
#ifndef FIHANDLER_H
#define FIHANDLER_H

#include "pwfdata.h"
#include "vornwstring.h"
#include "workerinfo.h"

#include <cstdint>
#include <vector>

// Declares the calls by which a parse hands its receiver a message as nested start and end events
// with values between them. Elements and message content are identified by number, by name, or by
// name and namespace URI, with a start and an end overload for each form. The class holds no
// state, and a receiver has to implement every operation. Starts and ends must pair up: the host
// has message numbers for an end that names another node than the open one, and for an end or data
// event with no node open.
class FIHandler {
public:
    virtual void startMessage(const WorkerInfoPtr& info) = 0;
    virtual void endMessage(const WorkerInfoPtr& info) = 0;
    // elementId is a non-const reference, so an implementation can change the caller's variable,
    // and a caller cannot pass a literal.
    virtual bool startMessageContent(int32_t& elementId, unsigned short kind, const WorkerInfoPtr& info,
                                     int32_t memberId, int32_t typeIndex, int32_t tagIndex,
                                     int32_t memberIndex) = 0;
    virtual bool startMessageContent(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                                     int32_t a) = 0;
    virtual bool startMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                     unsigned short kind, const WorkerInfoPtr& info, int32_t a) = 0;
    virtual void endMessageContent(int32_t elementId, const WorkerInfoPtr& info) = 0;
    virtual void endMessageContent(const unsigned short* name, const WorkerInfoPtr& info) = 0;
    virtual void endMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                   const WorkerInfoPtr& info) = 0;
    virtual void startElement(int32_t elementId, unsigned short kind, const WorkerInfoPtr& info, int32_t repeatIndex,
                              int32_t memberId, int32_t typeIndex, int32_t tagIndex, int32_t memberIndex) = 0;
    virtual void startElement(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info, int32_t a,
                              int32_t b) = 0;
    virtual void startElement(const unsigned short* name, const VornWstring& namespaceURI, unsigned short kind,
                              const WorkerInfoPtr& info, int32_t a, int32_t b) = 0;
    virtual void endElement(int32_t elementId, const WorkerInfoPtr& info) = 0;
    virtual void endElement(const unsigned short* name, const WorkerInfoPtr& info) = 0;
    virtual void endElement(const unsigned short* name, const VornWstring& namespaceURI,
                            const WorkerInfoPtr& info) = 0;
    virtual void startEmbeddedMessage() = 0;
    // Stores the embedded message's identifier.
    virtual void startEmbeddedMessage(int& messageId) = 0;
    virtual void endEmbeddedMessage(bool a, bool b) = 0;
    virtual bool haveEmbeddedMessageId() = 0;
    virtual void data(const PWFData& value, const WorkerInfoPtr& info, int32_t a, int32_t b) = 0;
    // Carries in one call a value with the start, data and end information that startElement, data
    // and endElement take separately. Here tagIndex comes before typeIndex, the reverse of
    // startElement; both are int32_t, so swapped arguments still compile.
    virtual void simpleElement(const PWFData& value, const VornWstring& name, const VornWstring& namespaceURI,
                               unsigned short kind, const WorkerInfoPtr& startInfo, const WorkerInfoPtr& dataInfo,
                               const WorkerInfoPtr& endInfo, int32_t elementId, int32_t memberId,
                               int32_t tagIndex, int32_t typeIndex, int32_t e) = 0;
    virtual void projectId(const unsigned short* id) = 0;
    virtual void projectDependencies(const std::vector<VornWstring>& dependencies) = 0;

protected:
    // Protected and not virtual: a sink cannot be deleted through this interface, only as its own
    // type by whoever owns it.
    ~FIHandler() {}
};

#endif
