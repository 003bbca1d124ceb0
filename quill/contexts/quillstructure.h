// The context of a complex element (composition 1, 3, 4, 5 or 6): per
// occurrence its start event (when it has an element of its own), a value of
// its own, the lead skip and the alignment, then its children one after the
// other through the worker's context stack, the trail skip and its end event.
#ifndef QUILLSTRUCTURE_H
#define QUILLSTRUCTURE_H

#include "quillcontext.h"
#include "quillworker.h"

#include <cstdint>

class CStructure : public CContext {
public:
    // Enters the member path; the repeat count by the row's Repeating.
    CStructure(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner);

    void start() override;
    void parse() override;
    void end() override;
    void write(bool& moveDown) override;
    int32_t numChildren() override;

private:
    // A simple child read without a context of its own: a fixed number of
    // occurrences, its own length, no null representation, no field refers
    // to its value. Only while nothing is traced: the steps it leaves out
    // each write trace records.
    static bool isDirectField(const QUILL_ROW_INFO& row);
    // Every occurrence of such a child: its start event, lead skip, value,
    // trail skip and end event, as the field context's steps send them. A
    // failure leaves the shared field context on top of the stack at the
    // occurrence that failed, as a failed step does.
    void parseDirectField(const QUILL_ROW_INFO* row, QuillWorker::DirectRead how, bool bigEndian);
    // Child index's row and how it is read (NOT_DIRECT, or a
    // QuillWorker::DirectRead), found once for the first children: every
    // later occurrence of the structure reads them without asking again.
    static constexpr uint8_t NOT_DIRECT = 0xFF;
    struct ChildRead {
        const QUILL_ROW_INFO* row;  // null: not found yet
        uint8_t how;
    };
    const ChildRead& childRead(int32_t index)
    {
        if (index < kChildReads && iChildReads[index].row) return iChildReads[index];
        return findChildRead(index);
    }
    const ChildRead& findChildRead(int32_t index);
    static constexpr int32_t kChildReads = 32;
    ChildRead iChildReads[kChildReads];
    ChildRead iLastRead;
};

#endif
