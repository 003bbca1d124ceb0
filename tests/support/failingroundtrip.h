// A parse into the host's tree and a write of that tree back, with one
// allocation failing (failingnew.h), for the exhausted-memory tests of the
// workers whose written bytes are the parsed ones.
#ifndef FAILINGROUNDTRIP_H
#define FAILINGROUNDTRIP_H

#include "bytebuffers.h"
#include "exceptiontext.h"
#include "failingnew.h"
#include "hostwrite.h"
#include "treebuildinghandler.h"
#include "vornexception.h"

#include <cstdint>
#include <string>

struct FailingRoundTrip {
    std::string text;  // the bytes written, or "error <describe>"
    bool failed;       // the armed allocation came
};

// Parses bytes on worker (initializeParse with messageId and messageIndex,
// the tree's names from names) and writes the tree back, with the n-th
// allocation of the worker's calls failing (0: none).
inline FailingRoundTrip roundTripFailingAt(BitstreamWorker& worker, const StdDictionaryInfo* names,
                                           int32_t messageId, int32_t messageIndex, const std::string& bytes,
                                           uint64_t n)
{
    TreeBuildingHandler sink(names);
    sink.setWorker(&worker);
    sink.tree().setWorker(&worker);
    ByteInputBuffer input(bytes);
    ByteOutputBuffer out;
    bool flag = false;
    failNewAt(n);
    try {
        worker.initializeParse(messageId, nullptr, messageIndex);
        worker.setFIHandler(&sink);
        worker.parse(&input, nullptr, 0, -1);
        worker.initializeWrite(nullptr, nullptr, nullptr, &flag);
        writeMessageTree(worker, sink.tree(), &out);
    } catch (const VornException& e) {
        const bool failed = newFailed();
        failNewAt(0);
        return {"error " + describe(e), failed};
    }
    const bool failed = newFailed();
    failNewAt(0);
    return {out.text(), failed};
}

#endif
