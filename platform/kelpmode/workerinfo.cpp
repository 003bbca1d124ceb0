/*
 * Holds the base's do-nothing property methods, the shared empty value and pointer they and others
 * refer to, and the one function that raises worker-information errors.
 */
#include "workerinfo.h"

#include "vornthrowcore.h"

CPRCObject::~CPRCObject() {}

WorkerInfo::~WorkerInfo() {}

const PWFData& WorkerInfo::getDataProperty(int32_t) const { return WorkerInfoNullData; }

int32_t WorkerInfo::getInt32Property(int32_t) const { return INT32_MIN; }

void WorkerInfo::setProperty(int32_t, int32_t) {}

void WorkerInfo::setProperty(int32_t, const PWFData&) {}

void workerInfoError(int32_t line, const char* function, const char* text)
{
    // Made without a log source: worker information belongs to no worker.
    vornThrow<VornParserException>(nullptr, "workerinfo", line, function, "CP_INTERNAL_ERROR", 0xC000157Eu, text);
}

const PWFData WorkerInfoNullData;

// The constexpr constructor sets this before any dynamic initialiser runs.
const WorkerInfoPtr WorkerInfoPtr::defaultWIP;
