#include "treebuildinghandler.h"

#include "hostmessages.h"
#include "stddictionaryinfo.h"
#include "vornthrowcore.h"

#include <unordered_map>

namespace {

const char* const FILE_NAME = "treebuildinghandler";
// The kind of an embedded message whose identifier the host gives.
const unsigned short EMBEDDED_KIND = 0xFFFF;
const int32_t EMBEDDED_MESSAGE_CATEGORY = 6;
// The category of a value that is not a node's own.
const int32_t UNDEFINED_CATEGORY = 0;

VornWstring textOf(const unsigned short* p) { return p ? VornWstring(p) : VornWstring(); }

// Left-out members nest no deeper than this.
const int MAX_GROUP_DEPTH = 16;

// The chain of members without an element of their own that leads from type
// from to type to (each member's type is the next one's parent); empty when
// there is none.
bool groupChain(const StdDictionaryInfo& d, int32_t from, int32_t to, int depth, std::vector<int32_t>& chain)
{
    if (depth > MAX_GROUP_DEPTH || from < 0 || from >= d.iTypeTableDefs.getRowCount()) return false;
    const SMD_TYPE_DEFINITION& type = d.iTypeTableDefs.getRow(from);
    const int32_t rows = d.iStructTableDefs.getRowCount();
    for (int32_t r = type.firstMemberIndex; r >= 0 && r < rows; ++r) {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& member = d.iStructTableDefs.getRow(r);
        if (member.parentTypeId != type.typeId) break;
        if (member.elementIndex >= 0) continue;
        const int32_t memberType = d.getTypeDefIndex(member.memberTypeId);
        chain.push_back(r);
        if (memberType == to || groupChain(d, memberType, to, depth + 1, chain)) return true;
        chain.pop_back();
    }
    return false;
}

// The type whose members a node's children are: the node's own type, else
// its member's or its element's; -1 when none is known.
int32_t contentType(const StdDictionaryInfo& d, const MessageTreeFields& node)
{
    if (node.typeIndex >= 0) return node.typeIndex;
    const int32_t member = node.memberIndex;
    if (member >= 0 && member < d.iStructTableDefs.getRowCount())
        return d.iStructTableDefs.getRow(member).typePropertiesIndex;
    const int32_t tag = node.tagIndex;
    if (tag >= 0 && tag < d.iTagTableDefs.getRowCount()) return d.iTagTableDefs.getRow(tag).typePropertiesIndex;
    return -1;
}

// The member row of type (or of a group inside it) whose element is tag; -1
// when there is none.
int32_t memberOfElement(const StdDictionaryInfo& d, int32_t type, int32_t tag, int depth)
{
    if (depth > MAX_GROUP_DEPTH || type < 0 || type >= d.iTypeTableDefs.getRowCount()) return -1;
    const SMD_TYPE_DEFINITION& row = d.iTypeTableDefs.getRow(type);
    const int32_t rows = d.iStructTableDefs.getRowCount();
    for (int32_t r = row.firstMemberIndex; r >= 0 && r < rows; ++r) {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& member = d.iStructTableDefs.getRow(r);
        if (member.parentTypeId != row.typeId) break;
        if (member.elementIndex == tag) return r;
        if (member.elementIndex < 0) {
            const int32_t inner = memberOfElement(d, d.getTypeDefIndex(member.memberTypeId), tag, depth + 1);
            if (inner >= 0) return inner;
        }
    }
    return -1;
}

// The item type of a list type (or of a type built on one), from the rows;
// -1 for any other.
int32_t listItemType(const StdDictionaryInfo& d, int32_t type)
{
    const int32_t types = d.iTypeTableDefs.getRowCount();
    if (type < 0 || type >= types) return -1;
    const SMD_TYPE_DEFINITION& row = d.iTypeTableDefs.getRow(type);
    if (row.itemTypeIndex >= 0) return row.itemTypeIndex;
    const int32_t base = row.baseTypeId > 0 ? d.getTypeDefIndex(row.baseTypeId) : -1;
    return base >= 0 && base < types ? d.iTypeTableDefs.getRow(base).itemTypeIndex : -1;
}

// What the dictionary in force says about a node opened by identifier:
// its name, the fields the message model fills in and its place among its
// parent's children. The same event in the same place always gets the same
// answer, and a file-sized message asks the same few questions millions of
// times, so each answer is worked out once per sink (those of the sink's own
// dictionary are kept by reset).
struct ModelKey {
    const StdDictionaryInfo* names;
    int32_t tagId;
    int32_t memberId;
    int32_t typeIndex;
    int32_t tagIndex;
    int32_t memberIndex;
    int32_t parentType;  // the type of the parent's content in names
    uint32_t flags;
    bool operator==(const ModelKey& o) const
    {
        return names == o.names && tagId == o.tagId && memberId == o.memberId && typeIndex == o.typeIndex &&
               tagIndex == o.tagIndex && memberIndex == o.memberIndex && parentType == o.parentType &&
               flags == o.flags;
    }
};

// Key flags: the node is filled in from the model (not a simple element);
// it is named by its identifier; it has a parent; the parent is named by the
// same dictionary.
const uint32_t FILL = 1, NAME_BY_ID = 2, HAS_PARENT = 4, PARENT_SAME_NAMES = 8;

struct ModelKeyHash {
    size_t operator()(const ModelKey& k) const
    {
        size_t h = reinterpret_cast<uintptr_t>(k.names);
        for (int32_t v : {k.tagId, k.memberId, k.typeIndex, k.tagIndex, k.memberIndex, k.parentType,
                          static_cast<int32_t>(k.flags)})
            h = (h ^ static_cast<uint32_t>(v)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
};

// The type of a node's content in a dictionary, for a node without a type
// index of its own.
struct TypeKey {
    const StdDictionaryInfo* names;
    int32_t memberIndex;
    int32_t tagIndex;
    bool operator==(const TypeKey& o) const
    {
        return names == o.names && memberIndex == o.memberIndex && tagIndex == o.tagIndex;
    }
};

struct TypeKeyHash {
    size_t operator()(const TypeKey& k) const
    {
        size_t h = reinterpret_cast<uintptr_t>(k.names);
        h = (h ^ static_cast<uint32_t>(k.memberIndex)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ static_cast<uint32_t>(k.tagIndex)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
};

}  // namespace

struct TreeBuildingHandler::Answer {
    const VornWstring* name = nullptr;
    int32_t memberId = 0;
    int32_t memberIndex = -1;
    int32_t itemTypeIndex = -1;
    bool hasNamespace = false;
    VornWstring namespaceURI;
    // Where the node lies among its parent's children: nothing to say, a
    // member of the parent's own type (the parent's group state starts
    // again), or a member inside left-out members: their rows (chain), below
    // each the next one's row or the node's own (rows), and whether that one
    // repeats.
    enum Placement { UNPLACED, DIRECT, IN_GROUPS } placement = UNPLACED;
    std::vector<int32_t> chain;
    std::vector<int32_t> rows;
    std::vector<bool> repeats;
    // The tree's shape of the node (with this category), while the tree's
    // generation is the one noted.
    uint32_t shapeGeneration = 0;
    int32_t shapeCategory = 0;
    MessageTree::ShapeId shape = 0;
};

struct TreeBuildingHandler::Model {
    struct Recent {
        ModelKey key;
        Answer* answer;
    };
    static constexpr size_t RECENT = 256;
    std::unordered_map<ModelKey, Answer, ModelKeyHash> answers;
    Recent recents[RECENT] = {};
    std::unordered_map<TypeKey, int32_t, TypeKeyHash> types;
    // The shape of a value that is not its node's own (a node without a
    // name, of category 0), plain and as raw bytes, in the tree's generation
    // noted.
    uint32_t valueShapeGeneration = 0;
    MessageTree::ShapeId valueShapes[2] = {0, 0};

    MessageTree::ShapeId valueShape(MessageTree& tree, bool bitStream)
    {
        if (valueShapeGeneration != tree.generation()) {
            MessageTreeFields f;
            f.category = UNDEFINED_CATEGORY;
            valueShapes[0] = tree.shape(f);
            f.bitStream = true;
            valueShapes[1] = tree.shape(f);
            valueShapeGeneration = tree.generation();
        }
        return valueShapes[bitStream ? 1 : 0];
    }

    // contentType, its dictionary lookups done once.
    int32_t typeOf(const StdDictionaryInfo& d, const MessageTreeFields& node)
    {
        if (node.typeIndex >= 0) return node.typeIndex;
        const TypeKey key{&d, node.memberIndex, node.tagIndex};
        auto found = types.find(key);
        if (found != types.end()) return found->second;
        return types[key] = contentType(d, node);
    }

    Answer& answer(const ModelKey& key)
    {
        // The answers asked for lately, in front of the table of all.
        Recent& recent = recents[ModelKeyHash()(key) & (RECENT - 1)];
        if (recent.answer && recent.key == key) return *recent.answer;
        auto found = answers.find(key);
        Answer* a = found != answers.end() ? &found->second : nullptr;
        if (!a) {
            a = &answers[key];
            work(key, *a);
        }
        recent = Recent{key, a};
        return *a;
    }

    void work(const ModelKey& key, Answer& a)
    {
        const StdDictionaryInfo* d = key.names;
        a.memberId = key.memberId;
        a.memberIndex = key.memberIndex;
        if (d && (key.flags & NAME_BY_ID)) {
            const VornWstring& name = d->getTraceTextForID(key.tagId);
            if (name.length() > 0) a.name = &name;
        }
        if (!d) return;
        if (key.flags & FILL) fill(*d, key, a);
        place(*d, key, a);
    }

    // The fields the message model fills in (the XML parser sends element
    // rows only): the member of the parent's type whose element it is, the
    // element's namespace, the list item type of its type.
    void fill(const StdDictionaryInfo& d, const ModelKey& key, Answer& a)
    {
        const int32_t tag = key.tagIndex;
        if (tag < 0 || tag >= d.iTagTableDefs.getRowCount()) return;
        // The parent's type is only known in its own dictionary: not across
        // the start of an embedded message with one of its own.
        if (a.memberId <= 0 && a.memberIndex < 0 && (key.flags & HAS_PARENT) && (key.flags & PARENT_SAME_NAMES)) {
            const int32_t row = memberOfElement(d, key.parentType, tag, 0);
            if (row >= 0) {
                a.memberId = d.iStructTableDefs.getRow(row).memberId;
                a.memberIndex = row;
            }
        }
        const SMD_TAG_DEFINITION& element = d.iTagTableDefs.getRow(tag);
        const bool namespaces = d.getDictionaryVersion() >= 4 && d.iMsgSetDefs.getRowCount() > 0 &&
                                d.iMsgSetDefs.getRow(0).namespaceFlag == 1;
        if (namespaces && element.namespaceIndex >= 0 && element.namespaceIndex < d.iNamespaceDefs.getRowCount()) {
            const unsigned short* uri = d.iNamespaceDefs.getRow(element.namespaceIndex).text;
            if (uri && uri[0]) {
                a.hasNamespace = true;
                a.namespaceURI = textOf(uri);
            }
        }
        MessageTreeFields node;
        node.typeIndex = key.typeIndex;
        node.memberIndex = a.memberIndex;
        node.tagIndex = key.tagIndex;
        a.itemTypeIndex = listItemType(d, contentType(d, node));
    }

    // A member id without a member index gets the member's row; a member
    // that lies inside members the parse sends no events for (groups) gets
    // the chain of them.
    void place(const StdDictionaryInfo& d, const ModelKey& key, Answer& a)
    {
        if (!(key.flags & HAS_PARENT)) return;
        int32_t row = a.memberIndex;
        if (row < 0 && a.memberId > 0) {
            row = d.getStructDefIndexFromMbrID(a.memberId);
            if (row >= 0) a.memberIndex = row;
        }
        if (row < 0 || row >= d.iStructTableDefs.getRowCount()) return;
        const int32_t ownerType = d.getTypeDefIndex(d.iStructTableDefs.getRow(row).parentTypeId);
        a.placement = Answer::DIRECT;
        if (key.parentType < 0 || ownerType == key.parentType ||
            !groupChain(d, key.parentType, ownerType, 0, a.chain)) {
            a.chain.clear();
            return;
        }
        a.placement = Answer::IN_GROUPS;
        a.rows.assign(a.chain.begin() + 1, a.chain.end());
        a.rows.push_back(row);
        for (int32_t r : a.rows) {
            const int32_t maxOccurs = d.iStructTableDefs.getRow(r).maxOccurs;
            a.repeats.push_back(maxOccurs != 0 && maxOccurs != 1);
        }
    }
};

TreeBuildingHandler::TreeBuildingHandler(const StdDictionaryInfo* names) : iNames(names), iModel(new Model) {}

TreeBuildingHandler::~TreeBuildingHandler() {}

void TreeBuildingHandler::reset()
{
    iTree.clear();
    iOpen.clear();
    iProjectId = VornWstring();
    iDependencies.clear();
    // The sink's own dictionary outlives it, so its answers stay; an embedded
    // message's dictionary may be gone by the next parse, and another made
    // where it was, so answers from any other dictionary go.
    if (iModelHasOtherNames) {
        iModel.reset(new Model);
        iModelHasOtherNames = false;
    }
    resetDepth();
}

void TreeBuildingHandler::outOfPlace(const char* event) const
{
    vornThrow<VornParserException>(nullptr, FILE_NAME, __LINE__, "TreeBuildingHandler::outOfPlace",
                                   "HOST_EVENT_OUT_OF_PLACE", HOST_EVENT_OUT_OF_PLACE,
                                   "Event out of place in the message tree", event,
                                   iTree.empty() ? "before the message started" : "after the message ended");
}

TreeBuildingHandler::Open& TreeBuildingHandler::open(Form form, const char* event)
{
    if (iOpen.empty() && !iTree.empty()) outOfPlace(event);
    const DictionaryInfo* pushed = nodeOpening();
    const StdDictionaryInfo* names = iOpen.empty() ? iNames : iOpen.back().names;
    if (pushed && pushed->getBaseDictionary()) names = pushed->getBaseDictionary();
    MessageTree::NodeId parent = MessageTree::NO_NODE;
    if (!iOpen.empty()) {
        parent = iOpen.back().node;
        iOpen.back().hasChildren = true;
    }
    const MessageTree::NodeId node = iTree.addNode(parent);
    if (pushed) iTree.setEmbedded(node, pushed);
    iOpen.push_back(Open{node, MessageTreeFields(), names, form, false, false, false, false, -1, {}, {}});
    return iOpen.back();
}

void TreeBuildingHandler::commit(Open& top)
{
    iTree.setFields(top.node, top.fields);
    top.fields = iTree.fields(top.node);
}

void TreeBuildingHandler::commit(Open& top, Answer& a)
{
    const MessageTreeFields& f = top.fields;
    if (a.shapeGeneration != iTree.generation() || a.shapeCategory != f.category) {
        a.shape = iTree.shape(f);
        a.shapeGeneration = iTree.generation();
        a.shapeCategory = f.category;
    }
    iTree.setFields(top.node, a.shape, f.repeatIndex, f.value, f.partialMemberPath);
}

TreeBuildingHandler::Answer& TreeBuildingHandler::identify(Open& top, uint32_t flags)
{
    MessageTreeFields& f = top.fields;
    ModelKey key{top.names, f.tagId, f.memberId, f.typeIndex, f.tagIndex, f.memberIndex, -1, flags};
    if (top.names != iNames) iModelHasOtherNames = true;
    Open* parent = iOpen.size() >= 2 ? &iOpen[iOpen.size() - 2] : nullptr;
    if (parent) {
        key.flags |= HAS_PARENT;
        if (parent->names == top.names) key.flags |= PARENT_SAME_NAMES;
        if (top.names) {
            // A parent's children are named by its own dictionary but for the
            // first node of an embedded message with a dictionary of its own.
            if (!parent->contentTypeKnown || parent->names != top.names) {
                parent->contentType = iModel->typeOf(*top.names, parent->fields);
                parent->contentTypeKnown = parent->names == top.names;
            }
            key.parentType = parent->contentType;
        }
    }
    Answer& a = iModel->answer(key);
    if (a.name) f.name = a.name;
    f.memberId = a.memberId;
    f.memberIndex = a.memberIndex;
    if (a.hasNamespace) f.namespaceURI = &a.namespaceURI;
    if (f.itemTypeIndex < 0 && a.itemTypeIndex >= 0) f.itemTypeIndex = a.itemTypeIndex;
    if (a.placement == Answer::DIRECT) {
        parent->childPath.clear();
        parent->childRows.clear();
    } else if (a.placement == Answer::IN_GROUPS) {
        // Each left-out member's occurrence, counted from the parent's
        // earlier children: a member row that does not follow the previous
        // child's in the same group starts the group again, unless it repeats.
        std::vector<FIPartialMember> path;
        bool continuing = true;
        for (size_t j = 0; j < a.chain.size(); ++j) {
            int32_t occurrence = 0;
            if (continuing && j < parent->childPath.size() && parent->childPath[j].typeMemberIndex == a.chain[j]) {
                occurrence = parent->childPath[j].occurrence;
                const int32_t previous = parent->childRows[j];
                if (a.rows[j] < previous || (a.rows[j] == previous && !a.repeats[j])) {
                    ++occurrence;
                    continuing = false;
                }
            } else {
                continuing = false;
            }
            path.push_back(FIPartialMember{occurrence, a.chain[j]});
        }
        parent->childPath = path;
        parent->childRows = a.rows;
        // The tree copies the path, or finds it among its own.
        f.partialMemberPath = &parent->childPath;
    }
    return a;
}

void TreeBuildingHandler::close(Form form, int32_t id, const unsigned short* name, const WorkerInfoPtr& info,
                                const char* event)
{
    if (iOpen.empty()) outOfPlace(event);
    const Open& top = iOpen.back();
    const MessageTreeFields& node = top.fields;
    bool mismatch = false;
    if (form == BY_ID && top.form == BY_ID) mismatch = node.tagId != id;
    if (form == BY_NAME && top.form == BY_NAME) {
        const VornWstring* own = node.name;
        mismatch = own ? !(*own == textOf(name)) : name != nullptr;
    }
    if (mismatch) {
        std::string expected = top.form == BY_ID ? std::to_string(node.tagId)
                                                 : (node.name ? vornToUtf8(*node.name) : "(no name)");
        std::string given = form == BY_ID ? std::to_string(id) : (name ? vornToUtf8(textOf(name)) : "(no name)");
        vornThrow<VornParserException>(nullptr, FILE_NAME, __LINE__, "TreeBuildingHandler::close", "HOST_END_MISMATCH",
                                       HOST_END_MISMATCH, "End event does not match the open node", event,
                                       expected.c_str(), given.c_str());
    }
    iTree.setEndInfo(top.node, info);
    iOpen.pop_back();
    nodeEnded();
}

void TreeBuildingHandler::startMessage(const WorkerInfoPtr& info)
{
    if (iOpen.empty() && iTree.empty()) iTree.setDocumentStartInfo(info);
}

void TreeBuildingHandler::endMessage(const WorkerInfoPtr& info)
{
    if (iOpen.empty()) iTree.setDocumentEndInfo(info);
}

bool TreeBuildingHandler::startMessageContent(int32_t& elementId, unsigned short kind, const WorkerInfoPtr& info,
                                              int32_t memberId, int32_t typeIndex, int32_t tagIndex,
                                              int32_t memberIndex)
{
    bool accepted = answerContent(&elementId);
    Open& top = open(BY_ID, "startMessageContent");
    MessageTreeFields& f = top.fields;
    f.tagId = elementId;
    f.category = kind == EMBEDDED_KIND && accepted ? EMBEDDED_MESSAGE_CATEGORY : kind;
    f.memberId = memberId;
    f.typeIndex = typeIndex;
    f.tagIndex = tagIndex;
    f.memberIndex = memberIndex;
    top.refused = !accepted;
    commit(top, identify(top, FILL | NAME_BY_ID));
    iTree.setStartInfo(top.node, info);
    return accepted;
}

bool TreeBuildingHandler::startMessageContent(const unsigned short* name, unsigned short kind,
                                              const WorkerInfoPtr& info, int32_t typeIndex)
{
    return startMessageContent(name, VornWstring(), kind, info, typeIndex);
}

bool TreeBuildingHandler::startMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                              unsigned short kind, const WorkerInfoPtr& info, int32_t typeIndex)
{
    bool accepted = answerContent(nullptr);
    Open& top = open(BY_NAME, "startMessageContent");
    const VornWstring own = textOf(name);
    if (name) top.fields.name = &own;
    top.fields.namespaceURI = &namespaceURI;
    // The type a type attribute gave the element, which the write needs.
    top.fields.category = kind;
    top.fields.typeIndex = typeIndex;
    top.refused = !accepted;
    commit(top);
    iTree.setStartInfo(top.node, info);
    return accepted;
}

void TreeBuildingHandler::endMessageContent(int32_t elementId, const WorkerInfoPtr& info)
{
    close(BY_ID, elementId, nullptr, info, "endMessageContent");
}

void TreeBuildingHandler::endMessageContent(const unsigned short* name, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endMessageContent");
}

void TreeBuildingHandler::endMessageContent(const unsigned short* name, const VornWstring&, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endMessageContent");
}

void TreeBuildingHandler::startElement(int32_t elementId, unsigned short kind, const WorkerInfoPtr& info,
                                       int32_t repeatIndex, int32_t memberId, int32_t typeIndex, int32_t tagIndex,
                                       int32_t memberIndex)
{
    Open& top = open(BY_ID, "startElement");
    MessageTreeFields& f = top.fields;
    f.tagId = elementId;
    f.category = kind;
    f.repeatIndex = repeatIndex;
    f.memberId = memberId;
    f.typeIndex = typeIndex;
    f.tagIndex = tagIndex;
    f.memberIndex = memberIndex;
    commit(top, identify(top, FILL | NAME_BY_ID));
    iTree.setStartInfo(top.node, info);
}

void TreeBuildingHandler::startElement(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                                       int32_t a, int32_t typeIndex)
{
    startElement(name, VornWstring(), kind, info, a, typeIndex);
}

void TreeBuildingHandler::startElement(const unsigned short* name, const VornWstring& namespaceURI,
                                       unsigned short kind, const WorkerInfoPtr& info, int32_t, int32_t typeIndex)
{
    Open& top = open(BY_NAME, "startElement");
    const VornWstring own = textOf(name);
    if (name) top.fields.name = &own;
    top.fields.namespaceURI = &namespaceURI;
    // The type a type attribute gave the element, which the write needs.
    top.fields.category = kind;
    top.fields.typeIndex = typeIndex;
    commit(top);
    iTree.setStartInfo(top.node, info);
}

void TreeBuildingHandler::endElement(int32_t elementId, const WorkerInfoPtr& info)
{
    close(BY_ID, elementId, nullptr, info, "endElement");
}

void TreeBuildingHandler::endElement(const unsigned short* name, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endElement");
}

void TreeBuildingHandler::endElement(const unsigned short* name, const VornWstring&, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endElement");
}

void TreeBuildingHandler::startEmbeddedMessage() {}

void TreeBuildingHandler::startEmbeddedMessage(int& messageId) { answerEmbedded(messageId); }

void TreeBuildingHandler::endEmbeddedMessage(bool, bool) { embeddedMessageEnded(); }

bool TreeBuildingHandler::haveEmbeddedMessageId() { return answerHaveEmbeddedMessageId(); }

void TreeBuildingHandler::data(const PWFData& value, const WorkerInfoPtr& info, int32_t itemType, int32_t listType)
{
    if (iOpen.empty()) outOfPlace("data");
    Open& top = iOpen.back();
    // An item of the list a union took: the node holds list items, as a
    // list node does, or they would be written run together.
    if (itemType >= 0 && listType >= 0 && top.fields.itemTypeIndex < 0 && !top.valueSet && !top.hasChildren) {
        top.fields.itemTypeIndex = itemType;
        commit(top);
    }
    MessageTree::NodeId target = top.node;
    if (top.valueSet || top.hasChildren || (itemType >= 0 && top.fields.itemTypeIndex >= 0)) {
        target = iTree.addNode(top.node);
        top.hasChildren = true;
        iTree.setFields(target, iModel->valueShape(iTree, top.refused), 0, &value, nullptr);
    } else {
        top.fields.value = &iTree.setValue(target, value, top.refused);
        top.fields.bitStream = top.refused;
    }
    iTree.setDataInfo(target, info);
    top.valueSet = true;
}

void TreeBuildingHandler::simpleElement(const PWFData& value, const VornWstring& name,
                                        const VornWstring& namespaceURI, unsigned short kind,
                                        const WorkerInfoPtr& startInfo, const WorkerInfoPtr& dataInfo,
                                        const WorkerInfoPtr& endInfo, int32_t elementId, int32_t memberId,
                                        int32_t tagIndex, int32_t typeIndex, int32_t repeatIndex)
{
    Open& top = open(BY_ID, "simpleElement");
    MessageTreeFields& f = top.fields;
    f.namespaceURI = &namespaceURI;
    f.category = kind;
    f.tagId = elementId;
    f.memberId = memberId;
    f.tagIndex = tagIndex;
    f.typeIndex = typeIndex;
    f.value = &value;
    // Below 0 (open content) is none.
    if (repeatIndex > 0) f.repeatIndex = repeatIndex;
    Answer& a = identify(top, name.length() > 0 ? 0 : NAME_BY_ID);
    // The shape a simple element named by its identifier and without a
    // namespace shares with the others of its place.
    if (name.length() > 0 || namespaceURI.length() > 0) {
        if (name.length() > 0) f.name = &name;
        iTree.setFields(top.node, f);
    } else {
        commit(top, a);
    }
    iTree.setStartInfo(top.node, startInfo);
    iTree.setDataInfo(top.node, dataInfo);
    iTree.setEndInfo(top.node, endInfo);
    iOpen.pop_back();
    nodeEnded();
}

void TreeBuildingHandler::projectId(const unsigned short* id) { iProjectId = textOf(id); }

void TreeBuildingHandler::projectDependencies(const std::vector<VornWstring>& dependencies)
{
    iDependencies = dependencies;
}
