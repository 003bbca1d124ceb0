// The host's logical message tree as a writer sees it.
#ifndef FIMESSAGETREE_H
#define FIMESSAGETREE_H

#include "fitreeiterator.h"
#include "workerinfo.h"

class FIMessageTree {
public:
    // An iterator on the root node; null for an empty tree.
    virtual FITreeIterator getRootIterator() const = 0;
    // What the parser attached to the start and the end of the document.
    virtual WorkerInfoPtr getDocumentStartInfo() const = 0;
    virtual WorkerInfoPtr getDocumentEndInfo() const = 0;

protected:
    ~FIMessageTree() {}
};

#endif
