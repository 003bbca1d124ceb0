// The context of a choice (composition 2): one of its branches occurs, and a
// record does not say which. Unless a member-path parse names the branch,
// the choice is read as one opaque binary value of its fixed length (its
// FieldLength, or its largest branch) between a start and an end event of
// tag -1 and kind 4; a resolved choice parses its branch as a child.
#ifndef QUILLCHOICE_H
#define QUILLCHOICE_H

#include "quillcontext.h"

class CChoice : public CContext {
public:
    // Fixes the choice's length and, during a member-path parse, its branch
    // (0xC00014E2 "Resolved choice out of sequence." when the path's choice
    // is another one).
    CChoice(QuillWorker* worker, CContext* parent, const QUILL_ROW_INFO* row, const VornNamedLogSource* owner);

    void start() override;
    void parse() override;
    void end() override;
    void write(bool& moveDown) override;
    int32_t numChildren() override;

    bool resolved() const { return iResolved; }
    const QUILL_ROW_INFO* resolvedBranch() const { return iResolvedBranch; }

private:
    bool iResolved;
    const QUILL_ROW_INFO* iResolvedBranch;
};

#endif
