#include "workerinfo.h"

CPRCObject::~CPRCObject() {}

WorkerInfo::~WorkerInfo() {}

const PWFData WorkerInfoNullData;

const WorkerInfoPtr WorkerInfoPtr::defaultWIP;
