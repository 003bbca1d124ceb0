// The host's event sink that builds the logical message tree from a parse,
// as the host does, so that the tree can be written again through the tree
// iterator, printed (printTree) and compared (treeDifference).
//
//   TreeBuildingHandler sink(&dictionary);   // names for identifier events
//   worker->initializeParse(id, &info, index);
//   worker->setFIHandler(&sink);
//   worker->parse(&input, nullptr, 0, -1);
//   sink.tree().setWorker(worker);           // before writing it
//
// The events become nodes:
// - startMessageContent, startElement (every form) open a child of the open
//   node (the first opens the root) with what the event carries: the
//   identifier as tag id, the kind as category, member id, type, tag and
//   member indexes, repeat index, name and namespace, and the worker
//   information as start information. A node opened by an identifier form
//   is named by the dictionary in force (the one given, or the standard
//   dictionary of a descriptor the host pushed for an enclosing embedded
//   message); without a name there it has none.
// - endMessageContent, endElement (every form) end the open node and attach
//   their worker information as end information. An identifier form must
//   name the tag id of a node opened by an identifier form, a name form the
//   name of a node opened by a name form: otherwise HOST_END_MISMATCH.
// - data gives the open node its value and data information when it has
//   neither a value nor children yet; otherwise the value becomes a child
//   without a name, of category 0. On a node whose content the host
//   refused (startMessageContent answered false) the value is a bit stream.
// - simpleElement adds a whole child: value, name (or the dictionary's name
//   for the element id), namespace, kind, element id, member id, tag and
//   type indexes, the three worker informations and its repeat index (the
//   last argument; below 0 for none), so that a repeat keeps its position
//   when an empty one before it sent nothing.
// - A node opened by an identifier form is placed in the dictionary in force,
//   as the host's tree iterator answers for it: a member id without a member
//   index gets the member's row, and a member that lies inside members the
//   parse sends no events for (groups: members without an element of their
//   own) gets them as its partial member path, each with its occurrence,
//   counted from the parent's earlier children (a member row that does not
//   follow the previous child's in the same group starts the group again,
//   unless it repeats).
// - A node opened by an identifier form is filled in from the dictionary
//   in force, as the host's message model knows it (the XML parser sends
//   element rows only): an element without a member id gets the member of
//   its parent's type (the parent's own type index, else its member's or
//   element's type; members inside groups included) whose element it is;
//   every such node without a namespace gets its element's namespace when
//   the message set uses namespaces (version 4 or more, namespace flag 1),
//   and the list item type of its type.
// - A data event that names a list item type (its third argument 0 or
//   more) on a list node is one item of the list: it always becomes a child
//   without a name. One that names its list type too (the fourth argument:
//   a union took its list member) makes a node without an item type a list
//   of that item type first.
// - startMessage and endMessage at the top give the document's start and
//   end information; inside a message (an embedded message) they add nothing.
// - An embedded message of kind 0xFFFF that the host accepts becomes a node
//   of category 6 (an embedded message). A node opened right after the host
//   pushed a descriptor for it keeps that descriptor: loading it when the
//   tree is written pushes it again.
// - projectId and projectDependencies are kept beside the tree.
// An end or data event with no node open, or a second message after the
// first ended, throws HOST_EVENT_OUT_OF_PLACE. Events answer as
// AnsweringHandler says.
#ifndef TREEBUILDINGHANDLER_H
#define TREEBUILDINGHANDLER_H

#include "answeringhandler.h"
#include "messagetree.h"

#include <memory>
#include <vector>

class StdDictionaryInfo;

class TreeBuildingHandler : public AnsweringHandler {
public:
    // names may be null; it must outlive the handler.
    explicit TreeBuildingHandler(const StdDictionaryInfo* names = nullptr);
    ~TreeBuildingHandler();

    MessageTree& tree() { return iTree; }
    const MessageTree& tree() const { return iTree; }
    // True once the root has ended.
    bool complete() const { return !iTree.empty() && iOpen.empty(); }
    // Drops the tree and what was kept beside it, for another parse. What
    // the sink's own dictionary said of the nodes stays for the next parse
    // (a host keeps one sink for the messages of one message set); what any
    // other dictionary (an embedded message's) said is dropped.
    void reset();
    const VornWstring& projectIdentifier() const { return iProjectId; }
    const std::vector<VornWstring>& projectDependencyList() const { return iDependencies; }

    void startMessage(const WorkerInfoPtr& info) override;
    void endMessage(const WorkerInfoPtr& info) override;
    bool startMessageContent(int32_t& elementId, unsigned short kind, const WorkerInfoPtr& info, int32_t memberId,
                             int32_t typeIndex, int32_t tagIndex, int32_t memberIndex) override;
    bool startMessageContent(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                             int32_t a) override;
    bool startMessageContent(const unsigned short* name, const VornWstring& namespaceURI, unsigned short kind,
                             const WorkerInfoPtr& info, int32_t a) override;
    void endMessageContent(int32_t elementId, const WorkerInfoPtr& info) override;
    void endMessageContent(const unsigned short* name, const WorkerInfoPtr& info) override;
    void endMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                           const WorkerInfoPtr& info) override;
    void startElement(int32_t elementId, unsigned short kind, const WorkerInfoPtr& info, int32_t repeatIndex,
                      int32_t memberId, int32_t typeIndex, int32_t tagIndex, int32_t memberIndex) override;
    void startElement(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info, int32_t a,
                      int32_t b) override;
    void startElement(const unsigned short* name, const VornWstring& namespaceURI, unsigned short kind,
                      const WorkerInfoPtr& info, int32_t a, int32_t b) override;
    void endElement(int32_t elementId, const WorkerInfoPtr& info) override;
    void endElement(const unsigned short* name, const WorkerInfoPtr& info) override;
    void endElement(const unsigned short* name, const VornWstring& namespaceURI, const WorkerInfoPtr& info) override;
    void startEmbeddedMessage() override;
    void startEmbeddedMessage(int& messageId) override;
    void endEmbeddedMessage(bool a, bool b) override;
    bool haveEmbeddedMessageId() override;
    void data(const PWFData& value, const WorkerInfoPtr& info, int32_t a, int32_t b) override;
    void simpleElement(const PWFData& value, const VornWstring& name, const VornWstring& namespaceURI,
                       unsigned short kind, const WorkerInfoPtr& startInfo, const WorkerInfoPtr& dataInfo,
                       const WorkerInfoPtr& endInfo, int32_t elementId, int32_t memberId, int32_t tagIndex,
                       int32_t typeIndex, int32_t repeatIndex) override;
    void projectId(const unsigned short* id) override;
    void projectDependencies(const std::vector<VornWstring>& dependencies) override;

private:
    enum Form { BY_ID, BY_NAME };
    struct Answer;
    struct Open {
        MessageTree::NodeId node;
        // What the node holds so far (pointing into the tree once set).
        MessageTreeFields fields;
        const StdDictionaryInfo* names;  // names the identifiers below it
        Form form;
        bool refused;                    // its content goes to the host as one value
        bool valueSet;
        bool hasChildren;
        // The type of its content in the dictionary that names its children,
        // worked out for the first child.
        bool contentTypeKnown;
        int32_t contentType;
        // The partial member path of the latest child, and its member row
        // below each of the path's members.
        std::vector<FIPartialMember> childPath;
        std::vector<int32_t> childRows;
    };
    Open& open(Form form, const char* event);
    // Gives the top node its fields and takes them back as the tree keeps them.
    void commit(Open& top);
    // The same for fields the dictionary's answer gave, by the answer's shape.
    void commit(Open& top, Answer& answer);
    // Names the top node by its identifier (flags say whether), fills in
    // what the dictionary in force knows of it and places it among its
    // parent's children.
    Answer& identify(Open& top, uint32_t flags);
    void close(Form form, int32_t id, const unsigned short* name, const WorkerInfoPtr& info, const char* event);
    [[noreturn]] void outOfPlace(const char* event) const;

    struct Model;

    const StdDictionaryInfo* iNames;
    // The dictionaries' answers, for every parse of this sink.
    std::unique_ptr<Model> iModel;
    // Whether iModel holds answers of a dictionary other than iNames.
    bool iModelHasOtherNames = false;
    MessageTree iTree;
    std::vector<Open> iOpen;
    VornWstring iProjectId;
    std::vector<VornWstring> iDependencies;
};

#endif
