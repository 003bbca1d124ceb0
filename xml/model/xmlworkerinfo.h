// What the XML parse attaches to its events so that a write can reproduce
// what the logical tree does not carry: the comments and processing
// instructions before an element's start or end, the XML declaration and the
// DOCTYPE. Each value is a String PWFData.
#ifndef XMLWORKERINFO_H
#define XMLWORKERINFO_H

#include "workerinfo.h"

// Goes with an element's or message's start or end event, or a data event,
// that comments or processing instructions preceded.
class XMLWorkerInfo : public DataWorkerInfo<1> {
public:
    enum Key : int32_t {
        PREFIX = 0  // the markup of the comments and processing instructions
    };
};

// Goes with startMessage: the document's declaration and DOCTYPE.
class XMLStartMsgInfo : public DataWorkerInfo<6> {
public:
    enum Key : int32_t {
        PREFIX = 0,           // what preceded the DOCTYPE declaration
        STANDALONE = 1,       // the XML declaration's standalone text
        SYSTEM_ID = 2,        // the DOCTYPE system identifier
        PUBLIC_ID = 3,        // the DOCTYPE public identifier
        VERSION = 4,          // the XML declaration's version text
        INTERNAL_SUBSET = 5   // the rebuilt DOCTYPE internal subset
    };
};

#endif
