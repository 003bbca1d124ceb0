// The context of a complex element (composition 1, 3, 4, 5 or 6): per
// occurrence its start event (when it has an element of its own), a value of
// its own, the lead skip and the alignment, then its children one after the
// other through the worker's context stack, the trail skip and its end event.
#ifndef QUILLSTRUCTURE_H
#define QUILLSTRUCTURE_H

#include "quillcontext.h"

class CStructure : public CContext {
public:
    // Enters the member path; the repeat count by the row's Repeating.
    CStructure(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner);

    void start() override;
    void parse() override;
    void end() override;
    void write(bool& moveDown) override;
    int32_t numChildren() override;
};

#endif
