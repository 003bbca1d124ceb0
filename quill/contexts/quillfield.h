// The context of a simple element (composition 0): per occurrence its start
// event, a null check or a read by the field reader, the data event, the
// trail skip and the end event. A value other rows take a repeat count or a
// length from is remembered in the worker (StoreChildValue).
//
// The worker owns one CField that is re-initialised for every simple element
// (no allocation per field); the four-argument constructor makes one for a
// single use (the value of a complex element, a sub-tree that is one simple
// element).
#ifndef QUILLFIELD_H
#define QUILLFIELD_H

#include "quillcontext.h"

class CField : public CContext {
public:
    // The worker's shared instance, without a row until initialise.
    explicit CField(QuillWorker* worker);
    // A field context for one use; it enters the member path.
    CField(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner);

    // Readies the shared instance for row: parent, repeat count, first
    // occurrence; enters the member path.
    void initialise(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner);

    void start() override;
    void parse() override;
    // endOccurrence, then, when the field is done, the context below takes
    // its turn (QuillWorker::endTopContext).
    void end() override;
    // The trail skip and the end event of the occurrence on top of the
    // context stack; true when another occurrence follows (the field stays
    // on top), false when the field is done and gone from the stack and the
    // member path.
    bool endOccurrence();
    // Every occurrence of the field on top of the stack, start, parse and
    // end, as the steps of parseNext would run them one by one: what a
    // structure does with a simple child directly, so that a record's fields
    // and its end go out in one step. A failure leaves the field on top, as
    // a failed step does.
    void parseOccurrences();
    // The occurrence the field stands at.
    void setRepeatIndex(int32_t index) { iRepeatIndex = index; }
    void write(bool& moveDown) override;
    int32_t numChildren() override { return 0; }

private:
    // value (the tree's, a default or a null) written: as raw bytes when
    // bitStream, else by the field writer or as the row's null; a value
    // other rows refer to is stored.
    void writeValue(const PWFData& value, bool bitStream);
    // The field's null representation by its null mode (0xC0001555 when it
    // cannot have one, 0xC00014F0 for binary data).
    void writeNull(int32_t length);
};

#endif
